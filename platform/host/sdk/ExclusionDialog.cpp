// The host's exclusion dialog of a node list, recorded instead of shown:
// one log line with the list's mode and nodes, then the scripted answer.
#include "platform/host/sdk/ExclList.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/NameTab.h"

#include <string>

// The log line is built from the list before any change, so it shows the old mode and nodes, while
// the count after the arrow is the new one.
int hostExclusionListDialog(Interface& core, ExclList* list, BOOL doShadows) {
  HostUiRecorder& rec = hostUiRecorder();
  std::string line = "exclusion dialog: ";
  line += list && list->TestFlag(NT_INCLUDE) ? "include [" : "exclude [";
  for (int i = 0; list && i < list->Count(); i++) {
    INode* n = (*list)[i];
    line += std::string(i ? ", " : "") + (n ? n->GetName() : "(deleted)");
  }
  line += doShadows ? "] with shadow options" : "]";
  // No list or no scripted answer counts as a cancel. A queued answer is still used up, so the
  // next dialog gets the following one.
  if (!list || rec.exclusionAnswers.empty() || rec.exclusionAnswers.front().cancel) {
    if (!rec.exclusionAnswers.empty()) rec.exclusionAnswers.pop_front();
    rec.log.push_back(line + " -> cancelled");
    return IDCANCEL;
  }
  // Copied, because pop_front destroys the queued element.
  const HostUiRecorder::ExclusionAnswer a = rec.exclusionAnswers.front();
  rec.exclusionAnswers.pop_front();
  NameTab names;
  for (const std::string& s : a.nodes) names.AddName(s.c_str());
  ExclList chosen;
  core.ConvertNameTabToExclList(&names, &chosen);
  // Only the entries are replaced; flags other than NT_INCLUDE keep their values.
  list->SetCount(0);
  for (int i = 0; i < chosen.Count(); i++) list->AddNode(chosen[i]);
  list->SetFlag(NT_INCLUDE, a.include ? TRUE : FALSE);
  rec.log.push_back(line + " -> " + (a.include ? "include" : "exclude") + " " + std::to_string(list->Count()) + " nodes");
  return IDOK;
}

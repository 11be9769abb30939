#include "platform/host/trender/InitPBlockDesc.h"

#include <set>
#include <utility>

bool initPBlockDesc(ParamBlockDesc2* desc, std::string* why) {
  if (!desc) return false;
  // Rollouts are dialogs of their own: the same id may serve one control in each.
  std::set<std::pair<int, int>> ids;  // map id, control id
  for (int i = 0; i < desc->Count(); i++) {
    const ParamDef& p = desc->paramDef(i);
    for (int id : p.ctrlIDs)
      if (!ids.insert({p.mapID, id}).second) {
        if (why)
          *why = std::string("control id ") + std::to_string(id) + " of \"" + p.int_name + "\" is used twice in map " +
                 std::to_string(p.mapID);
        return false;
      }
  }
  desc->rendererReady = true;
  return true;
}

/*
 * Builds a material-editor dialog from a map's first parameter block and keeps it pointed at the
 * edited map. Both constructors generate a template per rollout, create a parameter map from it
 * and release the template. SetThing later retargets those parameter maps and the dialog
 * procedures together, and DeleteThis tears everything down.
 */
#include "host/framework/SkelTexParamDlg.h"

#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/sdk/ReferenceTarget.h"
#include "platform/host/trender/Pb2TemplateGenerator.h"

namespace hostkit {

namespace {
constexpr int kRolloutWidth = 217;
}  // namespace

SkelTexParamDlg::SkelTexParamDlg(ReferenceTarget* m, HWND editorWindow, IMtlParams* ip, const char* title,
                                 HINSTANCE module)
    : map(m), imp(ip), proc(new SkelTexDlgProc(m)) {
  IParamBlock2* block = map ? map->GetParamBlock(0) : nullptr;
  const ParamBlockDesc2* desc = block ? block->GetDesc() : nullptr;
  // Without a block or descriptor the dialog simply has no rollouts; the later loops over pmaps
  // then do nothing.
  if (!desc) return;
  if (!(desc->flags & P_MULTIMAP)) {
    DLGTEMPLATE* t = Pb2TemplateGenerator::GenerateTemplate(block, title, kRolloutWidth);
    pmaps.push_back(CreateMParamMap2(0, block, imp, module, editorWindow, nullptr, nullptr, t, title, 0, proc));
    Pb2TemplateGenerator::ReleaseDlgTemplate(t);
    return;
  }
  for (const BlockRollout& r : desc->rollouts) {
    char text[256];
    // LoadStringA returns 0 when the library lacks the string, which selects the dialog's title.
    // The buffer is local to one pass, so the title is used only within it.
    const char* rolloutTitle = LoadStringA(module, UINT(r.title), text, sizeof text) ? text : title;
    DLGTEMPLATE* t = Pb2TemplateGenerator::GenerateTemplate(block, rolloutTitle, kRolloutWidth, r.mapID);
    pmaps.push_back(CreateMParamMap2(r.mapID, block, imp, module, editorWindow, nullptr, nullptr, t, rolloutTitle,
                                     DWORD(r.rollup_flags), proc));
    Pb2TemplateGenerator::ReleaseDlgTemplate(t);
  }
}

SkelTexParamDlg::SkelTexParamDlg(ReferenceTarget* m, HWND editorWindow, IMtlParams* ip, const char* title,
                                 HINSTANCE module, const std::vector<SkelTexRollout>& rollouts)
    : map(m), imp(ip), proc(new SkelTexDlgProc(m)) {
  IParamBlock2* block = map ? map->GetParamBlock(0) : nullptr;
  if (!block) return;
  for (const SkelTexRollout& r : rollouts) {
    // Copies the pointer list only; the controls remain the caller's.
    std::vector<Pb2ExtraControl*> extras = r.extras;
    DLGTEMPLATE* t = Pb2TemplateGenerator::GenerateTemplateEx(block, title, kRolloutWidth, r.map, extras.data(),
                                                             int(extras.size()));
    pmaps.push_back(CreateMParamMap2(r.map, block, imp, module, editorWindow, nullptr, nullptr, t, r.title, 0, r.proc,
                                     nullptr, kRolloutCategory));
    Pb2TemplateGenerator::ReleaseDlgTemplate(t);
    // Remembered so that SetThing can tell this procedure about a new map; rollouts without one
    // are skipped.
    if (r.proc) rolloutProcs.push_back(r.proc);
  }
}

Class_ID SkelTexParamDlg::ClassID() { return map ? map->ClassID() : Class_ID(0, 0); }

void SkelTexParamDlg::SetThing(ReferenceTarget* m) {
  // A map of another class is refused because the rollouts were generated from this class's block.
  // A dialog that has no map yet accepts any class.
  if (!m || m == map || (map && m->ClassID() != map->ClassID())) return;
  map = m;
  // The procedures learn the new map before the parameter maps change blocks, so one called during
  // the switch already sees it.
  proc->SetThing(m);
  for (ParamMap2UserDlgProc* p : rolloutProcs) p->SetThing(m);
  for (IParamMap2* pm : pmaps)
    if (pm) pm->SetParamBlock(m->GetParamBlock(0));
}

// The parameter maps go first because those of the generated rollouts were given proc as their
// dialog procedure. Nothing may touch the dialog after this call.
void SkelTexParamDlg::DeleteThis() {
  for (IParamMap2* pm : pmaps)
    if (pm) DestroyMParamMap2(pm);
  pmaps.clear();
  delete proc;
  delete this;
}

}  // namespace hostkit

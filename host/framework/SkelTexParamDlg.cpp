#include "host/framework/SkelTexParamDlg.h"

#include "platform/host/sdk/IParamBlock2.h"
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
  if (!block) return;
  DLGTEMPLATE* t = Pb2TemplateGenerator::GenerateTemplate(block, title, kRolloutWidth);
  pmap = CreateMParamMap2(0, block, imp, module, editorWindow, nullptr, nullptr, t, title, 0, proc);
  Pb2TemplateGenerator::ReleaseDlgTemplate(t);
}

Class_ID SkelTexParamDlg::ClassID() { return map ? map->ClassID() : Class_ID(0, 0); }

void SkelTexParamDlg::SetThing(ReferenceTarget* m) {
  if (!m || m == map || (map && m->ClassID() != map->ClassID())) return;
  map = m;
  proc->SetThing(m);
  if (pmap) pmap->SetParamBlock(m->GetParamBlock(0));
}

void SkelTexParamDlg::DeleteThis() {
  if (pmap) DestroyMParamMap2(pmap);
  pmap = nullptr;
  delete proc;
  delete this;
}

}  // namespace hostkit

/*
 * Gives elements their enabled switch and render-dialog rollout, both backed by the parameter
 * block. The dialog object binds a parameter map to the block and publishes it in the element's
 * paramMap, where NotifyRefChanged finds it to refresh controls after a block change. DeleteThis
 * withdraws and destroys the map, then frees the dialog.
 */
#include "platform/host/trender/TeskRenderElement.h"

#include "platform/host/trender/Pb2TemplateGenerator.h"

namespace TUtils {

namespace {

constexpr int kElementRolloutWidth = 217;

// The element's rollout in the render dialog: one generated from its
// block, the map bound to the block until the dialog ends.
class ElementParamDlg final : public IRenderElementParamDlg {
public:
  ElementParamDlg(TeskRenderElement* element, IRendParams* ip) : element(element) {
    const MCHAR* title = element->title ? element->title : "";
    DLGTEMPLATE* t = Pb2TemplateGenerator::GenerateTemplate(element->pblock, title, kElementRolloutWidth);
    map = CreateMParamMap2(0, element->pblock, ip, nullptr, nullptr, nullptr, nullptr, t, title, 0, nullptr);
    Pb2TemplateGenerator::ReleaseDlgTemplate(t);
    element->paramMap = map;
  }
  Class_ID ClassID() override { return element->ClassID(); }
  void SetThing(ReferenceTarget*) override {}
  ReferenceTarget* GetThing() override { return element; }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override {
    if (map) map->Invalidate();
  }
  void ActivateDlg(BOOL) override {}
  void DeleteThis() override {
    // Withdrawn before the map is destroyed, so no notification reaches a dead map; the comparison
    // spares a map that another dialog has since published.
    if (element->paramMap == map) element->paramMap = nullptr;
    if (map) DestroyMParamMap2(map);
    delete this;
  }

private:
  TeskRenderElement* element;
  IParamMap2* map = nullptr;
};

}  // namespace

BOOL TeskRenderElement::isEnabled() { return IsEnabled(); }

// An element without a block, or whose block lacks the parameter, counts as enabled.
BOOL TeskRenderElement::IsEnabled() { return pblock && pblock->GetDesc()->GetParamDef(re_enabled) ? pblock->GetInt(re_enabled) : TRUE; }

void TeskRenderElement::SetEnabled(BOOL enabled) {
  if (pblock) pblock->SetValue(re_enabled, 0, int(enabled ? TRUE : FALSE));
}

IRenderElementParamDlg* TeskRenderElement::CreateParamDialog(IRendParams* ip) {
  if (!pblock || !ip) return nullptr;
  return new ElementParamDlg(this, ip);
}

}  // namespace TUtils

// The IES light's command-panel rollout "TeskIES Parameters": generated from
// the block with the "Exclude..." button below its rows; its dialog
// procedure names the file on the file button and keeps the colour, shape
// and dimension controls enabled as the colour mode, the light-shape use
// and the shape override say.
#include "host/framework/HostLibrary.h"
#include "host/lights/ies/TeskIES.h"
#include "platform/host/sdk/ExclList.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/trender/Pb2TemplateGenerator.h"

#include <string>

namespace {

constexpr const char* kTitle = "TeskIES Parameters";
// The command panel's width in dialog units.
constexpr int kPanelWidth = 108;
// The longest name the file button shows.
constexpr size_t kButtonText = 255;

// The dimension spinners each shape enables (with override_shape on).
struct Dimensions {
  bool width, length, height, diameter;
};
Dimensions dimensionsOf(int shape) {
  switch (shape) {
    case iesRectangle:
    case iesEllipseLength:
    case iesEllipseWidth:
    case iesEllipsoidLength:
    case iesEllipsoidWidth: return {true, true, true, false};
    case iesCircle:
    case iesSphere: return {false, false, false, true};
    case iesVerticalCylinder: return {false, false, true, true};
    case iesHorizontalCylinderLength: return {false, true, false, true};
    case iesHorizontalCylinderWidth: return {true, false, false, true};
    default: return {false, false, false, false};
  }
}

// The light whose block the map shows.
TeskIES* lightOf(IParamMap2* map) {
  IParamBlock2* pb = map ? map->GetParamBlock() : nullptr;
  ReferenceMaker* owner = pb ? pb->GetOwner() : nullptr;
  return owner && owner->ClassID() == TeskIES::classDesc()->ClassID() ? static_cast<TeskIES*>(owner) : nullptr;
}

class TeskIESDlgProc : public ParamMap2UserDlgProc {
public:
  INT_PTR DlgProc(TimeValue, IParamMap2* map, HWND, UINT msg, WPARAM wParam, LPARAM) override {
    TeskIES* light = lightOf(map);
    if (!light) return FALSE;
    if (msg == WM_INITDIALOG) {
      light->setFileButtonText(map);
      light->updateEnables(map);
    } else if (msg == WM_COMMAND && int(LOWORD(wParam)) == teskIESExcludeControl()) {
      if (Interface* core = GetCOREInterface()) core->DoExclusionListDialog(light->GetExclList(), TRUE);
    }
    return FALSE;
  }
  // The map shows the file's name with its extension after a change of the
  // block: the button gets the light's text back.
  void Update(TimeValue, Interval&, IParamMap2* map) override {
    if (TeskIES* light = lightOf(map)) light->setFileButtonText(map);
  }
  void DeleteThis() override {}  // the library's one procedure
};

TeskIESDlgProc dialogProc;

}  // namespace

void TeskIES::BeginEditParams(IObjParam* ip, ULONG, Animatable*) {
  if (!ip || !pblock || rollout) return;
  Pb2ExtraControl* extras[] = {teskIESExcludeButton()};
  DLGTEMPLATE* tmpl = Pb2TemplateGenerator::GenerateTemplateEx(pblock, kTitle, kPanelWidth, extras, 1);
  rollout = CreateCPParamMap2(0, pblock, ip, hostkit::moduleHandle(), tmpl, kTitle, 0, &dialogProc);
  Pb2TemplateGenerator::ReleaseDlgTemplate(tmpl);
}

void TeskIES::EndEditParams(IObjParam*, ULONG, Animatable*) {
  if (rollout) DestroyCPParamMap2(rollout);
  rollout = nullptr;
}

void TeskIES::setFileButtonText(IParamMap2* map) {
  if (!map || !pblock) return;
  std::string text = "None";
  const MCHAR* path = pblock->GetStr(ies_ies_file, 0);
  if (path && *path) {
    const std::string p = path;
    const size_t slash = p.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    text = base.substr(0, std::min(base.find('.'), kButtonText));
  }
  map->SetText(ies_ies_file, text.c_str());
}

void TeskIES::updateEnables(IParamMap2* map) {
  if (!map || !pblock) return;
  const int colourMode = pblock->GetInt(ies_color_mode, 0);
  map->Enable(ies_color_temperature, colourMode == iesColorByTemperature);
  map->Enable(ies_color, colourMode == iesColorByColor);
  map->Enable(ies_shape_subdivs, pblock->GetInt(ies_use_light_shape, 0) != 0);
  const Dimensions on = pblock->GetInt(ies_override_shape, 0) ? dimensionsOf(pblock->GetInt(ies_shape, 0))
                                                              : Dimensions{false, false, false, false};
  map->Enable(ies_width, on.width);
  map->Enable(ies_length, on.length);
  map->Enable(ies_height, on.height);
  map->Enable(ies_diameter, on.diameter);
}

void TeskIES::rolloutFollows(ParamID p) {
  if (!rollout) return;
  switch (p) {
    case ies_ies_file: setFileButtonText(rollout); break;
    case ies_use_light_shape:
    case ies_override_shape:
    case ies_shape:
    case ies_height:
    case ies_width:
    case ies_length:
    case ies_diameter:
    case ies_color_mode: updateEnables(rollout); break;
    default: break;
  }
}

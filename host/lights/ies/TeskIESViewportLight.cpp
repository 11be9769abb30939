// The light's viewport shading light (reference 1): the host's photometric
// light, made through the host while enable_viewport_shading is on and set
// up from the block, so that the viewports' interactive shading sees the
// light's file, rotations, power, colour and switches.
#include "host/assets/FileAssetAccessor.h"
#include "host/framework/OwnerNode.h"
#include "host/lights/ies/TeskIES.h"
#include "platform/host/sdk/Control.h"
#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/LightscapeLight.h"
#include "platform/host/sdk/RemapDir.h"

#include <string>

namespace {

constexpr float kNeutralKelvin = 6500;
const Point3 kWhiteFilter(1, 1, 1);

// A copy of a controller made with a remap directory of its own (none for none).
Control* copyController(Control* c) {
  if (!c) return nullptr;
  RemapDir fresh;
  return static_cast<Control*>(fresh.CloneRef(c));
}

// The controller of a block parameter: the stand-in's blocks key their
// animated values themselves, so no parameter has one.
Control* blockController(IParamBlock2*, ParamID) { return nullptr; }

// Hands the light a copy of `from` as the controller of one of its values;
// a copy the light does not take is deleted again.
void giveController(LightscapeLight* light, Control* from, bool temperature) {
  Control* copy = copyController(from);
  if (temperature) light->SetKelvinControl(copy);
  else light->SetFilterControl(copy);
  Control* held = temperature ? light->GetKelvinControl() : light->GetFilterControl();
  if (copy && held != copy) copy->DeleteMe();
}

Point3 toPoint(const ::Color& c) { return Point3(c.r, c.g, c.b); }

}  // namespace

LightscapeLight* TeskIES::photometricLight() {
  if (!viewportLight || viewportLight->ClassID() != lightscapeLightClassID()) return nullptr;
  return static_cast<LightscapeLight*>(static_cast<GenLight*>(viewportLight));
}

void TeskIES::syncViewportLight(bool force) {
  if (!pblock) return;
  Interface* core = GetCOREInterface();
  const TimeValue t = core ? core->GetTime() : 0;
  const bool on = pblock->GetInt(ies_enable_viewport_shading, 0) != 0;
  if (viewportLight && !on) DeleteReference(1);
  if (viewportLight) {
    if (!force) configureViewportLight(t);
    return;
  }
  if (!on || !core) return;  // no host, no viewports
  Animatable* made = core->CreateInstance(LIGHT_CLASS_ID, lightscapeLightClassID());
  if (made && (!made->IsRefTarget() || made->SuperClassID() != LIGHT_CLASS_ID)) {
    made->DeleteThis();
    made = nullptr;
  }
  if (!made || ReplaceReference(1, static_cast<GenLight*>(made)) != REF_SUCCEED) {
    if (made) made->DeleteThis();
    INode* node = hostkit::findOwnerNode(this);
    const std::string light = node && node->GetName() ? node->GetName() : "TeskIES";
    const std::string line = "TeskIES \"" + light +
                             "\": the host's photometric light cannot be made; the viewports shade with the light itself\n";
    OutputDebugStringA(line.c_str());
    return;
  }
  configureViewportLight(t);
}

void TeskIES::configureViewportLight(TimeValue t) {
  GenLight* vl = viewportLight;
  if (!vl) return;
  LightscapeLight* pl = photometricLight();
  vl->SetUseLight(pblock->GetInt(ies_enabled, 0));
  if (pl) {
    pl->SetDistribution(LightscapeLight::WEB_DIST);
    pl->SetWebFile(hostkit::FileAssetAccessor::assetOf(this, ies_ies_file, MaxSDK::AssetManagement::kPhotometricAsset));
    pl->SetWebRotateX(pblock->GetFloat(ies_rotation_X, 0));
    pl->SetWebRotateY(pblock->GetFloat(ies_rotation_Y, 0));
    pl->SetWebRotateZ(pblock->GetFloat(ies_rotation_Z, 0));
    pl->SetIntensityType(LightscapeLight::LUMENS);
  }
  vl->SetIntensity(t, pblock->GetFloat(ies_power, 0));
  vl->SetShadow(pblock->GetInt(ies_cast_shadows, 0));
  vl->SetAffectDiffuse(pblock->GetInt(ies_affect_diffuse, 0));
  vl->SetAffectSpecular(pblock->GetInt(ies_affect_specular, 0));
  Interval valid = FOREVER;
  vl->SetTDist(t, -GetTDist(t, valid));
  if (!pl) return;
  pl->SetUseKelvin(TRUE);
  if (pblock->GetInt(ies_color_mode, 0) == iesColorByTemperature) {
    pl->SetKelvin(t, pblock->GetFloat(ies_color_temperature, 0));
    pl->SetRGBFilter(t, kWhiteFilter);
    giveController(pl, blockController(pblock, ies_color_temperature), true);
    giveController(pl, nullptr, false);
  } else {
    pl->SetKelvin(t, kNeutralKelvin);
    pl->SetRGBFilter(t, toPoint(pblock->GetColor(ies_color, 0)));
    giveController(pl, GetColorControl(), false);
    giveController(pl, nullptr, true);
  }
}

void TeskIES::viewportLightTemperature(TimeValue t) {
  if (LightscapeLight* pl = photometricLight()) {
    pl->SetKelvin(t, pblock->GetFloat(ies_color_temperature, t));
    pl->SetRGBFilter(t, kWhiteFilter);
  }
}

void TeskIES::viewportLightColour(ParamID changed, TimeValue t) {
  LightscapeLight* pl = photometricLight();
  if (!pl) return;
  const bool byTemperature = pblock->GetInt(ies_color_mode, t) == iesColorByTemperature;
  if (changed == ies_color) {
    if (byTemperature) return;
    pl->SetKelvin(t, kNeutralKelvin);
    pl->SetRGBFilter(t, toPoint(pblock->GetColor(ies_color, t)));
    return;
  }
  // After a switch to "Temperature" the light's temperature follows the
  // block's controller; in every other case its filter follows the colour's.
  if (changed == ies_color_mode && byTemperature) {
    giveController(pl, blockController(pblock, ies_color_temperature), true);
    giveController(pl, nullptr, false);
  } else {
    giveController(pl, GetColorControl(), false);
    giveController(pl, nullptr, true);
  }
}

void TeskIES::viewportLightRotation(ParamID changed, TimeValue t) {
  LightscapeLight* pl = photometricLight();
  if (!pl) return;
  const float degrees = pblock->GetFloat(changed, t);
  if (changed == ies_rotation_X) pl->SetWebRotateX(degrees);
  if (changed == ies_rotation_Y) pl->SetWebRotateY(degrees);
  if (changed == ies_rotation_Z) pl->SetWebRotateZ(degrees);
}

void TeskIES::viewportLightWebFile() {
  LightscapeLight* pl = photometricLight();
  if (!pl || !pblock->GetInt(ies_enable_viewport_shading, 0)) return;
  pl->SetWebFile(hostkit::FileAssetAccessor::assetOf(this, ies_ies_file, MaxSDK::AssetManagement::kPhotometricAsset));
}

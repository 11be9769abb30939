/*
 * Implements the sun light's data side: its parameter block, its loading and saving, and the
 * translation of node and block into a SunSkyParams record. The constructor readies the block
 * descriptor and then has the block made, which arrives as reference 0; most methods check for it
 * before use. EvalLightState finds the sun's node, fills `params` through fillSunSkyParams, brings
 * `model` up to date and derives the viewport light from it. Load and proc work as a pair through
 * `loadFlag` to recognise and adjust older suns.
 */
#include "host/lights/sky/TeskSun.h"

#include "host/framework/OwnerNode.h"
#include "host/lights/framework/LightChunks.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/Renderer.h"

#include <cmath>

namespace {

Interface* host() { return GetCOREInterface(); }

// The first sun of a library run prepares the block's descriptor.
bool descriptorReady = false;

// The second spelling scripts may use for affect_specular.
constexpr const char* kAffectSpecularAlias = "affect_specualr";

TUtils::Vector vectorOf(const Point3& p) { return TUtils::Vector(p.x, p.y, p.z); }

}  // namespace

// Defined beside the parameter blocks; the declaration stands outside the unnamed namespace
// because it would otherwise name a different, local function.
void prepareTeskSunDescriptor();

// The fallback values are written first, so a missing host, a missing renderer or one without the
// interface leaves 0 and 1 rather than the flags of an earlier fill.
void readRendererFlags(TUtils::SunSkyParams& params) {
  params.equalEnergyUnits = 0;
  params.physicalScaleFlag = 1;
  Renderer* current = host() ? host()->GetCurrentRenderer() : nullptr;
  auto* tesk = current ? static_cast<ITeskRenderer*>(current->GetInterface(teskRendererInterfaceID())) : nullptr;
  if (!tesk) return;
  params.equalEnergyUnits = tesk->lensAreaExposure() ? 1 : 0;
  params.physicalScaleFlag = tesk->photometricExposure() ? 1 : 0;
}

// The descriptor must be prepared before MakeAutoParamBlocks builds a block from it. That call
// delivers the block through SetReference, which is why `pblock` can be tested right after.
TeskSun::TeskSun() : OneBlock(*classDesc()) {
  if (!descriptorReady) {
    prepareTeskSunDescriptor();
    descriptorReady = true;
  }
  classDesc()->MakeAutoParamBlocks(this);
  if (pblock) pblock->DefineParamAlias(kAffectSpecularAlias, sun_affect_specular);
}

TeskSun::~TeskSun() { TUtils::deleteSunLightData(model); }

Class_ID TeskSun::ClassID() { return classDesc()->ClassID(); }

// Null is accepted so that the host can clear the reference. An object of another kind is ignored,
// since the cast to IParamBlock2 would be wrong for it.
void TeskSun::SetReference(int i, RefTargetHandle t) {
  if (i == 0 && (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID)) pblock = static_cast<IParamBlock2*>(t);
}

RefResult TeskSun::NotifyRefChanged(Interval, RefTargetHandle target, PartID& partID, RefMessage message) {
  if (message == REFMSG_NODE_HANDLE_CHANGED) {
    // For this message the part id carries a pointer to the remap table, not a set of change bits;
    // the exclusion list uses it to follow nodes whose handles changed.
    if (auto* remap = reinterpret_cast<RemapDir*>(partID)) exclusionList.OnMerge(*remap);
    return REF_STOP;
  }
  if (message != REFMSG_CHANGE || !pblock || target != pblock) return REF_SUCCEED;
  const ParamID changed = pblock->LastNotifyParamID();
  classDesc()->InvalidateUI(pblock->GetDesc(), changed);
  // The horizontal illumination applies to the CIE models, so going from model 0 to 1 enables its
  // control and going back disables it.
  if (changed == sun_sky_model) enableHorizontalIllumination(rollout);
  return REF_SUCCEED;
}

// The new sun's constructor has already made a default block, which ReplaceReference swaps for a
// clone of this one's. `model` is not copied: each sun deletes its own, so a shared pointer would
// be deleted twice.
ReferenceTarget* TeskSun::Clone(RemapDir& remap) {
  auto* copy = new TeskSun;
  BaseClone(this, copy, remap);
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  copy->loadFlag = loadFlag;
  return copy;
}

IOResult TeskSun::Save(ISave* isave) { return hostkit::saveLightChunks(isave, exclusionList, loadFlag); }

IOResult TeskSun::Load(ILoad* iload) {
  // A fresh sun carries flag 1, so it is cleared before reading. A file without the flag then
  // leaves 0, which proc takes as the mark of an older sun; proc waits for the end of loading
  // because it writes to the block.
  loadFlag = 0;
  iload->RegisterPostLoadCallback(this);
  return hostkit::loadLightChunks(iload, exclusionList, loadFlag);
}

void TeskSun::proc(ILoad*) {
  if (loadFlag != 0 || !pblock) return;
  loadFlag = kCurrentLoadFlag;
  pblock->SetValue(sun_legacy_flag, 0, 1);
  pblock->SetValue(sun_lighting_units, 0, 0);
}

void TeskSun::fillSunSkyParams(INode* node, TimeValue t, TUtils::SunSkyParams& p, Interval& valid) {
  if (!node || !pblock) {
    p = TUtils::SunSkyParams();
    return;
  }
  Interval tmValid = FOREVER;
  const Matrix3 tm = node->GetNodeTM(t, &tmValid);
  valid &= tmValid;
  // Row 2 of the node's matrix is its Z axis, with any scale still in it. An unrotated node scaled
  // by 2 gives (0, 0, 2), normalised to (0, 0, 1).
  const TUtils::Vector z = vectorOf(tm.GetRow(2));
  // A node scaled to nothing keeps the record's direction rather than a NaN.
  if (z.lengthSqr() > 0) p.sunDir = TUtils::normalize(z);
  p.sunPos = vectorOf(tm.GetTrans());

  IParamBlock2* pb = pblock;
  Color filter(1, 1, 1);
  pb->GetValue(sun_shadow_subdivs, t, p.shadowSubdivs, valid);
  pb->GetValue(sun_shadow_bias, t, p.shadowBias, valid);
  pb->GetValue(sun_photon_emit_radius, t, p.photonRadius, valid);
  pb->GetValue(sun_turbidity, t, p.turbidity, valid);
  pb->GetValue(sun_ozone, t, p.ozone, valid);
  pb->GetValue(sun_water_vapour, t, p.waterVapour, valid);
  pb->GetValue(sun_intensity_multiplier, t, p.intensityMultiplier, valid);
  pb->GetValue(sun_size_multiplier, t, p.sizeMultiplier, valid);
  pb->GetValue(sun_filter_color, t, filter, valid);
  p.filterColor = TUtils::Color(filter.r, filter.g, filter.b);
  pb->GetValue(sun_invisible, t, p.invisible, valid);
  pb->GetValue(sun_sky_model, t, p.skyModel, valid);
  pb->GetValue(sun_indirect_horiz_illum, t, p.horizIllum, valid);
  pb->GetValue(sun_affect_diffuse, t, p.affectDiffuse, valid);
  pb->GetValue(sun_affect_specular, t, p.affectSpecular, valid);
  readRendererFlags(p);

  p.targetDistance = 0;
  // A target's movement limits the validity too, because the distance depends on it. An offset of
  // (3, 4, 12) gives 13; without a target the distance stays 0.
  if (INode* target = node->GetTarget()) {
    Interval targetValid = FOREVER;
    const Point3 d = target->GetNodeTM(t, &targetValid).GetTrans() - tm.GetTrans();
    valid &= targetValid;
    p.targetDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  }
}

RefResult TeskSun::EvalLightState(TimeValue t, Interval& valid, LightState* ls) {
  if (!pblock || !ls) return REF_FAIL;
  ls->type = DIRECT_LGT;
  ls->on = pblock->GetInt(sun_enabled, t) ? TRUE : FALSE;
  ls->tm = Matrix3();
  fillSunSkyParams(hostkit::findOwnerNodeInDependents(this), t, params, valid);
  // `model` is null until the first pass through here, so this call must come before the colour is
  // read.
  TUtils::ensureSkyData(model, params, 1);
  const TUtils::Color c = model->getStoredColor(0);
  // Dividing by the mean keeps the hue and drops the brightness: (1.2, 0.9, 0.6) has mean 0.9 and
  // becomes about (1.33, 1, 0.67).
  const float mean = (c.r + c.g + c.b) / 3;
  // Below the horizon the model's sun is black: no hue to keep, a black light.
  ls->color = ls->on && mean > 0 ? Color(c.r / mean, c.g / mean, c.b / mean) : Color(0, 0, 0);
  ls->intens = 1;
  ls->hotsize = ls->fallsize = 1e6f;
  ls->useNearAtten = 0;
  ls->useAtten = 0;
  ls->attenStart = 1, ls->attenEnd = 1e20f;
  ls->shape = 1;  // rectangular
  ls->overshoot = TRUE;
  ls->shadow = TRUE;
  // Time 0 is enough here because neither parameter is declared animatable.
  ls->affectDiffuse = pblock->GetInt(sun_affect_diffuse, 0);
  ls->affectSpecular = pblock->GetInt(sun_affect_specular, 0);
  ls->ambientOnly = FALSE;
  return REF_SUCCEED;
}

void TeskSun::SetUseLight(int on) {
  if (pblock) pblock->SetValue(sun_enabled, 0, on);
}
BOOL TeskSun::GetUseLight() { return pblock ? pblock->GetInt(sun_enabled, 0) : FALSE; }

void TeskSun::SetRayBias(TimeValue t, float f) {
  if (pblock) pblock->SetValue(sun_shadow_bias, t, f);
}
float TeskSun::GetRayBias(TimeValue t, Interval& valid) {
  float v = 0;
  if (pblock) pblock->GetValue(sun_shadow_bias, t, v, valid);
  return v;
}

void TeskSun::SetAffectDiffuse(BOOL on) {
  if (pblock) pblock->SetValue(sun_affect_diffuse, 0, on);
}
BOOL TeskSun::GetAffectDiffuse() { return pblock ? pblock->GetInt(sun_affect_diffuse, 0) : FALSE; }
void TeskSun::SetAffectSpecular(BOOL on) {
  if (pblock) pblock->SetValue(sun_affect_specular, 0, on);
}
BOOL TeskSun::GetAffectSpecular() { return pblock ? pblock->GetInt(sun_affect_specular, 0) : FALSE; }

/*
 * Keeps an IES light's parameter block, photometric profile and viewport shading light in step,
 * and answers the host's queries from them. A parameter change arrives in NotifyRefChanged, which
 * passes the new value to the profile or the viewport light and then refreshes the rollout.
 * Setters such as SetUseLight only write the block and leave the rest to that notification. After
 * a scene load, proc brings the profile, the file name and the viewport light back in line with
 * the loaded block.
 */
#include "host/lights/ies/TeskIES.h"

#include "host/lights/framework/LightChunks.h"
#include "host/lights/framework/LightUnits.h"
#include "host/lights/ies/TeskIESObjLightDesc.h"
#include "platform/host/sdk/AnimateSuspend.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/LightscapeLight.h"
#include "platform/host/sdk/RemapDir.h"
#include "shading/brdflib/Spectral.h"

#include <new>

namespace {

Interface* host() { return GetCOREInterface(); }
TimeValue now() { return host() ? host()->GetTime() : 0; }

// The first light of a library run prepares the block's descriptor.
bool descriptorReady = false;

hostkit::LightCreateCallback createCallback;

}  // namespace

void prepareTeskIESDescriptor();

// The descriptor must be prepared before MakeAutoParamBlocks, which builds this light's block from
// it. The flag limits that work to the first light constructed.
TeskIES::TeskIES() : OneBlock(*classDesc()) {
  if (!descriptorReady) {
    prepareTeskIESDescriptor();
    descriptorReady = true;
  }
  classDesc()->MakeAutoParamBlocks(this);
}

TeskIES::~TeskIES() { profile.clear(); }

Class_ID TeskIES::ClassID() { return classDesc()->ClassID(); }

RefTargetHandle TeskIES::GetReference(int i) {
  if (i == 0) return pblock;
  return i == 1 ? viewportLight : nullptr;
}

void TeskIES::SetReference(int i, RefTargetHandle t) {
  // A target of another class is ignored and the old pointer stays, so the static casts only meet
  // the class they expect. Null is accepted and clears the reference.
  if (i == 0 && (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID)) pblock = static_cast<IParamBlock2*>(t);
  if (i == 1 && (!t || t->SuperClassID() == LIGHT_CLASS_ID)) viewportLight = static_cast<GenLight*>(t);
}

RefResult TeskIES::NotifyRefChanged(Interval, RefTargetHandle target, PartID& partID, RefMessage message) {
  const TimeValue t = now();
  if (message == REFMSG_NODE_HANDLE_CHANGED) {
    // For this message partID carries a pointer to the RemapDir, not a set of part bits.
    if (auto* remap = reinterpret_cast<RemapDir*>(partID)) exclusionList.OnMerge(*remap);
    return REF_STOP;
  }
  if (message != REFMSG_CHANGE || !pblock || target != pblock) return REF_SUCCEED;
  // The parameter is read once, before the switch. colourRule writes ies_color itself, and the
  // rollout steps at the end still need the parameter that started this change.
  const ParamID p = pblock->LastNotifyParamID();
  GenLight* vl = viewportLight;
  switch (p) {
    case ies_enabled:
      if (vl) vl->SetUseLight(pblock->GetInt(ies_enabled, t));
      break;
    case ies_ies_file: {
      // The web shows the old file's distribution, so it is marked for rebuilding.
      webBuilt = false;
      // The flux replaces power only when the base name changed. Pointing the light at the same
      // file name in another folder therefore keeps the user's power.
      const bool nameChanged = updateFileName();
      // loadProfile does nothing while the profile counts as loaded, so the flag has to be dropped
      // first.
      loadedFlag = 0;
      loadProfile(nameChanged);
      rememberTeskIESFile(pblock->GetStr(ies_ies_file, t));
      break;
    }
    case ies_cast_shadows:
      if (vl) vl->SetShadow(pblock->GetInt(ies_cast_shadows, t));
      break;
    case ies_use_light_shape:
    case ies_override_shape:
    case ies_shape:
    case ies_height:
    case ies_width:
    case ies_length:
    case ies_diameter: shapeChanged(); break;
    case ies_color_temperature:
    case ies_color_mode: colourRule(p, t); break;
    case ies_color: viewportLightColour(p, t); break;
    case ies_power:
      if (vl) vl->SetIntensity(t, pblock->GetFloat(ies_power, t));
      break;
    case ies_targeted: setTargeted(); break;
    case ies_affect_diffuse:
      if (vl) vl->SetAffectDiffuse(pblock->GetInt(ies_affect_diffuse, t));
      break;
    case ies_affect_specular:
      if (vl) vl->SetAffectSpecular(pblock->GetInt(ies_affect_specular, t));
      break;
    case ies_enable_viewport_shading: syncViewportLight(false); break;
    case ies_rotation_X:
    case ies_rotation_Y:
    case ies_rotation_Z: viewportLightRotation(p, t); break;
    default: break;
  }
  rolloutFollows(p);
  classDesc()->InvalidateUI(pblock->GetDesc(), p);
  return REF_SUCCEED;
}

// With the override off, the dimensions read from the file are put back, which is why fileDims is
// kept apart from the profile's current shape.
void TeskIES::shapeChanged() {
  if (pblock->GetInt(ies_override_shape, 0)) applyShapeOverride();
  else profile.setShape(fileDims[0], fileDims[1], fileDims[2]);
}

void TeskIES::colourRule(ParamID changed, TimeValue t) {
  if (pblock->GetInt(ies_color_mode, t) == iesColorByTemperature) {
    viewportLightTemperature(t);
    const TUtils::Color body = TUtils::blackBodyColor(pblock->GetFloat(ies_color_temperature, t));
    TUtils::Vector v(body.r, body.g, body.b);
    // Dividing by the largest component keeps the hue and brings the peak to 1: a body colour of
    // (2, 1, 0.5) is stored as (1, 0.5, 0.25). Brightness stays with power.
    v /= body.maxComponent();
    pblock->SetValue(ies_color, t, Color(v.x, v.y, v.z));
  }
  viewportLightColour(changed, t);
}

ReferenceTarget* TeskIES::Clone(RemapDir& remap) {
  auto* copy = new TeskIES;
  BaseClone(this, copy, remap);
  // The constructor has already given the copy a block of its own; this replaces it with the clone
  // of this light's block.
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  copy->storedWord = storedWord;
  copy->ReplaceReference(1, viewportLight ? remap.CloneRef(viewportLight) : nullptr);
  return copy;
}

Interval TeskIES::ObjectValidity(TimeValue t) {
  Interval valid = FOREVER;
  if (pblock) pblock->GetValidity(t, valid);
  return valid;
}

IOResult TeskIES::Save(ISave* isave) { return hostkit::saveLightChunks(isave, exclusionList, storedWord); }

IOResult TeskIES::Load(ILoad* iload) {
  storedWord = 0;
  // The block's values may not be read yet at this point, so work that depends on them waits for
  // proc.
  iload->RegisterPostLoadCallback(this);
  return hostkit::loadLightChunks(iload, exclusionList, storedWord);
}

void TeskIES::proc(ILoad*) {
  // Passing false keeps the power saved with the scene instead of taking the file's flux.
  loadProfile(false);
  updateFileName();
  syncViewportLight(true);
}

CreateMouseCallBack* TeskIES::GetCreateMouseCallBack() {
  createCallback.bind(this);
  return &createCallback;
}

BaseInterface* TeskIES::GetInterface(Interface_ID id) {
  // The viewport shading light's interfaces that its own answer serves.
  if (viewportLight && (id == viewportShadingInterface1() || id == viewportShadingInterface2()))
    if (BaseInterface* answer = viewportLight->GetInterface(id)) return answer;
  return TRenderLightInterface::GetInterface(id);
}

GenLight* TeskIES::NewLight(int) {
  auto* light = new TeskIES;
  light->syncViewportLight(true);
  return light;
}

ObjLightDesc* TeskIES::CreateLightDesc(INode* node, BOOL) { return new (std::nothrow) TeskIESObjLightDesc(node, this); }

// Example: at 0.01 metres per unit, a power of 1700 over a file flux of 850 and a physical scale
// of 1500, the factor is 10000 * 2 * 3.14159 / 1500, about 41.9. A profile without flux cannot be
// divided by, so kFluxDivisor takes its place.
float TeskIES::intensityScale(TimeValue t) {
  const float s = hostkit::metresPerUnit();
  const float flux = profile.getTotalFlux();
  const float power = pblock ? pblock->GetFloat(ies_power, t) : 0.0f;
  const float perFlux = flux > 0 ? power / flux : power / hostkit::kFluxDivisor;
  return (1.0f / (s * s)) * perFlux * 3.14159265f / hostkit::scenePhysicalScale(t);
}

// With viewport shading on, the viewport light answers alone and nothing below runs. Otherwise
// this light describes itself as an omni light.
RefResult TeskIES::EvalLightState(TimeValue t, Interval& valid, LightState* ls) {
  if (viewportLight && pblock && pblock->GetInt(ies_enable_viewport_shading, t))
    return viewportLight->EvalLightState(t, valid, ls);
  if (!pblock || !ls) return REF_FAIL;
  ls->type = OMNI_LGT;
  ls->on = pblock->GetInt(ies_enabled, t) ? TRUE : FALSE;
  ls->tm = Matrix3();
  const Color c = pblock->GetColor(ies_color, t);
  // Dividing by the mean leaves only the tint in the colour, as intens carries the strength: (1,
  // 0.5, 0) has mean 0.5 and becomes (2, 1, 0).
  const float mean = (c.r + c.g + c.b) / 3;
  // A black colour has no mean to divide by: its light is black.
  ls->color = ls->on && mean > 0 ? Color(c.r / mean, c.g / mean, c.b / mean) : Color(0, 0, 0);
  ls->intens = ls->on ? hostkit::lightStateIntensity(pblock->GetFloat(ies_power, t), t) : 0;
  ls->hotsize = ls->fallsize = 0;
  ls->useNearAtten = 0;
  ls->nearAttenStart = 1, ls->nearAttenEnd = 1e20f;
  ls->useAtten = 0;
  ls->attenStart = 1, ls->attenEnd = 1e20f;
  ls->shape = 1;
  ls->aspect = 1;
  ls->overshoot = FALSE;
  ls->ambientOnly = FALSE;
  ls->shadow = pblock->GetInt(ies_cast_shadows, t);
  ls->affectDiffuse = pblock->GetInt(ies_affect_diffuse, t);
  ls->affectSpecular = pblock->GetInt(ies_affect_specular, t);
  if (ls->extra == LIGHT_STATE_EXTRA_ASKED) ls->extra = LIGHT_STATE_EXTRA_SERVED;
  // Narrows the caller's interval to the time over which the block's values hold, so animated
  // parameters are evaluated again.
  pblock->GetValidity(t, valid);
  return REF_SUCCEED;
}

void TeskIES::SetUseLight(int on) {
  if (pblock) pblock->SetValue(ies_enabled, 0, on);
}
BOOL TeskIES::GetUseLight() { return pblock ? pblock->GetInt(ies_enabled, 0) : FALSE; }

void TeskIES::SetTDist(TimeValue t, float d) {
  if (!pblock) return;
  {
    // Animation is suspended for this write only, so that storing the distance sets no key. The
    // inner scope ends the suspension before the viewport light is touched.
    AnimateSuspend quiet(TRUE, TRUE, FALSE);
    pblock->SetValue(ies_target_distance, t, d);
  }
  // The viewport light takes the distance with the opposite sign: 80 here is passed on as -80.
  if (viewportLight) viewportLight->SetTDist(t, -d);
}
float TeskIES::GetTDist(TimeValue t, Interval&) { return pblock ? pblock->GetFloat(ies_target_distance, t) : 0; }

void TeskIES::SetRayBias(TimeValue t, float f) {
  if (pblock) pblock->SetValue(ies_shadow_bias, t, f);
}
float TeskIES::GetRayBias(TimeValue t, Interval& valid) {
  if (!pblock) return 0;
  float v = 0;
  // This form of the read also narrows valid to the bias's own validity.
  pblock->GetValue(ies_shadow_bias, t, v, valid);
  return v;
}

void TeskIES::SetAffectDiffuse(BOOL on) {
  if (pblock) pblock->SetValue(ies_affect_diffuse, 0, on);
}
BOOL TeskIES::GetAffectDiffuse() { return pblock ? pblock->GetInt(ies_affect_diffuse, 0) : FALSE; }
void TeskIES::SetAffectSpecular(BOOL on) {
  if (pblock) pblock->SetValue(ies_affect_specular, 0, on);
}
BOOL TeskIES::GetAffectSpecular() { return pblock ? pblock->GetInt(ies_affect_specular, 0) : FALSE; }

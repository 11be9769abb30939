/*
 * Carries the environment's colours, maps and volumes from the parameters into the core's records,
 * and takes the maps and volumes out again when the render ends. setupSequenceData fills the
 * background record and adds the volumes, while setupFrameData repeats the colour fallbacks for
 * each frame from the values already evaluated. renderBegin may create the environment geometry,
 * which frameEnd notifies and renderEnd detaches and deletes. The list of added volumes links
 * set-up to renderEnd, so the two must stay in step.
 */
#include "raycast/settings/SettingsEnvironment.h"

#include "raycast/settings/EnvironmentGeometry.h"

#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskVolume.h"

namespace TUtils {

namespace {

// Linear search by pointer; -1 means absent. It serves both to keep duplicates out when adding and
// to find the entry again when removing.
int findVolume(const Table<TeskVolume*>& list, TeskVolume* v) {
  for (int i = 0; i < list.count(); i++)
    if (list[i] == v) return i;
  return -1;
}

// Gives null for a null plugin and for one without the volumetric interface, so addVolumes can
// skip both with a single test.
TeskVolume* volumeOf(PluginBase* plugin) {
  if (!plugin) return nullptr;
  auto* vi = static_cast<VolumetricInterface*>(plugin->getInterface(EXT_VOLUMETRIC));
  return vi ? vi->getVolume() : nullptr;
}

}  // namespace

void SettingsEnvironment::declareParams(ParamBlock<SettingsEnvironment> p) {
  using S = SettingsEnvironment;
  p.Color("bg_color", Color(0, 0, 0), "Environment color").bind(&S::bgColor);
  p.Texture("bg_tex", "Environment map").bind(&S::bgTex);
  p.Float("bg_tex_mult", 1.0f, "Environment map multiplier").bind(&S::bgTexMult);
  p.Color("gi_color", Color(0, 0, 0), "GI (skylight) color").bind(&S::giColor);
  p.Texture("gi_tex", "GI (skylight) map").bind(&S::giTex);
  p.Float("gi_tex_mult", 1.0f, "GI (skylight) map multiplier").bind(&S::giTexMult);
  p.Color("reflect_color", Color(0, 0, 0), "Reflection color").bind(&S::reflectColor);
  p.Texture("reflect_tex", "Reflection map").bind(&S::reflectTex);
  p.Float("reflect_tex_mult", 1.0f, "Reflection map multiplier").bind(&S::reflectTexMult);
  p.Color("refract_color", Color(0, 0, 0), "Refraction color").bind(&S::refractColor);
  p.Texture("refract_tex", "Refraction map").bind(&S::refractTex);
  p.Float("refract_tex_mult", 1.0f, "Refraction map multiplier").bind(&S::refractTexMult);
  p.Plugin("environment_volume", EXT_VOLUMETRIC, "A list of environment volumes for the scene")
      .list().bind(&S::volumes);
  p.Int("num_environment_objects", 0, "Used for implementing image planes").bind(&S::numEnvironmentObjects);
  p.Color("global_light_level", Color(1, 1, 1), "A global light level multiplier for all lights")
      .bind(&S::globalLightLevel);
}

void SettingsEnvironment::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();

  // A single volume (not a list) does not fill the bound list.
  if (TeskPluginParameter* p = givenValue(*this, volumes))
    if (p->getCount(0.0) == -1)
      if (PluginBase* single = p->getPlugin(0, 0.0)) volumes.append(single);

  if (auto* bg = static_cast<BackgroundMapRecord*>(sdata.getInterface(EXT_SDATA_BGMAP))) {
    // The environment block is filled first because the blocks below read it back as their
    // fallback.
    bg->environment.color = bgColor;
    bg->environment.texture = bgTex;
    bg->environment.multiplier = bgTexMult;
    // Each item falls back on its own: GI and reflection to the environment,
    // refraction to what the reflection block received.
    bg->gi.color = isGiven(*this, giColor) ? giColor : bg->environment.color;
    bg->gi.texture = isGiven(*this, giTex) ? giTex : bg->environment.texture;
    bg->gi.multiplier = isGiven(*this, giTexMult) ? giTexMult : bg->environment.multiplier;
    bg->reflection.color = isGiven(*this, reflectColor) ? reflectColor : bg->environment.color;
    bg->reflection.texture = isGiven(*this, reflectTex) ? reflectTex : bg->environment.texture;
    bg->reflection.multiplier = isGiven(*this, reflectTexMult) ? reflectTexMult : bg->environment.multiplier;
    // Reflection has already been resolved here, so refraction inherits its result. With bg_color
    // red and reflect_color blue given, refraction is blue; with bg_color alone, it is red. Moving
    // this block above reflection would pick up stale values.
    bg->refraction.color = isGiven(*this, refractColor) ? refractColor : bg->reflection.color;
    bg->refraction.texture = isGiven(*this, refractTex) ? refractTex : bg->reflection.texture;
    bg->refraction.multiplier = isGiven(*this, refractTexMult) ? refractTexMult : bg->reflection.multiplier;
  } else {
    // A missing record costs the colours and maps but does not stop the set-up: the volumes are
    // still added below.
    reportWarning(sdata, "[EnvironmentSettings] Cannot get EXT_SDATA_BGMAP interface.\n");
  }

  addVolumes(sdata);
}

void SettingsEnvironment::addVolumes(TeskSequenceData& sdata) {
  auto* list = static_cast<VolumeListRecord*>(sdata.getInterface(EXT_SDATA_VOLUMES));
  if (!list) return;
  for (int i = 0; i < volumes.count(); i++) {
    TeskVolume* v = volumeOf(volumes[i]);
    // A volume that is already listed is not remembered as added, so renderEnd leaves in place
    // what somebody else put there.
    if (!v || findVolume(list->volumes, v) >= 0) continue;
    list->volumes.append(v);
    addedVolumes.append(v);
  }
}

void SettingsEnvironment::setupFrameData(TeskFrameData& fdata) {
  fdata.environmentColor = bgColor;
  fdata.giColor = isGiven(*this, giColor) ? giColor : bgColor;
  fdata.reflectionColor = isGiven(*this, reflectColor) ? reflectColor : bgColor;
  // Falls back to the reflection colour just stored in the frame data, so the line above must run
  // first.
  fdata.refractionColor = isGiven(*this, refractColor) ? refractColor : fdata.reflectionColor;
  fdata.globalLightLevel = globalLightLevel;
}

void SettingsEnvironment::renderBegin(TeskRenderer* renderer) {
  evaluateParams();
  // Stays null when the scene declares no environment objects; frameEnd and renderEnd test for
  // that.
  environmentGeometry = nullptr;
  if (numEnvironmentObjects && renderer) {
    TeskSequenceData& sdata = renderer->getSequenceData();
    environmentGeometry = new SquenceDataEnvironmentGeometryImpl(numEnvironmentObjects, &sdata);
    sdata.addInterface(environmentGeometry, 0);
  }
}

void SettingsEnvironment::frameEnd(TeskRenderer* renderer) {
  if (environmentGeometry) environmentGeometry->frameDone();
}

void SettingsEnvironment::renderEnd(TeskRenderer* renderer) {
  if (!renderer) return;
  TeskSequenceData& sdata = renderer->getSequenceData();
  if (environmentGeometry) {
    // Detached before it is deleted, so that the sequence data does not keep a pointer to a freed
    // object.
    sdata.removeInterface(environmentGeometry);
    delete environmentGeometry;
    environmentGeometry = nullptr;
  }
  if (auto* bg = static_cast<BackgroundMapRecord*>(sdata.getInterface(EXT_SDATA_BGMAP))) {
    // The maps are plain pointers to textures, so they are cleared to keep the record from
    // referring to them after the render. Colours and multipliers are left as they are.
    bg->environment.texture = nullptr;
    bg->gi.texture = nullptr;
    bg->reflection.texture = nullptr;
    bg->refraction.texture = nullptr;
  }
  if (auto* list = static_cast<VolumeListRecord*>(sdata.getInterface(EXT_SDATA_VOLUMES))) {
    for (int i = 0; i < addedVolumes.count(); i++) {
      // The position is looked up afresh for each volume, since an earlier removal can move the
      // entries. One that is no longer listed is skipped.
      int k = findVolume(list->volumes, addedVolumes[i]);
      if (k >= 0) list->volumes.removeSwapLast(k);
    }
  }
  // Forgets the volumes so that the next render starts its own record of additions.
  addedVolumes.setCount(0);
}

}  // namespace TUtils

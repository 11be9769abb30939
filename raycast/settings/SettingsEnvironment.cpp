#include "raycast/settings/SettingsEnvironment.h"

#include "raycast/settings/EnvironmentGeometry.h"

#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskVolume.h"

namespace TUtils {

namespace {

int findVolume(const Table<TeskVolume*>& list, TeskVolume* v) {
  for (int i = 0; i < list.count(); i++)
    if (list[i] == v) return i;
  return -1;
}

TeskVolume* volumeOf(PluginBase* plugin) {
  if (!plugin) return nullptr;
  auto* vi = static_cast<VolumetricInterface*>(plugin->getInterface(EXT_VOLUMETRIC));
  return vi ? vi->getVolume() : nullptr;
}

}  // namespace

void SettingsEnvironment::registerParams(TeskParameterListDesc& pd) {
  pd.addParamColor("bg_color", Color(0, 0, 0), -1, "Environment color");
  pd.addParamTexture("bg_tex", -1, "Environment map");
  pd.addParamFloat("bg_tex_mult", 1.0f, -1, "Environment map multiplier");
  pd.addParamColor("gi_color", Color(0, 0, 0), -1, "GI (skylight) color");
  pd.addParamTexture("gi_tex", -1, "GI (skylight) map");
  pd.addParamFloat("gi_tex_mult", 1.0f, -1, "GI (skylight) map multiplier");
  pd.addParamColor("reflect_color", Color(0, 0, 0), -1, "Reflection color");
  pd.addParamTexture("reflect_tex", -1, "Reflection map");
  pd.addParamFloat("reflect_tex_mult", 1.0f, -1, "Reflection map multiplier");
  pd.addParamColor("refract_color", Color(0, 0, 0), -1, "Refraction color");
  pd.addParamTexture("refract_tex", -1, "Refraction map");
  pd.addParamFloat("refract_tex_mult", 1.0f, -1, "Refraction map multiplier");
  pd.addParamPlugin("environment_volume", EXT_VOLUMETRIC, 0, "A list of environment volumes for the scene");
  pd.addParamInt("num_environment_objects", 0, -1, "Used for implementing image planes");
  pd.addParamColor("global_light_level", Color(1, 1, 1), -1, "A global light level multiplier for all lights");
}

SettingsEnvironment::SettingsEnvironment(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("bg_color", &bgColor);
  paramList->setParamCache("bg_tex", &bgTex);
  paramList->setParamCache("bg_tex_mult", &bgTexMult);
  paramList->setParamCache("gi_color", &giColor);
  paramList->setParamCache("gi_tex", &giTex);
  paramList->setParamCache("gi_tex_mult", &giTexMult);
  paramList->setParamCache("reflect_color", &reflectColor);
  paramList->setParamCache("reflect_tex", &reflectTex);
  paramList->setParamCache("reflect_tex_mult", &reflectTexMult);
  paramList->setParamCache("refract_color", &refractColor);
  paramList->setParamCache("refract_tex", &refractTex);
  paramList->setParamCache("refract_tex_mult", &refractTexMult);
  paramList->setParamCache("environment_volume", &volumes);
  paramList->setParamCache("num_environment_objects", &numEnvironmentObjects);
  paramList->setParamCache("global_light_level", &globalLightLevel);
  numEnvironmentObjects = 0;
  environmentGeometry = nullptr;
}

void SettingsEnvironment::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();

  // A single volume (not a list) does not fill the bound list.
  if (TeskPluginParameter* p = paramList->getParam("environment_volume"))
    if (p->getCount(0.0) == -1)
      if (PluginBase* single = p->getPlugin(0, 0.0)) volumes.append(single);

  if (auto* bg = static_cast<BackgroundMapRecord*>(sdata.getInterface(EXT_SDATA_BGMAP))) {
    bg->environment.color = bgColor;
    bg->environment.texture = bgTex;
    bg->environment.multiplier = bgTexMult;
    // Each item falls back on its own: GI and reflection to the environment,
    // refraction to what the reflection block received.
    bg->gi.color = isGiven("gi_color") ? giColor : bg->environment.color;
    bg->gi.texture = isGiven("gi_tex") ? giTex : bg->environment.texture;
    bg->gi.multiplier = isGiven("gi_tex_mult") ? giTexMult : bg->environment.multiplier;
    bg->reflection.color = isGiven("reflect_color") ? reflectColor : bg->environment.color;
    bg->reflection.texture = isGiven("reflect_tex") ? reflectTex : bg->environment.texture;
    bg->reflection.multiplier = isGiven("reflect_tex_mult") ? reflectTexMult : bg->environment.multiplier;
    bg->refraction.color = isGiven("refract_color") ? refractColor : bg->reflection.color;
    bg->refraction.texture = isGiven("refract_tex") ? refractTex : bg->reflection.texture;
    bg->refraction.multiplier = isGiven("refract_tex_mult") ? refractTexMult : bg->reflection.multiplier;
  } else {
    reportWarning(sdata, "[EnvironmentSettings] Cannot get EXT_SDATA_BGMAP interface.\n");
  }

  addVolumes(sdata);
}

void SettingsEnvironment::addVolumes(TeskSequenceData& sdata) {
  auto* list = static_cast<VolumeListRecord*>(sdata.getInterface(EXT_SDATA_VOLUMES));
  if (!list) return;
  for (int i = 0; i < volumes.count(); i++) {
    TeskVolume* v = volumeOf(volumes[i]);
    if (!v || findVolume(list->volumes, v) >= 0) continue;
    list->volumes.append(v);
    addedVolumes.append(v);
  }
}

void SettingsEnvironment::setupFrameData(TeskFrameData& fdata) {
  fdata.environmentColor = bgColor;
  fdata.giColor = isGiven("gi_color") ? giColor : bgColor;
  fdata.reflectionColor = isGiven("reflect_color") ? reflectColor : bgColor;
  fdata.refractionColor = isGiven("refract_color") ? refractColor : fdata.reflectionColor;
  fdata.globalLightLevel = globalLightLevel;
}

void SettingsEnvironment::renderBegin(TeskRenderer* renderer) {
  evaluateParams();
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
    sdata.removeInterface(environmentGeometry);
    delete environmentGeometry;
    environmentGeometry = nullptr;
  }
  if (auto* bg = static_cast<BackgroundMapRecord*>(sdata.getInterface(EXT_SDATA_BGMAP))) {
    bg->environment.texture = nullptr;
    bg->gi.texture = nullptr;
    bg->reflection.texture = nullptr;
    bg->refraction.texture = nullptr;
  }
  if (auto* list = static_cast<VolumeListRecord*>(sdata.getInterface(EXT_SDATA_VOLUMES))) {
    for (int i = 0; i < addedVolumes.count(); i++) {
      int k = findVolume(list->volumes, addedVolumes[i]);
      if (k >= 0) list->volumes.removeSwapLast(k);
    }
  }
  addedVolumes.setCount(0);
}

}  // namespace TUtils

#include "raycast/settings/SettingsColorMapping.h"

#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsColorMapping::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("type", 0, -1, nullptr,
                 "enum=(0: Linear; 1: Exponential; 2: HSV exponential; 3: Intensity exponential; 4: Gamma "
                 "correction; 5: Intensity gamma; 6: Reinhard)");
  pd.addParamBool("affect_background", true, -1, nullptr);
  pd.addParamFloat("dark_mult", 1.0f, -1, nullptr);
  pd.addParamFloat("bright_mult", 1.0f, -1, nullptr);
  pd.addParamFloat("gamma", 1.0f, -1, nullptr);
  pd.addParamBool("subpixel_mapping", false, -1, nullptr);
  pd.addParamBool("clamp_output", false, -1, nullptr);
  pd.addParamFloat("clamp_level", 1.0f, -1, "The level at which colors will be clamped if clamping is on");
  pd.addParamBool("adaptation_only", false, -1, nullptr);
  pd.addParamBool("linearWorkflow", false, -1, "true to enforce linear workflow");
  pd.addParamColor("exposure", Color(1, 1, 1), -1, "Additional image exposure");
}

SettingsColorMapping::SettingsColorMapping(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("type", &type);
  paramList->setParamCache("subpixel_mapping", &subpixelMapping);
  paramList->setParamCache("clamp_output", &clampOutput);
  paramList->setParamCache("adaptation_only", &adaptationOnly);
  paramList->setParamCache("affect_background", &affectBackground);
  paramList->setParamCache("dark_mult", &darkMult);
  paramList->setParamCache("bright_mult", &brightMult);
  paramList->setParamCache("clamp_level", &clampLevel);
  paramList->setParamCache("gamma", &gamma);
  paramList->setParamCache("linearWorkflow", &linearWorkflow);
  paramList->setParamCache("exposure", &exposure);
}

void SettingsColorMapping::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  ColorMappingFields& c = sdata.colorMapping;
  c.type = type;
  c.affectBackground = affectBackground;
  c.clampOutput = clampOutput;
  c.subpixelMapping = subpixelMapping;
  c.gamma = gamma;
  c.adaptationOnly = adaptationOnly;
  c.clampLevel = clampLevel;
  c.linearWorkflow = linearWorkflow;
}

void SettingsColorMapping::setupFrameData(TeskFrameData& fdata) {
  evaluateParams();
  fdata.darkMult = darkMult;
  fdata.brightMult = brightMult;
  if (auto* record = static_cast<ExposureRecord*>(fdata.getInterface(EXT_FDATA_EXPOSURE))) record->exposure = exposure;
}

}  // namespace TUtils

/*
 * Sends colour mapping to the renderer in two stages. Sequence set-up copies the whole
 * colorMapping record, and frame set-up writes the multipliers and the exposure. Both stages
 * evaluate the parameters first, so neither relies on values left by the other.
 */
#include "raycast/settings/SettingsColorMapping.h"

#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsColorMapping::declareParams(ParamBlock<SettingsColorMapping> p) {
  using S = SettingsColorMapping;
  using F = ColorMappingFields;
  auto f = p.record(&S::colorMapping);
  f.Int("type", 0)
      .hint("enum=(0: Linear; 1: Exponential; 2: HSV exponential; 3: Intensity exponential; 4: Gamma correction; 5: "
            "Intensity gamma; 6: Reinhard)").bind(&F::type);
  f.Bool("affect_background", true).bind(&F::affectBackground);
  p.Float("dark_mult", 1.0f).bind(&S::darkMult);
  p.Float("bright_mult", 1.0f).bind(&S::brightMult);
  f.Float("gamma", 1.0f).bind(&F::gamma);
  f.Bool("subpixel_mapping", false).bind(&F::subpixelMapping);
  f.Bool("clamp_output", false).bind(&F::clampOutput);
  f.Float("clamp_level", 1.0f, "The level at which colors will be clamped if clamping is on").bind(&F::clampLevel);
  f.Bool("adaptation_only", false).bind(&F::adaptationOnly);
  f.Bool("linearWorkflow", false, "true to enforce linear workflow").bind(&F::linearWorkflow);
  p.Color("exposure", Color(1, 1, 1), "Additional image exposure").bind(&S::exposure);
}

void SettingsColorMapping::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  // The record is written to the sequence data only here, so evaluating again at frame set-up does
  // not change the copy made for the sequence.
  sdata.colorMapping = colorMapping;
}

void SettingsColorMapping::setupFrameData(TeskFrameData& fdata) {
  evaluateParams();
  fdata.darkMult = darkMult;
  fdata.brightMult = brightMult;
  // The exposure is optional: when the frame data offers no such interface, it is dropped without
  // a warning.
  if (auto* record = static_cast<ExposureRecord*>(fdata.getInterface(EXT_FDATA_EXPOSURE))) record->exposure = exposure;
}

}  // namespace TUtils

/*
 * Splits depth of field between two targets: the dof record goes whole into the sequence data,
 * while focal distance, aperture and rotation go into the frame data.
 */
#include "raycast/settings/SettingsCameraDof.h"

#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsCameraDof::declareParams(ParamBlock<SettingsCameraDof> p) {
  using S = SettingsCameraDof;
  using F = CameraDofFields;
  auto f = p.record(&S::dof);
  f.Bool("on", false).bind(&F::on);
  p.Float("aperture", 5.0f).bind(&S::aperture);
  f.Float("center_bias", 0.0f).bind(&F::centerBias);
  p.Float("focal_dist", 200.0f).bind(&S::focalDist);
  f.Bool("sides_on", false).bind(&F::sidesOn);
  f.Int("sides_num", 5).bind(&F::numSides);
  p.Float("rotation", 0.0f).bind(&S::rotation);
  f.Float("anisotropy", 0.0f).bind(&F::anisotropy);
  f.Int("subdivs", 8).bind(&F::subdivs);
}

void SettingsCameraDof::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  sdata.dof = dof;
}

// Does not evaluate again, so setupSequenceData() must have run first; the frame gets the values
// from the last evaluation.
void SettingsCameraDof::setupFrameData(TeskFrameData& fdata) {
  fdata.focalDist = focalDist;
  fdata.aperture = aperture;
  fdata.rotation = rotation;
}

}  // namespace TUtils

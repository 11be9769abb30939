/*
 * Answers each hit with the list entry of the hair strand it lies on. frameBegin loads the list
 * for the frame's time, and look-ups then only index it, so it has to run before them. The colour
 * and the scalar sampler take the same path with different element types.
 */
#include "textures/xsistyle/TexHairRootSampler.h"

#include "platform/core/TeskRenderer.h"
#include "textures/xsistyle/xsiHairHit.h"

namespace TUtils {

namespace {

// Without a renderer the lists are read at time 0.
double frameTime(TeskRenderer* renderer) { return renderer ? renderer->getFrameData().t : 0.0; }

// Whether strand s names an entry of a list of n.
bool holds(int s, int n) { return s >= 0 && s < n; }

}  // namespace

void TexHairRootSampler::declareParams(ParamBlock<TexHairRootSampler> p) {
  p.Color("root_values", Color(0, 0, 0), "The colors at the root of each hair strand.")
      .list()
      .bind(&TexHairRootSampler::rootValues);
}

void TexHairRootSampler::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  readGivenValues(*this);
  SharedArray<Color>::readParam(values, rootValues, frameTime(renderer));
}

AColor TexHairRootSampler::getTexColor(TeskContext& rc) {
  const int s = hitStrandIndex(rc);
  // One test covers hits off hair and strands past the end: a list of 3 answers only for 0 to 2.
  if (!holds(s, values.size())) return AColor(0, 0, 0, 1);
  return AColor(values[s], 1);
}

void TexScalarHairRootSampler::declareParams(ParamBlock<TexScalarHairRootSampler> p) {
  p.Float("root_values", 0.0f, "The scalars at the root of each hair strand.")
      .list()
      .bind(&TexScalarHairRootSampler::rootValues);
}

void TexScalarHairRootSampler::frameBegin(TeskRenderer* renderer) {
  TeskTextureFloat::frameBegin(renderer);
  readGivenValues(*this);
  SharedArray<float>::readParam(values, rootValues, frameTime(renderer));
}

float TexScalarHairRootSampler::getTexFloat(TeskContext& rc) {
  const int s = hitStrandIndex(rc);
  return holds(s, values.size()) ? values[s] : 0.0f;
}

}  // namespace TUtils

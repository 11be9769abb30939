// TexSurfIncidence: a float texture of how the surface is turned: a
// component of the shading normal N, the cosine -(N.D) with the ray
// direction D, or a cosine with the normalised `custom_vector` V, chosen by
// `inc_mode` once per frame (0..5: N.x, -N.x, N.y, -N.y, N.z, -N.z; 6:
// -(N.D); 7: N.V; 8, 9: -(V.N); 10, 11: V.D; any other: -N.x). The value,
// moved from [-1, 1] into [0, 1] when `range` is set and clamped to [0, 1]
// (a NaN, as a zero custom vector gives, is 0), is shaped by Schlick's bias
// and gain curves and, with `invert`, turned into 1 - m without a clamp.
// Bounds -1 and 1; no bump.
//
// `bias` and `gain` are clamped into [0.001, 0.999] (said once per frame,
// naming the plug-in, when either is outside): their curves divide by zero
// at the ends, and the defaults of 100 would put a seam through the
// default texture; 0.5 leaves the value as it is.
//
// Owns nothing. Threads: the value runs on every render thread at once and
// only reads what frameBegin set.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexSurfIncidence : public TeskTextureFloat {
public:
  static constexpr float minShape = 0.001f, maxShape = 0.999f;

  explicit TexSurfIncidence(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexSurfIncidence> p);

  void frameBegin(TeskRenderer* renderer) override;
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override {
    lo = -1;
    hi = 1;
  }

  // The shaping of a clamped incidence f by bias b and gain g (Schlick's
  // curves), before the invert.
  static float shape(float f, float b, float g);

  int incMode = 0;
  float bias = 100, gain = 100;
  Vector customVector;
  int invert = 0, range = 0;

private:
  typedef double (TexSurfIncidence::*Incidence)(const TeskContext&) const;
  double normalX(const TeskContext& rc) const;
  double negNormalX(const TeskContext& rc) const;
  double normalY(const TeskContext& rc) const;
  double negNormalY(const TeskContext& rc) const;
  double normalZ(const TeskContext& rc) const;
  double negNormalZ(const TeskContext& rc) const;
  double facing(const TeskContext& rc) const;
  double normalDotVector(const TeskContext& rc) const;
  double negVectorDotNormal(const TeskContext& rc) const;
  double vectorDotRay(const TeskContext& rc) const;

  Incidence incidence = nullptr;  // chosen at frameBegin
  float frameBias = 0.5f, frameGain = 0.5f;
};

}  // namespace TUtils

// Glossy reflection with a half-vector lobe about the shading normal, in an
// (optionally anisotropic) lobe frame: BlinnBSDF and WardBSDF share every
// operation but the four lobe operations. Highlights for light samples,
// traced glossy (or, with a negative sampling parameter, mirror) reflections,
// an exit colour at the depth limit, a fade to the environment at a distance
// limit, and shading through a glossy interpolation map. Used through
// PoolElement; the creator fills the fields:
//   filterColor        the reflection colour
//   transmissionColor  what passes to the layers below
//   exitColor          returned at or past the maximum depth
//   hilightParam       lobe parameter of eval (Blinn exponent, Ward c; negative: no highlight)
//   samplingParam      lobe parameter of traced rays (negative: mirror)
//   subdivs            the sample count the core uses
//   lightThreshold     light directions below this cosine to the normal fade out
//   cutoff             children are not made for a path contribution at or below it
//   giFlagsMode        0, 1 or 2: whether children are GI rays (glossyChildFlags)
//   normal, gnormal    shading and geometric normal (negated for a back-side hit)
//   frameU/V/W         the lobe frame (computeAnisotropyFrame), worldToLobe its
//                      inverse; set both with setLobeFrame
//   noReflection       non-zero: no highlight, no child
//   backSide, sideSelect  see bsdfAnswersSide
//   maxDepth           ray depth at which the exit colour is used
//   traceOn            1: reflections are traced
//   alphaMode          0: alpha follows the transmission; 2: the child inherits bit 0 of the ray flags
//   anisotropy, rotation, uvwgen, anisotropyAxis  the creator's frame inputs
//   streamId           the sample stream handed to the core
//   elevationLimit     set by getNewContext
//   reflectBelow       non-zero: sampled directions below the surface are mirrored up
//   distanceLimit, maxDistance, falloff  reflection rays end near maxDistance
//   lastChild          the last child made (null from the creator)
//   glossyMap          the glossy interpolation map, or null
//
// Lobe values and probabilities are in units where uniform hemisphere
// sampling has probability 1.
#pragma once
#include "framework/base/Matrix.h"
#include "shading/brdflib/GlossyReflectionBSDF.h"

namespace TUtils {

class UVWGenInterface;

class GlossyBSDF : public GlossyReflectionBSDF {
public:
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  void traceForward(TeskContext& rc, int doDiffuse) override;
  int getSubdivs(const TeskContext& rc) override;
  Color filterTracedColor(const TeskContext& rc, const Color& traced) override;
  Color getAlphaContribution(const TeskContext& rc, const Color& c) override;
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) override;
  float setupContext(const TeskContext& parent, TeskContext& child, float u, int pass) override;

  // A reflected direction of the view direction D for the numbers u, v
  // (sampling parameter); `prob` receives its probability (the density of
  // the directions drawn), `weight` the lobe over it (left at its value by
  // Blinn, whose lobe is that density).
  virtual Vector sampleDirection(float u, float v, const Vector& D, float& prob, float& weight) = 0;
  // The highlight's lobe value of light direction L (highlight parameter).
  virtual float evalLobe(const Vector& L, const Vector& D) = 0;
  // The probability of sampleDirection answering `dir` (sampling parameter).
  virtual float lobeProbability(const Vector& dir, const Vector& D) = 0;
  virtual float glossinessToExponent(float g) = 0;

  // Stores the lobe frame and its inverse; a singular frame falls back to the
  // isotropic frame about w.
  void setLobeFrame(const Vector& u, const Vector& v, const Vector& w);

  float hilightParam = 0;
  float samplingParam = 0;
  Matrix worldToLobe;
  int traceOn = 0;
  int alphaMode = 0;
  float anisotropy = 0;
  float rotation = 0;
  UVWGenInterface* uvwgen = nullptr;
  Vector anisotropyAxis;
  int reflectBelow = 0;

protected:
  ~GlossyBSDF() = default;
  // The change of solid angle from the lobe's own coordinates to world
  // directions at the half vector H (1 for an unstretched frame): lobe
  // densities are multiplied by it so that they stay densities of the
  // directions that a stretched frame actually samples.
  float stretchFactor(const Vector& H) const;
  Vector toLobe(const Vector& H) const { return worldToLobe * H; }
  // The probability value (2 pi times the density per solid angle) of the
  // reflected direction L of the view direction D when the lobe frame's
  // half vector has tan^2 exponential with mean c (Beckmann sampling, as
  // Ward and Cook-Torrance draw it): exp(-tan^2 / c) / (2 c cos^3 |D.h|),
  // carried through the frame's stretch. 0 where the half vector lies
  // below the lobe's horizon.
  float beckmannProbability(const Vector& L, const Vector& D, float c) const;
  // The same for a drawn half vector: `hs` the frame's unnormalised half
  // vector, cosT its lobe-frame cosine, h = hs normalised, e = exp(-tan^2 / c).
  float beckmannProbability(const Vector& hs, const Vector& h, const Vector& D, float cosT, float e, float c) const;
};

// Blinn lobe: cos^n of the half vector's angle to the lobe axis.
class BlinnBSDF : public GlossyBSDF {
public:
  Vector sampleDirection(float u, float v, const Vector& D, float& prob, float& weight) override;
  float evalLobe(const Vector& L, const Vector& D) override;
  float lobeProbability(const Vector& dir, const Vector& D) override;
  // As PhongBSDF::glossinessToExponent.
  float glossinessToExponent(float g) override;

private:
  float lobeValue(const Vector& L, const Vector& D, float n) const;
};

// Ward lobe: exp(-tan^2 / c) of the half vector's angle to the lobe axis,
// over 2 c max(N.wo, N.L). Its directions are drawn through Beckmann half
// vectors, whose density (beckmannProbability) is what it reports; the
// sample's weight is the lobe over that density.
class WardBSDF : public GlossyBSDF {
public:
  Vector sampleDirection(float u, float v, const Vector& D, float& prob, float& weight) override;
  float evalLobe(const Vector& L, const Vector& D) override;
  float lobeProbability(const Vector& dir, const Vector& D) override;
  // c = (1 - g)^2.
  float glossinessToExponent(float g) override;
};

}  // namespace TUtils

// The standard material's six lobe samplers: one adaptive-sampler integrator
// per lobe (diffuse, Phong, Blinn, Ward and TheTesk reflection, Phong
// refraction). One sample draws a direction from u (the core's number) and
// the child's sampler value of dimension 1, aims the child (direction,
// differentials, distances, sample probability), traces it and adds its
// colour and alpha to the sums; the answer is the colour times the filter.
// The BSDF fills the fields per hit (setupReflectionSampler and the traced
// refraction) and reads the sums after the run.
//
// Directions that would leave below the surface: with the reflect-below
// switch (option_fix_dark_edges) they are mirrored above the geometric
// normal and get the density of the mirrored direction; otherwise, with a
// bend width e they are bent into the band [0, e] above the shading and then
// the geometric normal (bendIntoBand), and without one they are refused.
//
// Probabilities are relative to the uniform hemisphere (a cosine direction
// has 2 cos); 1e18 marks a direction of a mirror. One sampler is used by one
// thread at a time.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskShading.h"

namespace TUtils {

class TeskContext;

// The sums every sampler keeps: traced colours, the filter its answers are
// multiplied by, the children's alpha colours.
struct LobeSums {
  Color colorSum, filter, alphaSum;
  void clearSums() { colorSum = alphaSum = Color(0.0f); }
  // What every sampler's scaleResult does.
  void scaleSums(float x) {
    colorSum *= x;
    alphaSum *= x;
  }
};

// The child's direction differentials: the parent's reflected about the
// half vector of D and R (left unnormalised when the two nearly cancel).
void reflectDifferentials(const TeskContext& parent, TeskContext& child, const Vector& D, const Vector& R);

// Bends R against the unit normal n when it lies below the band of width e
// on the side s (s = -1: the side the normal faces): the cosines below the
// band map linearly into [0, e].
Vector bendIntoBand(const Vector& R, const Vector& n, float s, float e);

// The distance fade of a reflection child of maximum distance maxDistance
// whose hit lies in the last `falloff` share of it: the child's result
// becomes the environment (children that see it) or black, and with a zone
// longer than 1e-6 the traced colour blends into it and the alpha fades.
// Answers the traced colour; `alpha` is the child's alpha colour.
Color fadeWithDistance(TeskContext& child, float maxDistance, float falloff, const Color& traced, Color& alpha);

class DiffuseReflectionSampler : public AdaptiveColorSampler, public LobeSums {
public:
  Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) override;
  void scaleResult(float x) override { scaleSums(x); }

  Color color;             // the lobe colour (times a sub-BRDF's traced colours)
  Vector frameU, frameV, frameW;  // w the shading normal
  Vector viewDir;          // the parent's ray direction
  Vector geomNormal;
  BRDFSampler* subBRDF = nullptr;  // aims the child instead when set
};

class PhongReflectionSampler : public AdaptiveColorSampler, public LobeSums {
public:
  Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) override;
  void scaleResult(float x) override { scaleSums(x); }
  // The direction and its probability for u and v, after the below-surface
  // rules; false for a refused one.
  bool drawDirection(float u, float v, Vector& R, float& prob) const;

  Color color;
  float exponent = 1;
  Vector frameU, frameV, frameW;  // w the mirror direction (u, v through the anisotropy stretch)
  const Matrix* matrix = nullptr; // world to the unstretched lobe space (the stretch's inverse)
  Vector normal1, normal2, axis;  // shading normal, geometric normal, mirror direction
  float side = -1, elevation = 0;
  float maxDistance = 1e18f, falloff = 0;
  int distanceLimit = 0, reflectBelow = 1;
};

class PhongRefractionSampler : public AdaptiveColorSampler, public LobeSums {
public:
  Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) override;
  void scaleResult(float x) override { scaleSums(x); }
  // The direction for u and v and its probability; false when it leaves on
  // the outgoing side of the surface normal.
  bool drawDirection(float u, float v, float parentProbability, Vector& R, float& prob) const;

  Color color;  // the refraction share, the colour its children are spawned with
  float exponent = 1;
  float ownProbability = 1;       // zero: children keep the parent's probability
  Vector frameU, frameV, frameW;  // w the refraction direction
  Vector surfaceNormal;           // geometric normal on the side the refraction leaves from, negated
};

// The Blinn and Ward samplers: a half vector drawn in the lobe frame
// reflects the view direction.
class HalfVectorReflectionSampler : public AdaptiveColorSampler, public LobeSums {
public:
  Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) override;
  void scaleResult(float x) override { scaleSums(x); }
  virtual bool drawDirection(float u, float v, const Vector& D, Vector& R, float& prob) const = 0;
  // The traced sample's weight for R: the lobe's value there (the density
  // its highlight is written with, the energy light samples see) over the
  // density with which the draw really lands on R, the mirrored share
  // included. 1 where the two are one density (Blinn above the surface
  // without mirroring); bent directions keep 1.
  float lobeWeight(const Vector& R, const Vector& D) const;

  Color color;
  const Matrix* frame = nullptr;  // columns u, v, w of the lobe
  const Matrix* worldToLobe = nullptr;
  Vector normal1, normal2;  // shading, geometric
  float side = -1, elevation = 0;
  int distanceLimit = 0;
  float maxDistance = 1e18f, falloff = 0;
  int reflectBelow = 1;

protected:
  ~HalfVectorReflectionSampler() = default;
  // The lobe's written density of R (its highlight's value twice).
  virtual float lobeValue(const Vector& R, const Vector& D) const = 0;
  // The density with which the half-vector draw, before any below-surface
  // rule, produces R (0 for none). Both h and -h reflect D into R: the
  // drawn one is the one of the upper lobe, whichever side of the view it
  // faces.
  virtual float drawDensity(const Vector& R, const Vector& D) const = 0;
  // The rules for a drawn R below the surface; false: refused.
  bool belowSurfaceRules(Vector& R, float& prob, float mirroredProbability(const HalfVectorReflectionSampler&,
                                                                          const Vector& R, const Vector& D),
                         const Vector& D) const;
};

class BlinnReflectionSampler final : public HalfVectorReflectionSampler {
public:
  bool drawDirection(float u, float v, const Vector& D, Vector& R, float& prob) const override;
  float exponent = 1;

private:
  float lobeValue(const Vector& R, const Vector& D) const override;
  float drawDensity(const Vector& R, const Vector& D) const override;
};

class WardReflectionSampler final : public HalfVectorReflectionSampler {
public:
  bool drawDirection(float u, float v, const Vector& D, Vector& R, float& prob) const override;
  float c = 1;  // the Ward parameter

private:
  float lobeValue(const Vector& R, const Vector& D) const override;
  float drawDensity(const Vector& R, const Vector& D) const override;
};

class TheTeskReflectionSampler : public AdaptiveColorSampler, public LobeSums {
public:
  Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) override;
  void scaleResult(float x) override { scaleSums(x); }
  // The direction for u and v (bent, unit) and the map's density.
  Vector drawDirection(float u, float v, const Vector& D, float& prob) const;

  Color color;
  float glossiness = 0;
  const Matrix* frame = nullptr;
  const Matrix* frameInverse = nullptr;
  float side = -1, elevation = 0;
  Vector normal2, normal1;  // geometric, shading
};

// The probability the Blinn and Ward samplers give a direction R mirrored up
// from below the surface (the lobe's density of R itself).
float blinnMirroredProbability(const Vector& R, const Vector& D, float n, const Matrix& worldToLobe);
float wardMirroredProbability(const Vector& R, const Vector& D, float c, const Vector& Ns, const Matrix& worldToLobe);

}  // namespace TUtils

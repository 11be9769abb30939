/*
 * Scales a projector light's colour by distance and spreads its shadow origin over a box or
 * sphere. attenuationColor multiplies the projector colour by distanceFactor and the beam value,
 * while shapePoint turns two sample numbers into a point, asking pickBoxFace for a face when the
 * shape is a box. frameBegin has to run first for boxes: the face weights start at zero, and with
 * zero weights shapePoint returns the centre.
 */
#include "lights/maxstyle/AttenLight.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"

#include <cmath>

namespace TUtils {

const BoxFace boxFaces[6] = {
    {Vector(-0.5f, -0.5f, -0.5f), Vector(1, 0, 0), Vector(0, 1, 0)},
    {Vector(-0.5f, -0.5f, 0.5f), Vector(1, 0, 0), Vector(0, 1, 0)},
    {Vector(-0.5f, -0.5f, -0.5f), Vector(1, 0, 0), Vector(0, 0, 1)},
    {Vector(-0.5f, 0.5f, -0.5f), Vector(1, 0, 0), Vector(0, 0, 1)},
    {Vector(-0.5f, -0.5f, -0.5f), Vector(0, 1, 0), Vector(0, 0, 1)},
    {Vector(0.5f, -0.5f, -0.5f), Vector(0, 1, 0), Vector(0, 0, 1)},
};

namespace {
// Closer than this the decay is not applied (it has no finite value at the light).
constexpr float decayMinDistance = 1e-6f;
constexpr int decayInverseSquare = 2;
}  // namespace

void AttenLight::registerAttenLightParams(ParamBlock<AttenLight> p) {
  using A = AttenLight;
  ProjectorLight::registerProjectorLightParams(p);
  p.Int("decay_type", 0, "Decay type (0 - no decay, 1 - linear, 2 - square)").bind(&A::decay_type);
  p.Float("decay_start", 1.0f).bind(&A::decay_start);
  p.Bool("near_attenuation", false, "true to use near attenuation").bind(&A::near_attenuation);
  p.Float("near_attenuation_start", 0.0f, "Near attenuation start").bind(&A::near_attenuation_start);
  p.Float("near_attenuation_end", 0.0f, "Near attenuation end").bind(&A::near_attenuation_end);
  p.Bool("far_attenuation", false, "true to use far attenuation").bind(&A::far_attenuation);
  p.Float("far_attenuation_start", 0.0f, "far attenuation start").bind(&A::far_attenuation_start);
  p.Float("far_attenuation_end", 0.0f, "far attenuation end").bind(&A::far_attenuation_end);
  p.Int("shadowShape", 0, "Shape for soft shadows (0 - box, 1 - sphere)").bind(&A::shadowShape);
  p.Float("shadowRadius1", 0.0f, "V-size for box shadows").bind(&A::shadowRadius1);
  p.Float("shadowRadius2", 0.0f, "W-size for box shadows").bind(&A::shadowRadius2);
}

void AttenLight::frameBegin(TeskRenderer* r) {
  ProjectorLight::frameBegin(r);
  if (shadowShape != 0) return;
  const Vector s(shadowRadius, shadowRadius1, shadowRadius2);
  float areas[6], total = 0;
  for (int i = 0; i < 6; i++) {
    // Each edge is a unit axis, so its dot product with s picks one size. Sizes 2, 3, 4 give areas
    // 6, 6, 8, 8, 12, 12; the absolute value keeps a negative size from making a negative weight.
    areas[i] = std::fabs(dotf(boxFaces[i].edge1, s) * dotf(boxFaces[i].edge2, s));
    total += areas[i];
  }
  float sum = 0;
  for (int i = 0; i < 6; i++) {
    sum += areas[i];
    faceWeights[i] = total > 0 ? areas[i] / total : 0;
    faceSums[i] = total > 0 ? sum / total : 0;
  }
  if (total > 0) faceSums[5] = 1;
}

float AttenLight::distanceFactor(float d) const {
  float f = 1;
  if (near_attenuation) {
    if (near_attenuation_start > d) return 0;
    // Here start <= d < end, so the range cannot be zero in the division. For a range of 2 to 6
    // and d = 3, t is 0.25 and the factor 0.15625.
    if (near_attenuation_end > d) f = smoothStep((d - near_attenuation_start) / (near_attenuation_end - near_attenuation_start));
  }
  if (far_attenuation) {
    if (d > far_attenuation_end) return 0;
    if (d > far_attenuation_start) f *= smoothStep((far_attenuation_end - d) / (far_attenuation_end - far_attenuation_start));
  }
  if (decay_type != 0 && d >= decayMinDistance) {
    const float q = decay_start / d;
    // Up to decay_start the light keeps its full strength rather than growing brighter. With
    // decay_start 2 and d = 8, q is 0.25: linear decay gives 0.25, square 0.0625.
    if (q < 1) {
      f *= q;
      if (decay_type == decayInverseSquare) f *= q;
    }
  }
  return f;
}

Color AttenLight::attenuationColor(TeskContext& rc, float d, float beam) const {
  const float f = distanceFactor(d) * beam;
  // Written as a negation so that a NaN factor also ends as black.
  if (!(f > 0)) return Color(0.0f);
  return projectorColor(rc) * f;
}

int AttenLight::pickBoxFace(float u, float& s) const {
  // Faces of no area are never picked: their weight would divide by zero.
  int last = -1;
  for (int i = 0; i < 6; i++) {
    if (!(faceWeights[i] > 0)) continue;
    last = i;
    if (u <= faceSums[i]) break;
  }
  // The part of u inside the chosen face is stretched to 0..1, counted back from the face's end:
  // weight 0.25, sum 0.5 and u = 0.4 give s = 0.4. The clamp absorbs rounding.
  if (last >= 0) s = std::fmin(1.0f, std::fmax(0.0f, (faceSums[last] - u) / faceWeights[last]));
  return last;
}

TracePoint AttenLight::shapePoint(const Matrix& rotation, const TracePoint& c, float u, float v) const {
  if (!softShadows) return c;
  Vector p;
  if (shadowShape == 0) {
    float s = 0;
    const int i = pickBoxFace(u, s);
    if (i < 0) return c;
    const BoxFace& F = boxFaces[i];
    const Vector local = F.origin + F.edge1 * s + F.edge2 * v;
    p = rotation * Vector(local.x * shadowRadius, local.y * shadowRadius1, local.z * shadowRadius2);
  } else {
    // Equal steps in z cover equal areas of a sphere, so uniform u and v give uniform points.
    const float z = 2 * u - 1, r = std::sqrt(std::fmax(0.0f, 1 - z * z)), phi = twoPi * v;
    p = Vector(r * std::cos(phi), r * std::sin(phi), z) * shadowRadius;
  }
  return TracePoint(c.x + p.x, c.y + p.y, c.z + p.z);
}

}  // namespace TUtils

#include "platform/renderer/EnvironmentLight.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TUtils {

namespace {

Color evalBlock(const BackgroundBlock& b, TeskContext& rc) {
  if (!b.texture) return b.color;
  return b.texture->getTexColor(rc).color * b.multiplier;
}

// A context that only says where a ray goes, for textures evaluated away
// from the ray being shaded.
class ProbeContext : public TeskContext {
public:
  ProbeContext(const TeskContext& from, const Vector& dir, float probability) {
    threadIndex = from.threadIndex;
    renderer = from.renderer;
    rayTime = from.rayTime;
    imageX = from.imageX;
    imageY = from.imageY;
    rayFlags = from.rayFlags;
    rayType = from.rayType;
    rayDepth = from.rayDepth + 1;
    rayOrigin = from.rayresult.hitPoint;
    rayDir = dir;
    sampleProbability = probability;
    options = from.options;
  }
};

}  // namespace

void EnvironmentLight::setMaps(const BackgroundMapRecord& maps) {
  background.texture = maps.environment.texture;
  background.multiplier = maps.environment.multiplier;
  gi.texture = maps.gi.texture;
  gi.multiplier = maps.gi.multiplier;
  reflection = maps.reflection;
  refraction = maps.refraction;
}

Color EnvironmentLight::seen(TeskContext& rc) const {
  if (rc.rayDepth == 0) return evalBlock(background, rc);
  if (rc.rayFlags & rayFlagGI) return evalBlock(gi, rc);
  if (rc.rayFlags & rayFlagRefraction) return evalBlock(refraction, rc);
  if (rc.rayFlags & rayFlagReflection) return evalBlock(reflection, rc);
  return evalBlock(gi, rc);
}

Vector EnvironmentLight::sampleDirection(double u1, double u2) const {
  const double z = 1 - 2 * u1;
  const double r = std::sqrt(std::max(0.0, 1 - z * z));
  const double phi = 2 * std::numbers::pi * u2;
  return Vector(float(r * std::cos(phi)), float(r * std::sin(phi)), float(z));
}

// The light colour of a sample is the radiance Le times 2 / probLight. Why:
// probLight p is in units where the uniform hemisphere is 1, so the sample's
// density per steradian is p / (2 pi). A Lambert surface of albedo a reflects
// (a / pi) Le cos(theta) per steradian of light; over the density that is
// 2 a Le cos(theta) / p. A diffuse BRDF's eval answers a * lightColor * 0.5 t
// with t = 2 cos(theta), i.e. a * lightColor * cos(theta), so lightColor =
// 2 Le / p makes it the unbiased estimate. With the power heuristic the eval
// keeps the share p^2 / (t^2 + p^2) and the BRDF's own cosine samples (density
// t in the same units) that reach the environment get the rest.
Color EnvironmentLight::lightColor(const TeskContext& rc, const Vector& dir) const {
  Color le = gi.color;
  if (gi.texture) {
    ProbeContext probe(rc, dir, 0.0f);
    probe.rayFlags |= rayFlagGI;
    le = gi.texture->getTexColor(probe).color * gi.multiplier;
  }
  return le * (2.0f / sampleProbability);
}

}  // namespace TUtils

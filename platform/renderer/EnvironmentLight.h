// The environment of SettingsEnvironment as the stand-in core sees it: what a
// ray that leaves the scene sees (camera rays the background, diffuse rays
// the GI map, reflected and refracted rays their maps; each map a texture
// along the ray times its multiplier, or its colour), and the GI map as a
// light that surfaces sample uniformly over the sphere of directions.
// Threads: read-only while rendering; textures are evaluated through probe
// contexts of the calling thread.
#pragma once
#include "framework/base/Vector.h"
#include "platform/core/TeskSequenceRecords.h"

namespace TUtils {

class TeskContext;

class EnvironmentLight {
public:
  EnvironmentLight() = default;
  EnvironmentLight(const Color& background, const Color& gi) {
    this->background.color = background;
    this->gi.color = gi;
    reflection.color = refraction.color = gi;
  }
  // Takes the maps' textures and multipliers (and the reflection and
  // refraction colours) of the sequence data's background-map record.
  void setMaps(const BackgroundMapRecord& maps);

  // What the context's ray sees when it leaves the scene, along its
  // direction, with its flags and sample probability.
  Color seen(TeskContext& rc) const;
  bool isDark() const { return !gi.texture && gi.color.r <= 0 && gi.color.g <= 0 && gi.color.b <= 0; }

  // Probability of a light sample's direction, in units where uniform
  // hemisphere sampling has probability 1: the sphere is twice as large.
  static constexpr float sampleProbability = 0.5f;

  // A direction towards the light for the numbers u1, u2 (0..1), uniform
  // over the sphere, and the light colour a BRDF's eval takes for it (the GI
  // map along the direction, seen by a ray of sample probability 0: a light
  // sample that nothing else competes with for what the map's own light
  // would cover, such as a sun disc).
  Vector sampleDirection(double u1, double u2) const;
  Color lightColor(const TeskContext& rc, const Vector& dir) const;

  BackgroundBlock background, gi, reflection, refraction;
};

}  // namespace TUtils

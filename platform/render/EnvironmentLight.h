// The environment of SettingsEnvironment as the stand-in core sees it: the
// background colour that camera rays see, the GI colour that secondary rays
// see, and the GI colour as a light that surfaces sample uniformly over the
// sphere of directions.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class EnvironmentLight {
public:
  EnvironmentLight() = default;
  EnvironmentLight(const Color& background, const Color& gi) : background(background), gi(gi) {}

  // What a ray of depth `rayDepth` sees when it leaves the scene.
  const Color& seen(int rayDepth) const { return rayDepth == 0 ? background : gi; }
  bool isDark() const { return gi.r <= 0 && gi.g <= 0 && gi.b <= 0; }

  // Probability of a light sample's direction, in units where uniform
  // hemisphere sampling has probability 1: the sphere is twice as large.
  static constexpr float sampleProbability = 0.5f;

  // A direction towards the light for the numbers u1, u2 (0..1), uniform
  // over the sphere, and the light colour a BRDF's eval takes for it.
  Vector sampleDirection(double u1, double u2) const;
  Color lightColor() const;

  Color background;
  Color gi;
};

}  // namespace TUtils

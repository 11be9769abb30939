// The beam analysis of a profile: 10000 fixed pseudo-random directions, so
// that a file always analyses to the same cone.
#include "lights/iesprofile/IESProfile.h"
#include "lights/iesprofile/ProfileRandom.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace TUtils {

namespace {

constexpr int beamDirectionCount = 10000;
constexpr float beamTwoPi = 6.2831855f;

struct DirectionSample {
  float x, y, z, intensity;
};

Vector uniformSphereDirection(float a, float b) {
  const float z = 2 * a - 1, r = std::sqrt(std::fmax(0.0f, 1 - z * z));
  return Vector(std::cos(beamTwoPi * b) * r, std::sin(beamTwoPi * b) * r, z);
}

void sortDirectionsByZ(std::vector<DirectionSample>& samples) {
  std::sort(samples.begin(), samples.end(), [](const DirectionSample& a, const DirectionSample& b) { return a.z < b.z; });
}

}  // namespace

float IESProfile::analyseBeam(float fraction, float& ratio, float& floor) const {
  std::vector<DirectionSample> samples(beamDirectionCount);
  ProfileRandom random;
  random.seed(42);
  float lowest = 1e18f;
  for (DirectionSample& s : samples) {
    const float a = random.next(), b = random.next();
    const Vector d = uniformSphereDirection(a, b);
    s = {d.x, d.y, d.z, getIntensity(d, iesSmooth, true)};
    if (s.intensity > 0 && s.intensity < lowest) lowest = s.intensity;
  }
  sortDirectionsByZ(samples);

  float largest = 0;
  double belowFloor = 0, reducedSum = 0;
  for (DirectionSample& s : samples) {
    const float reduced = std::fmax(0.0f, s.intensity - lowest);
    belowFloor += s.intensity - reduced;
    s.intensity = reduced;
    largest = std::fmax(largest, reduced);
    reducedSum += reduced;
  }
  // Nothing above the floor but rounding (a uniform or dark profile): no
  // cone to offer, so the light keeps the whole sphere and its energy as it is.
  if (!(largest > 1e-5f * lowest)) {
    ratio = 1;
    floor = 0;
    return beamTwoPi;
  }

  int k = beamDirectionCount - 1;
  while (k > 0 && !(samples[k].intensity > fraction * largest)) k--;
  double inCone = 0;
  for (int m = 0; m <= k; m++) inCone += samples[m].intensity;
  if (k == 0) k = 1;
  ratio = inCone > 0 ? float((reducedSum + belowFloor) / inCone) : 1.0f;
  floor = lowest;
  return 2 * std::acos(std::fmax(-1.0f, std::fmin(1.0f, -samples[k - 1].z)));
}

}  // namespace TUtils

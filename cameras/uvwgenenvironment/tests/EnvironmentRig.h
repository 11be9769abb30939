// What the environment generator's tests share: the built library, a rig
// that makes UVWGenEnvironment objects with a recording log, the warnings
// of that log, and the mappings worked out in double precision from their
// closed forms (the test's own, not the library's code).
#pragma once
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskSequenceData.h"
#include "textures/framework/tests/TextureRig.h"

#include <cmath>
#include <string>
#include <vector>

namespace envtest {

using namespace textest;

inline LoadedLibrary& environmentLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_UVWGenEnvironment.so");
  return lib;
}

struct EnvRig : TextureRig {
  EnvRig() {
    renderer.getSequenceData().progress = &log;
    rc.renderer = &renderer;
  }
  ~EnvRig() {
    if (begun) end();
    renderer.getSequenceData().progress = nullptr;
  }
  // A new UVWGenEnvironment; `last` is its plug-in.
  UVWGenInterface* make(const Params& params = {}) {
    Texture& t = TextureRig::make(environmentLibrary(), "UVWGenEnvironment", params);
    if (!t.plugin) return nullptr;
    last = &t;
    return uvwGenOf(t.plugin);
  }
  Vector along(UVWGenInterface* gen, const Vector& dir, bool& valid) {
    TeskContext& c = next();
    c.rayDir = dir;
    valid = true;
    return gen->getUVW(c, &valid);
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> w;
    for (const RecordingProgress::Entry& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) w.push_back(e.text);
    return w;
  }
  RecordingProgress log;
  Texture* last = nullptr;
};

// (u, v) of a unit direction by the closed forms, v = 1 - t; the cubic's
// faces by their own rule (x, then y, z only when strictly larger).
inline void closedForm(const std::string& mapping, double x, double y, double z, double& u, double& v) {
  const double pi = 3.14159265358979323846;
  const double len = std::sqrt(x * x + y * y + z * z);
  if (len > 1e-12) x /= len, y /= len, z /= len;
  const bool pole = x * x + y * y < 1e-12;
  const auto clampedAcos = [](double c) { return std::acos(std::fmax(-1.0, std::fmin(1.0, c))); };
  const double theta = pole ? (z > 0 ? 0 : pi) : clampedAcos(z);
  double t = 0;
  u = 0;
  if (mapping == "angular") {
    const double r = std::sqrt(x * x + z * z);
    if (r < 1e-6) {
      u = t = 0.5;
    } else {
      const double s = clampedAcos(y) / (2 * pi) / r;
      u = 0.5 + x * s;
      t = 0.5 - z * s;
    }
  } else if (mapping == "spherical") {
    double a = std::atan2(y, x) / pi * 0.5;
    if (a < 0) a += 1;
    u = pole ? 1 : 1 - a;
    t = theta / pi;
  } else if (mapping == "mirror_ball") {
    const double l = std::sqrt(x * x + (y + 1) * (y + 1) + z * z);
    u = 0.5 - x / l / 2;
    t = 0.5 - z / l / 2;
  } else if (mapping == "max_spherical") {
    u = pole ? 0.5 : 0.5 + 0.5 * std::atan2(x, -y) / pi;
    t = theta / pi;
  } else if (mapping == "spherical_tesk") {
    u = pole ? 0.5 : 0.5 + 0.5 * std::atan2(y, x) / pi;
    t = theta / pi;
  } else if (mapping == "max_cylindrical") {
    u = pole ? 0.5 : 0.5 + 0.5 * std::atan2(x, -y) / pi;
    if (theta < pi / 4)
      t = std::tan(theta) / 4;
    else if (theta < pi / 2)
      t = 0.5 - std::tan(pi / 2 - theta) / 4;
    else if (theta < 3 * pi / 4)
      t = 0.5 + std::tan(theta - pi / 2) / 4;
    else
      t = 1 - std::tan(pi - theta) / 4;
  } else if (mapping == "max_shrink_wrap") {
    const double phi = pole ? 0 : std::atan2(x, -y) / pi;
    const double alpha = (phi + 1) * pi, r = theta / pi * 0.5;
    u = 0.5 - r * std::cos(alpha);
    t = 0.5 + r * std::sin(alpha);
  } else if (mapping == "cubic") {
    const double d[3] = {x, y, z};
    int axis = std::fabs(x) < std::fabs(y) ? 1 : 0;
    if (std::fabs(z) > std::fabs(d[axis])) axis = 2;
    const bool minus = d[axis] < 0;
    // P, Q, L and the offsets of +x, -x, +y, -y, +z, -z.
    const double faces[6][5] = {{-y, -z, x, 2.0 / 3, 0.25}, {y, -z, -x, 0, 0.25},  {x, -z, y, 1.0 / 3, 0.25},
                                {x, z, -y, 1.0 / 3, 0.75},  {x, y, z, 1.0 / 3, 0}, {x, -y, -z, 1.0 / 3, 0.5}};
    const double* f = faces[axis * 2 + (minus ? 1 : 0)];
    u = std::fmax(0.0, 0.5 + 0.5 * f[0] / f[2]) / 3 + f[3];
    t = std::fmax(0.0, 0.5 + 0.5 * f[1] / f[2]) / 4 + f[4];
  }
  v = 1 - t;
}

inline const char* const allMappings[] = {"angular",        "cubic",           "spherical",
                                          "mirror_ball",    "max_spherical",   "spherical_tesk",
                                          "max_cylindrical", "max_shrink_wrap"};

}  // namespace envtest

// What the tests of the noise-driven maps share: texprobe over several
// points of one scene, and the shared noise and generator of the framework
// as the reference (the same tables the library draws its noise from).
#pragma once
#include "framework/base/Vector.h"
#include "platform/testing/RenderTestSupport.h"
#include "textures/framework/PerlinNoise.h"
#include "textures/framework/TexRandom.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace textest {

using TUtils::Vector;

// The numbers texprobe prints for `target` of a scene of `plugins`, one
// row per point; `options` go before the scene (-dp, -threads, -bump).
inline std::vector<std::vector<double>> probeAt(const std::string& plugins, const std::string& target,
                                                const std::vector<Vector>& points, const std::string& options = "",
                                                const std::string& render = "") {
  TUtils::TempFolder dir;
  const std::string scene = dir.write("scene.json", "{\"render\": {\"width\": 4, \"height\": 4" + render +
                                                        "}, \"plugins\": [" + plugins + "]}");
  std::ostringstream lines;
  lines.precision(9);
  for (const Vector& p : points) lines << p.x << ' ' << p.y << ' ' << p.z << '\n';
  const std::string in = dir.write("in.txt", lines.str());
  std::string out;
  const TUtils::RunResult r = TUtils::runProgram(std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" +
                                                     TESK_PLUGIN_DIR + "\" " + options + " " + scene + " " + target +
                                                     " <" + in,
                                                 &out);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  std::vector<std::vector<double>> rows;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    rows.emplace_back();
    for (double x; words >> x;) rows.back().push_back(x);
  }
  EXPECT_EQ(rows.size(), points.size()) << out;
  return rows;
}

// The framework's noise with frequency f, as a float.
struct ReferenceNoise {
  TUtils::PerlinNoise perlin;
  TUtils::NoiseParams params{1};
  float operator()(const Vector& p, float frequency = 1.0f) {
    params.frequency = frequency;
    return float(perlin.noise(params, p.x, p.y, p.z));
  }
};

// Points away from the lattice, spread over a few cells.
inline std::vector<Vector> somePoints() {
  return {Vector(0.37f, 1.21f, 2.73f), Vector(-3.61f, 0.43f, 5.17f), Vector(12.3f, -7.77f, 0.19f),
          Vector(0.5f, 0.5f, 0.25f), Vector(101.9f, 33.3f, -44.4f)};
}

}  // namespace textest

// bench_sss: the SSS2 sample tree (IlluminationMap) over 10^3, 10^4 and 10^5
// samples on a sphere of radius 3 with skin-like mean free paths: its
// look-up per shading point at the default accuracy beside the dipole sum
// over every sample at the same points (the sum the tree stands for, in
// double as the tests take it: DipoleSum.h), and
// its build per sample beside one dipole term (the unit of that sum); best
// of five each, as ratios of the times. The look-ups' error against the sum
// is printed beside them.
//
// Then the SSS2 BSDF through tesk-render (the test material TestFastSSS2Mtl
// on a lit sphere, 160 x 160, 4 samples): the cost per camera-ray shading
// point of its multiple scattering over a pre-pass tree of about 10^4
// samples (the pre-pass included), and of its ray-traced single scattering
// at 8 subdivisions, each beside the standard material's diffuse shading of
// the same points, as ratios; the render without the sphere in view is
// taken off every time.
#include "platform/core/IrradianceMapFile.h"
#include "platform/testing/BenchProcess.h"
#include "platform/testing/BenchTiming.h"
#include "platform/testing/SphereMesh.h"
#include "shading/sss/IlluminationMap.h"
#include "shading/sss/tests/DipoleSum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

volatile float sink;

constexpr float sphereRadius = 3;
constexpr int shadingPoints = 200;

// The render of the BSDF part: its size and samples, and the share of its
// camera samples that hit the sphere (radius 1 at distance 4, fov 34).
constexpr int renderSize = 160, renderSamples = 4;
constexpr double sphereCover = 0.56;

// The lit sphere with `material` (a plug-in entry named "m") at `path`;
// `inView` false turns the camera away from it.
std::string sphereScene(const std::string& path, const std::string& material, bool inView) {
  const std::string n = std::to_string(renderSize);
  std::ofstream(path) << R"({"render": {"width": )" + n + R"(, "height": )" + n + R"(, "samples": )" +
                             std::to_string(renderSamples) + R"(, "seed": 1, "output": ")" + path + R"(.exr",
      "camera": {"position": [0, 0, 4], "target": [0, 0, )" + (inView ? "0" : "8") + R"(], "up": [0, 1, 0], "fov": 34}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
      )" + sphereMeshPlugin("ball", 64, 32) + ",\n      " + material + R"(,
      {"type": "Node", "name": "sphere", "params": {"geometry": "@ball", "material": "@m"}},
      {"type": "LightOmni", "name": "key", "params": {"transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
        "offset": [2, 3, 3]}, "intensity": 20, "shadowRadius": 0}}]})";
  return path;
}

// Best of three tesk-render runs of `scene` on 4 threads, in seconds (< 0: failed).
double renderSeconds(const std::string& scene) {
  double best = -1;
  for (int i = 0; i < 3; i++) {
    const double t = runTimed({std::string(TESK_BIN_DIR) + "/tesk-render", "-q", "-threads", "4", "-plugindir",
                               std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR, scene});
    if (t < 0) return t;
    if (best < 0 || t < best) best = t;
  }
  return best;
}

int benchBSDF() {
  const std::string dir = "/tmp/bench_sss." + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string standard = R"({"type": "BRDFTeskMtl", "name": "m", "params": {"diffuse": [0.8, 0.6, 0.5]}})";
  const std::string sss = R"({"type": "TestFastSSS2Mtl", "name": "m", "params": {"target": [0.8, 0.6, 0.5],
    "mean_free_path": [20, 10, 5], "prepass_rate": 0, )";
  struct Case {
    const char* label;
    std::string material;
  } cases[] = {
      {"standard material, diffuse (yardstick)", standard},
      {"multiple scattering, ~10^4 samples", sss + R"("single_scatter": 0}})"},
      {"traced single scattering, subdivs 8", sss + R"("front_lighting": false, "single_scatter": 2,
        "single_scatter_subdivs": 8}})"},
  };
  const double points = double(renderSize) * renderSize * renderSamples * sphereCover;
  const double away = renderSeconds(sphereScene(dir + "/away.json", standard, false));
  std::printf("bench_sss: the SSS2 BSDF through tesk-render, %dx%d, %d samples, 4 threads, about %.0f shading points"
              " (the render without the sphere in view, %.3f s, taken off)\n",
              renderSize, renderSize, renderSamples, points, away);
  double yardstick = 0;
  int index = 0;
  for (const Case& c : cases) {
    const double t = renderSeconds(sphereScene(dir + "/scene" + std::to_string(index++) + ".json", c.material, true));
    if (t < 0 || away < 0) {
      std::printf("  %-42s render failed\n", c.label);
      continue;
    }
    const double perPoint = (t - away) / points;
    if (yardstick == 0) yardstick = perPoint;
    std::printf("  %-42s %8.3f us/point  %7.2fx the yardstick\n", c.label, 1e6 * perPoint,
                yardstick > 0 ? perPoint / yardstick : 0.0);
  }
  std::filesystem::remove_all(dir);
  return 0;
}

// One timed tesk-render run of `scene` on 4 threads: the wall seconds and
// the pre-pass seconds of its summary line (< 0: the run failed).
struct SceneRun {
  double seconds = -1, prepass = 0;
};
SceneRun renderScene(const std::string& scene, const std::string& log) {
  SceneRun best;
  for (int i = 0; i < 2; i++) {
    const double t0 = now();
    const pid_t pid = spawnProcess({std::string(TESK_BIN_DIR) + "/tesk-render", "-threads", "4", "-plugindir",
                                    std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR, scene},
                                   log);
    if (pid < 0 || !endedWell(pid)) return SceneRun();
    const double t = now() - t0;
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("(pre-pass ");
    if (best.seconds < 0 || t < best.seconds)
      best = {t, at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + 10)};
  }
  return best;
}

int benchScene() {
  const std::string dir = "/tmp/bench_sss_scene." + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/sss.json");
  std::stringstream text;
  text << in.rdbuf();
  // The scene as a file elsewhere: its meshes found from there, 256 x 256.
  std::string scene = text.str();
  scene = std::regex_replace(scene, std::regex(R"("width": \d+, "height": \d+)"), R"("width": 256, "height": 256)");
  scene = std::regex_replace(scene, std::regex(R"("output": "[^"]*")"), "\"output\": \"" + dir + "/out.exr\"");
  scene = std::regex_replace(scene, std::regex(R"("obj": ")"), "\"obj\": \"" + std::string(TESK_SOURCE_DIR) + "/scenes/");
  // The yardstick: every SSS2 material a diffuse standard material.
  const std::string standard = std::regex_replace(
      scene, std::regex(R"re(\{"type": "BRDFSSS2(Complex)?", "name": "(\w+)",\s*"params": \{[^{}]*\}\})re"),
      R"({"type": "BRDFTeskMtl", "name": "$2", "params": {"diffuse": [0.85, 0.7, 0.55]}})");
  std::ofstream(dir + "/sss.json") << scene;
  std::ofstream(dir + "/standard.json") << standard;
  if (standard.find("BRDFSSS2") != std::string::npos) {
    std::fprintf(stderr, "bench_sss: scenes/sss.json has an SSS2 material the yardstick does not replace\n");
    return 1;
  }
  const SceneRun yard = renderScene(dir + "/standard.json", dir + "/standard.log");
  const SceneRun sss = renderScene(dir + "/sss.json", dir + "/sss.log");
  std::filesystem::remove_all(dir);
  if (yard.seconds <= 0 || sss.seconds <= 0) {
    std::printf("bench_sss: scenes/sss.json at 256x256: render failed\n");
    return 1;
  }
  const double image = sss.seconds - sss.prepass;
  std::printf("bench_sss: scenes/sss.json at 256x256, 4 threads, best of 2\n");
  std::printf("  standard material, diffuse (yardstick)  %7.2f s\n", yard.seconds);
  std::printf("  SSS2 materials                          %7.2f s  %6.2fx the yardstick\n", sss.seconds,
              sss.seconds / yard.seconds);
  std::printf("  of which the pre-passes                 %7.2f s  %6.2fx the image's own %.2f s\n", sss.prepass,
              image > 0 ? sss.prepass / image : 0.0, image);
  return 0;
}

}  // namespace

int main() {
  SSS2Params params;
  params.ior = 1.3f;
  params.update(nullptr, "bench");
  const SSS2Dipole d = params.computeDipole(Color(0.6f, 0.4f, 0.3f), Color(0.3f, 0.2f, 0.1f), 1.0f, 0.0f);
  SphereStream stream(5);
  std::vector<Vector> points(shadingPoints);
  for (Vector& p : points) p = stream.point() * sphereRadius;
  const std::string file = "/tmp/bench_sss_" + std::to_string(getpid()) + ".trsssmap";
  std::printf("bench_sss: SSS2 sample tree on a sphere, %d shading points, accuracy 1\n", shadingPoints);
  for (int n : {1000, 10000, 100000}) {
    const std::vector<IrradianceMapSample> samples = sphereSamples(n, sphereRadius);
    std::string why;
    DefaultIrradianceMap map;
    if (!writeIrradianceMapFile(file.c_str(), samples, why) || map.load(file.c_str(), 1, 0.0f) != 0) {
      std::fprintf(stderr, "bench_sss: %s\n", why.empty() ? map.lastError().c_str() : why.c_str());
      return 1;
    }
    IlluminationMap tree;
    const double build = bestSeconds([&] { tree.build(map, 1.0f); });
    const double query = bestSeconds([&] {
      for (const Vector& p : points) {
        Color s, w;
        tree.query(p, s, w, d);
        sink = s.r;
      }
    });
    std::vector<DipoleSums> want(points.size());
    const double brute = bestSeconds([&] {
      for (size_t i = 0; i < points.size(); i++) want[i] = dipoleSum(samples, points[i], d);
    });
    double worst = 0;
    for (size_t i = 0; i < points.size(); i++) {
      Color s, w;
      tree.query(points[i], s, w, d);
      const double ratio = want[i].irradiance[0] / want[i].normaliser[0];
      if (want[i].normaliser[0] > 0) worst = std::max(worst, std::fabs(double(s.r) / w.r - ratio) / ratio);
    }
    const double perTerm = brute / (double(points.size()) * double(n));
    std::printf("  %6d samples: look-up %8.2f us/point  dipole sum %9.2f us/point  ratio %.4f  (worst normalised error %.2f%%)\n",
                n, 1e6 * query / points.size(), 1e6 * brute / points.size(), query / brute, 100 * worst);
    std::printf("  %6d samples: build   %8.1f ns/sample dipole term %8.2f ns         ratio %.1f\n", n,
                1e9 * build / n, 1e9 * perTerm, build / n / perTerm);
  }
  std::remove(file.c_str());
  const int bsdf = benchBSDF();
  return benchScene() | bsdf;
}

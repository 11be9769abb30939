// TexChecker per evaluation beside its yardstick, measured in the same run:
// ns per colour of the built tesk_TexChecker.so, unfiltered and box-filtered
// (over a TestWorldUVWGen, every sample a new shading point), beside a
// constant texture's (TestCommonTexture: the same common-texture path and
// result cache, no pattern), as ratios; and the mapping alone
// (TestMappedTexture over the same generator, its colour the uvw), which
// tells the board's own share. Then TexNoise (Perlin fractal, 3 octaves) and
// TexMarble (10 octaves) per colour beside libnoise's Perlin module with the
// same octave count at the same points (a yardstick only), as ratios.
// Last the feature-point textures: TexCellular at densities 0.05, 0.25 and
// 1 and TexGranite per colour beside libnoise's Voronoi module (the
// distance to the nearest point on, its cells as large as the texture's)
// at the same points, as ratios. Then TexRemap with a colour curve of 8
// keys over the checker's intensity beside TexChecker alone, and
// CSpline::eval beside a linear interpolation of the same keys.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"
#include "platform/testing/BenchTexture.h"
#include "platform/testing/LoadedLibrary.h"
#include "textures/standalone/cspline/CSpline.h"

#ifdef TESK_HAVE_LIBNOISE
#include <libnoise/noise.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

const int samples = 1 << 20;
const int rounds = 5;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

using Made = Testing::BenchTexture;

// ns per colour of `texture` over the points, the best of the rounds; with
// `filtered` each hit has position differentials (the generator's footprint).
double nsPerColour(TextureInterface* texture, const std::vector<Vector>& points, bool filtered, double& sink) {
  double best = 1e30;
  TeskContext rc;
  rc.hitFlags = hitFlagSurface;
  rc.rayDir = Vector(0, 0, -1);
  if (filtered) rc.rayresult.dPdx = Vector(0.03f, 0, 0), rc.rayresult.dPdy = Vector(0, 0.02f, 0);
  int stamp = 0;
  for (int r = 0; r < rounds; r++) {
    float sum = 0;
    const double t0 = now();
    for (const Vector& p : points) {
      rc.shadeStamp = ++stamp;
      rc.rayresult.hitPoint = rc.currentPoint = rc.referencePoint = TracePoint(p);
      sum += texture->getTexColor(rc).color.r;
    }
    best = std::min(best, now() - t0);
    sink += sum;
  }
  return 1e9 * best / double(points.size());
}

#ifdef TESK_HAVE_LIBNOISE
// ns per value of a libnoise module over the points, the best of the rounds.
double nsPerModuleValue(const noise::module::Module& module, const std::vector<Vector>& points, double& sink) {
  double best = 1e30;
  for (int r = 0; r < rounds; r++) {
    double sum = 0;
    const double t0 = now();
    for (const Vector& p : points) sum += module.GetValue(p.x, p.y, p.z);
    best = std::min(best, now() - t0);
    sink += sum;
  }
  return 1e9 * best / double(points.size());
}
#endif

}  // namespace

int main() {
  LoadedLibrary checkerLib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexChecker.so");
  LoadedLibrary mapped(testPluginPath("TestMappedTextures"));
  LoadedLibrary constants(testPluginPath("TestTextures"));
  ThreadManager threads(1);
  TeskRenderer renderer;
  renderer.getSequenceData().threadManager = &threads;
  Made generator(mapped, "TestWorldUVWGen", renderer);
  Made checker(checkerLib, "TexChecker", renderer);
  Made constant(constants, "TestCommonTexture", renderer);
  Made mapping(mapped, "TestMappedTexture", renderer);
  if (!generator.plugin || !checker.plugin || !constant.plugin || !mapping.plugin) {
    std::printf("bench_standalone: tesk_TexChecker, tesk_TestMappedTextures or tesk_TestTextures is not built\n");
    return 1;
  }
  generator.begin();
  checker.set("uvwgen", TeskParamValue::ofPlugin(generator.plugin));
  checker.begin();
  constant.begin();
  mapping.set("use_3d_mapping", TeskParamValue::ofBool(false));
  mapping.set("uvwgen", TeskParamValue::ofPlugin(generator.plugin));
  mapping.begin();

  std::mt19937 rng(148);
  std::uniform_real_distribution<float> u(-50, 50);
  std::vector<Vector> points(samples);
  for (Vector& p : points) p = Vector(u(rng), u(rng), 0);

  double sink = 0;
  const double yard = nsPerColour(constant.texture(), points, false, sink);
  std::printf("%-36s %10s %7s   (yardstick: TestCommonTexture, a constant, %.2f ns per colour)\n", "figure",
              "ns/colour", "ratio", yard);
  auto row = [&](const char* label, TextureInterface* texture, bool filtered) {
    const double ns = nsPerColour(texture, points, filtered, sink);
    std::printf("%-36s %10.2f %7.2f\n", label, ns, ns / yard);
  };
  row("the mapping alone (TestMappedTexture)", mapping.texture(), false);
  row("TexChecker, unfiltered", checker.texture(), false);
  row("TexChecker, box-filtered", checker.texture(), true);

  LoadedLibrary noiseLib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexNoise.so");
  LoadedLibrary marbleLib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexMarble.so");
  Made texNoise(noiseLib, "TexNoise", renderer);
  Made marble(marbleLib, "TexMarble", renderer);
  if (texNoise.plugin && marble.plugin) {
    texNoise.set("uvwgen", TeskParamValue::ofPlugin(generator.plugin));
    texNoise.set("noiseType", TeskParamValue::ofInt(1));
    texNoise.begin();
    marble.set("uvwgen", TeskParamValue::ofPlugin(generator.plugin));
    marble.begin();
#ifdef TESK_HAVE_LIBNOISE
    // libnoise's fractal at the same points, the best of the rounds.
    auto perlinNs = [&](int octaves) {
      noise::module::Perlin perlin;
      perlin.SetOctaveCount(octaves);
      return nsPerModuleValue(perlin, points, sink);
    };
    auto perlinRow = [&](const char* label, TextureInterface* texture, int octaves) {
      const double ns = nsPerColour(texture, points, false, sink), theirs = perlinNs(octaves);
      std::printf("%-36s %10.2f %7.2f   (yardstick: libnoise Perlin, %d octaves, %.2f ns)\n", label, ns, ns / theirs,
                  octaves, theirs);
    };
    perlinRow("TexNoise, Perlin fractal, 3 octaves", texNoise.texture(), 3);
    perlinRow("TexMarble, 10 octaves", marble.texture(), 10);
#else
    row("TexNoise, Perlin fractal, 3 octaves", texNoise.texture(), false);
    row("TexMarble, 10 octaves", marble.texture(), false);
#endif
  }
  LoadedLibrary cellularLib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexCellular.so");
  LoadedLibrary graniteLib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexGranite.so");
  // The points in space, a slice through many cells (3D mapping).
  std::vector<Vector> spacePoints(samples / 4);
  for (Vector& p : spacePoints) p = Vector(u(rng) * 0.1f, u(rng) * 0.1f, u(rng) * 0.1f);
  // cellSize: the texture's cell side, so that the yardstick's cells match.
  auto cellRow = [&](const char* label, Made& made, double cellSize) {
    if (!made.plugin) return;
    made.begin();
    const double ns = nsPerColour(made.texture(), spacePoints, false, sink);
#ifdef TESK_HAVE_LIBNOISE
    noise::module::Voronoi voronoi;
    voronoi.SetFrequency(1 / cellSize);
    voronoi.EnableDistance(true);
    const double theirs = nsPerModuleValue(voronoi, spacePoints, sink);
    std::printf("%-36s %10.2f %7.2f   (yardstick: libnoise Voronoi, distance on, %.2f ns)\n", label, ns, ns / theirs,
                theirs);
#else
    std::printf("%-36s %10.2f %7.2f\n", label, ns, ns / yard);
#endif
  };
  for (float density : {0.05f, 0.25f, 1.0f}) {
    Made cellular(cellularLib, "TexCellular", renderer);
    if (!cellular.plugin) break;
    cellular.set("density", TeskParamValue::ofFloat(density));
    char label[64];
    std::snprintf(label, sizeof label, "TexCellular, dots, density %.2f", double(density));
    cellRow(label, cellular, 0.2);
  }
  Made granite(graniteLib, "TexGranite", renderer);
  cellRow("TexGranite", granite, 0.2 * 0.15);
  LoadedLibrary remapLib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexRemap.so");
  Made remap(remapLib, "TexRemap", renderer);
  if (remap.plugin) {
    std::vector<TeskParamValue> positions, colours;
    std::vector<int> types;
    for (int k = 0; k < 8; k++) {
      positions.push_back(TeskParamValue::ofFloat(k / 7.0));
      colours.push_back(TeskParamValue::ofAColor(AColor(k / 7.0f, 1 - k / 7.0f, 0.5f, 1)));
      types.push_back(k % 4);
    }
    remap.set("input_value", TeskParamValue::ofPlugin(checker.plugin, "out_intensity"));
    remap.set("color_positions", TeskParamValue::ofList(positions));
    remap.set("color_colors", TeskParamValue::ofList(colours));
    remap.set("color_types", TeskParamValue::ofIntList(types));
    remap.begin();
    const double theirs = nsPerColour(checker.texture(), points, false, sink);
    const double ns = nsPerColour(remap.texture(), points, false, sink);
    std::printf("%-36s %10.2f %7.2f   (yardstick: TexChecker alone, %.2f ns)\n", "TexRemap, 8 colour keys", ns,
                ns / theirs, theirs);
  }
  // CSpline::eval of 8 monotone keys beside a linear interpolation of them.
  {
    const float keys[8] = {0, 0.1f, 0.15f, 0.4f, 0.42f, 0.8f, 0.9f, 1};
    CSpline spline(CSpline::monotone | CSpline::clamped);
    spline.setCount(8);
    for (int k = 0; k < 8; k++) spline.keys[k].D = keys[k];
    spline.computeCoefficients();
    std::vector<float> xs(samples);
    std::uniform_real_distribution<float> param(0, 7);
    for (float& x : xs) x = param(rng);
    auto timeIt = [&](auto&& f) {
      double best = 1e30;
      for (int r = 0; r < rounds; r++) {
        float sum = 0;
        const double t0 = now();
        for (float x : xs) sum += f(x);
        best = std::min(best, now() - t0);
        sink += sum;
      }
      return 1e9 * best / double(xs.size());
    };
    const double linear = timeIt([&](float x) {
      const int i = std::min(int(x), 6);
      const float f = x - float(i);
      return keys[i] + (keys[i + 1] - keys[i]) * f;
    });
    const double cubic = timeIt([&](float x) { return spline.eval(x); });
    std::printf("%-36s %10.2f %7.2f   (yardstick: linear interpolation of the keys, %.2f ns)\n",
                "CSpline::eval, 8 keys", cubic, cubic / linear, linear);
  }
  if (sink == 12345.0) std::printf(" ");
  return 0;
}

// The measured BSDF's light-sample evaluation per call (two frame products,
// the warp, the rebuilt pair and one bitmap read) beside two yardsticks
// measured in the same run: a direct look-up of a MERL-layout BRDF at the
// same pairs (angles and one array read) and the Blinn BSDF's eval. Each
// figure is printed as the ratio of the measured eval's time to the
// yardstick's.
#include "shading/brdflib/GlossyBSDF.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/brdfsampled/BRDFSamplingTables.h"
#include "shading/materials/brdfsampled/HalfVectorWarp.h"
#include "shading/materials/brdfsampled/SampledBSDF.h"
#include "shading/materials/brdfsampled/tests/SampledTestTable.h"
#include "tools/merl2tesk/MerlFile.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Pair {
  Vector view, light;
};

template <class F>
double nanosecondsPerCall(const std::vector<Pair>& pairs, int rounds, F&& call) {
  float sink = 0;
  const double t0 = now();
  for (int r = 0; r < rounds; r++)
    for (const Pair& p : pairs) sink += call(p);
  const double t = now() - t0;
  if (sink == -1) std::printf(" ");  // keeps the calls
  return t / (double(rounds) * double(pairs.size())) * 1e9;
}

}  // namespace

int main() {
  constexpr int halfTheta = 90, diffTheta = 90, diffPhi = 180;
  // The bitmap of a Phong lobe in the converter's layout.
  TexelBitmap bitmap(diffTheta * halfTheta, diffPhi);
  fillPhong(bitmap, halfTheta, 40);
  const MeasuredBRDFTable table = tableOver(bitmap, diffTheta, diffPhi);
  HalfVectorWarp warp(&table);
  BRDFSamplingTables tables;
  tables.build(warp, 16, 1, 16, 16, 4, 2);

  ShadingTestContext rc;
  SampledBSDF sampled;
  sampled.normal = sampled.gnormal = Vector(0, 0, 1);
  sampled.buildFrame(rc);
  sampled.tables = &tables;
  sampled.reflection = Color(1.0f);
  sampled.transparency = Color(0.0f);

  MerlBRDF merl;
  merl.halfThetaCells = halfTheta;
  merl.diffThetaCells = diffTheta;
  merl.diffPhiCells = diffPhi;
  merl.values.assign(3 * merl.cellCount(), 1.0);

  BlinnBSDF blinn;
  blinn.filterColor = Color(1.0f);
  blinn.hilightParam = 40;
  blinn.normal = blinn.gnormal = Vector(0, 0, 1);
  blinn.setLobeFrame(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));

  std::mt19937 random(87);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<Pair> pairs(4096);
  for (Pair& p : pairs) {
    p.view = normalize(Vector(unit(random), unit(random), 1.2f + unit(random)));
    p.light = normalize(Vector(unit(random), unit(random), 1.2f + unit(random)));
  }
  const int rounds = 200;
  auto measured = [&](const Pair& p) {
    rc.rayDir = -p.view;
    Color l(1.0f), o(1.0f);
    return sampled.eval(rc, p.light, l, o, 1, evalFlagSpecular).r;
  };
  auto direct = [&](const Pair& p) {
    const Vector h = normalize(p.view + p.light);
    const double thetaH = std::acos(std::min(1.0f, h.z)), thetaD = std::acos(std::min(1.0f, dotf(h, p.light)));
    const double phiD = std::atan2(double(crossf(h, p.light).z), double(p.light.x));
    return float(merl.lookup(0, thetaH, thetaD, phiD));
  };
  auto glossy = [&](const Pair& p) {
    rc.rayDir = -p.view;
    Color l(1.0f), o(1.0f);
    return blinn.eval(rc, p.light, l, o, 1, evalFlagSpecular).r;
  };
  nanosecondsPerCall(pairs, 10, measured);  // warm up
  const double tMeasured = nanosecondsPerCall(pairs, rounds, measured);
  const double tDirect = nanosecondsPerCall(pairs, rounds, direct);
  const double tBlinn = nanosecondsPerCall(pairs, rounds, glossy);
  std::printf("bench_sampledeval: measured eval %.1f ns per call; direct MERL-layout look-up %.1f ns (ratio %.2f); "
              "Blinn eval %.1f ns (ratio %.2f)\n",
              tMeasured, tDirect, tMeasured / tDirect, tBlinn, tMeasured / tBlinn);
  return 0;
}

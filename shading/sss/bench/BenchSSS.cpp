// bench_sss: the SSS2 sample tree (IlluminationMap) over 10^3, 10^4 and 10^5
// samples on a sphere of radius 3 with skin-like mean free paths: its
// look-up per shading point at the default accuracy beside the dipole sum
// over every sample at the same points (the sum the tree stands for, in
// double as the tests take it: DipoleSum.h), and
// its build per sample beside one dipole term (the unit of that sum); best
// of five each, as ratios of the times. The look-ups' error against the sum
// is printed beside them.
#include "platform/core/IrradianceMapFile.h"
#include "platform/testing/BenchTiming.h"
#include "shading/sss/IlluminationMap.h"
#include "shading/sss/tests/DipoleSum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

volatile float sink;

constexpr float sphereRadius = 3;
constexpr int shadingPoints = 200;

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
  return 0;
}

// bench_softbox: ns per EvalColor of the soft box map with all four
// gradients on and the fractal frame noise at 10 levels, beside a 1-D
// look-up in a 1024-entry table of the same frame gradient at the same
// points (the cost of a gradient baked into a table), in the same run, as a
// ratio.
#include "host/textures/softbox/Softbox.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/tests/PlainShadeContext.h"
#include "platform/testing/BenchTiming.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <vector>

namespace {

// The host's own shade context at a point of the test's choice.
class PointContext : public PlainShadeContext {
public:
  Point3 UVW(int) override { return uvw; }
  Point3 uvw;
};

constexpr int points = 1 << 16, tableSize = 1024;

}  // namespace

int main() {
  HostPluginManager m;
  std::ostringstream log;
  if (!m.loadLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/tesksoftbox2011.so", log)) {
    std::printf("bench_softbox: %s", log.str().c_str());
    return 1;
  }
  auto* map = static_cast<Softbox*>(static_cast<Texmap*>(m.registry().find("TeskSoftbox")->desc->Create(FALSE)));
  IParamBlock2* pb = map->pblock;
  for (ParamID on : {sb_vertGradOn, sb_horizGradOn, sb_radGradOn, sb_frameGradOn}) pb->SetValue(on, 0, 1);
  pb->SetValue(sb_spotsOn, 0, 1);
  pb->SetValue(sb_frameNoiseAmount, 0, 0.05f);
  pb->SetValue(sb_frameNoiseFractal, 0, 1);
  pb->SetValue(sb_frameNoiseLevels, 0, 10);
  Interval valid = FOREVER;
  map->Update(0, valid);

  std::mt19937 rng(183);
  std::uniform_real_distribution<float> unit(0, 1);
  std::vector<Point3> uvw(points);
  for (Point3& p : uvw) p = Point3(unit(rng), unit(rng), 0);
  std::vector<Color> table(tableSize);
  for (int i = 0; i < tableSize; i++) table[size_t(i)] = map->gradients[Softbox::frame].getColor(float(i) / (tableSize - 1));

  PointContext sc;
  double sink = 0;
  const double ours = TUtils::Testing::bestSeconds([&] {
    for (const Point3& p : uvw) {
      sc.uvw = p;
      sink += map->EvalColor(sc).r;
    }
  });
  const double theirs = TUtils::Testing::bestSeconds([&] {
    for (const Point3& p : uvw) {
      const float f = std::max(std::fabs(2 * p.x - 1), std::fabs(2 * p.y - 1));
      const int i = std::min(tableSize - 1, std::max(0, int(f * (tableSize - 1) + 0.5f)));
      sink += table[size_t(i)].r;
    }
  });
  std::printf("%-52s %8.1f ns   %-34s %6.2f ns   ratio %.1f\n", "TeskSoftbox EvalColor, 4 gradients, 10 noise levels",
              ours / points * 1e9, "1024-entry table of the frame", theirs / points * 1e9, ours / theirs);
  map->DeleteMe();
  return sink == 12345.678 ? 2 : 0;
}

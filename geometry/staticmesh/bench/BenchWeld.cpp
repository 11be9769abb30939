// bench_weld: welding a 1000 x 1000 grid in the plane x = 0, where every
// vertex shares the first sorted coordinate, beside the same grid tilted out
// of every axis plane (the yardstick: no shared coordinate); then 200,000
// copies of one point beside the tilted grid. Each figure is the best of
// three compiles of the mesh, welding included.
#include "geometry/staticmesh/tests/MeshTestData.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace TUtils;

namespace {

double bestWeldSeconds(const std::vector<Vector>& v, float threshold) {
  std::vector<int> faces;
  for (int i = 0; i + 2 < int(v.size()); i += 3) faces.insert(faces.end(), {i, i + 1, i + 2});
  double best = 1e30;
  for (int run = 0; run < 3; run++) {
    MeshTestData data;
    data.vertices(v).faces(faces).weld(threshold);
    const auto start = std::chrono::steady_clock::now();
    auto mesh = data.compile();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main() {
  const int side = 1000;
  std::vector<Vector> wall, tilted;
  for (int i = 0; i < side; i++)
    for (int j = 0; j < side; j++) {
      wall.push_back(Vector(0, float(i) * 0.01f, float(j) * 0.01f));
      tilted.push_back(Vector(float(i) * 0.003f + float(j) * 0.007f, float(i) * 0.01f, float(j) * 0.01f));
    }
  const double wallTime = bestWeldSeconds(wall, 0.001f), tiltedTime = bestWeldSeconds(tilted, 0.001f);
  std::printf("weld %dx%d grid in x = 0: %.3f s, tilted: %.3f s, ratio %.2fx (x = 0 / tilted)\n", side, side, wallTime,
              tiltedTime, wallTime / tiltedTime);
  const std::vector<Vector> same(200000, Vector(1, 2, 3));
  const double sameTime = bestWeldSeconds(same, 0.0f);
  std::printf("weld 200000 copies of one point: %.3f s, %.2fx the tilted %dx%d grid\n", sameTime, sameTime / tiltedTime,
              side, side);
  return 0;
}

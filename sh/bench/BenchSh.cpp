// bench_sh: the basis evaluation of the bake and the relight (ShBasisTable,
// L = 3, 10^6 stratified directions) in nanoseconds per direction, beside
// the same 16 values per direction written through std::assoc_legendre and
// the azimuth's cosines and sines, best of five each, as a ratio of the times;
// and the bake's occlusion phase beside Embree's occlusion rays
// (BenchShBake.cpp).
#include "platform/testing/BenchTiming.h"
#include "sh/ShBasis.h"
#include "sh/ShBasisTable.h"
#include "sh/ShSampleDirections.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <vector>

using namespace TUtils;
using TUtils::Testing::bestSeconds;

namespace TUtils {
bool benchOcclusionPhase();  // BenchShBake.cpp
bool benchRelight();         // BenchShRelight.cpp
}

namespace {

volatile float sink;

// The real SH of bands 0..L of `d` through std::assoc_legendre (which leaves
// out the Condon-Shortley phase) into out, the normalisations precomputed.
void legendreBasis(int L, const std::vector<double>& norms, const Vector& d, float* out) {
  const double z = std::clamp(double(d.z), -1.0, 1.0), phi = std::atan2(double(d.y), double(d.x));
  for (int l = 0; l <= L; l++)
    for (int m = 0; m <= l; m++) {
      const double p = std::assoc_legendre(unsigned(l), unsigned(m), z) * norms[shCoeffIndex(l, m)];
      if (m == 0) {
        out[shCoeffIndex(l, 0)] = float(p);
      } else {
        out[shCoeffIndex(l, m)] = float(p * std::cos(m * phi));
        out[shCoeffIndex(l, -m)] = float(p * std::sin(m * phi));
      }
    }
}

}  // namespace

int main() {
  const int L = 3, S = 1000;
  std::srand(1);
  Table<Vector> dirs;
  if (!makeSampleDirections(S, false, dirs)) return 1;
  const int n = dirs.count();
  const int k = shNumCoeffs(L);

  std::vector<double> norms(static_cast<size_t>(k));
  for (int l = 0; l <= L; l++)
    for (int m = 0; m <= l; m++) {
      double f = (2 * l + 1) / (4 * std::numbers::pi);
      for (int i = l - m + 1; i <= l + m; i++) f /= i;
      norms[shCoeffIndex(l, m)] = (m ? std::sqrt(2 * f) : std::sqrt(f)) * (m % 2 ? -1 : 1);
    }
  std::vector<float> theirs(size_t(n) * size_t(k));

  ShBasisTable table;
  const double ours = bestSeconds([&] {
    table.evaluate(&dirs[0], n, L);
    sink = table.direction(n - 1)[k - 1];
  });
  const double yardstick = bestSeconds([&] {
    for (int d = 0; d < n; d++) legendreBasis(L, norms, dirs[d], theirs.data() + size_t(d) * k);
    sink = theirs.back();
  });
  // The two roads give the same table.
  float worst = 0;
  for (int d = 0; d < n; d++)
    for (int j = 0; j < k; j++) worst = std::max(worst, std::abs(table.direction(d)[j] - theirs[size_t(d) * k + j]));

  std::printf("bench_sh (ratio: our time / the yardstick's)\n");
  std::printf("%-44s %8.2f ns/direction   %-34s %8.2f ns/direction   ratio %.3f\n",
              "SH basis table, L = 3, 10^6 directions", ours * 1e9 / n, "std::assoc_legendre", yardstick * 1e9 / n,
              ours / yardstick);
  std::printf("largest difference between the two tables: %.2g\n", double(worst));
  const bool baked = benchOcclusionPhase();
  const bool relit = benchRelight();
  return worst < 1e-4f && baked && relit ? 0 : 1;
}

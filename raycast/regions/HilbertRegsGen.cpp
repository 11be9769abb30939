#include "raycast/regions/HilbertRegsGen.h"

#include <algorithm>
#include <cstdint>

namespace TUtils {

namespace {

// Walks the curve top-down: a square of side s at curve position d covers
// steps d .. d + s*s - 1, and its four quarters follow in curve order, each
// a reflected or swapped copy of the curve one level down. A square is mapped
// to the grid by global = A * local + o (A a signed permutation), so squares
// that miss the grid are skipped whole. The coordinates are (a, b) = (row,
// column); at the lowest level the step order is (0,0), (0,1), (1,1), (1,0).
template <class Emit>
struct HilbertWalk {
  int64_t rows, cols;
  Emit& emit;

  void visit(int64_t s, const int64_t A[2][2], const int64_t o[2]) {
    const int64_t fa = A[0][0] * (s - 1) + A[0][1] * (s - 1) + o[0];
    const int64_t fb = A[1][0] * (s - 1) + A[1][1] * (s - 1) + o[1];
    if (std::max(o[0], fa) < 0 || std::min(o[0], fa) >= rows || std::max(o[1], fb) < 0 || std::min(o[1], fb) >= cols)
      return;
    if (s == 1) {
      emit(int(o[1]), int(o[0]));
      return;
    }
    const int64_t h = s / 2;
    for (int q = 0; q < 4; q++) {
      const int rx = (q >> 1) & 1, ry = (q ^ rx) & 1;
      int64_t L[2][2], l[2];
      if (ry == 1) {
        L[0][0] = 1, L[0][1] = 0, L[1][0] = 0, L[1][1] = 1;
        l[0] = h * rx, l[1] = h;
      } else if (rx == 0) {
        L[0][0] = 0, L[0][1] = 1, L[1][0] = 1, L[1][1] = 0;
        l[0] = 0, l[1] = 0;
      } else {
        L[0][0] = 0, L[0][1] = -1, L[1][0] = -1, L[1][1] = 0;
        l[0] = 2 * h - 1, l[1] = h - 1;
      }
      const int64_t B[2][2] = {{A[0][0] * L[0][0] + A[0][1] * L[1][0], A[0][0] * L[0][1] + A[0][1] * L[1][1]},
                               {A[1][0] * L[0][0] + A[1][1] * L[1][0], A[1][0] * L[0][1] + A[1][1] * L[1][1]}};
      const int64_t p[2] = {A[0][0] * l[0] + A[0][1] * l[1] + o[0], A[1][0] * l[0] + A[1][1] * l[1] + o[1]};
      visit(h, B, p);
    }
  }
};

}  // namespace

int HilbertRegsGen::generate() {
  if (!regions || count <= 0) return 0;
  int64_t n = 1;
  while (n < cols || n < rows) n *= 2;
  int emitted = 0;
  auto emit = [&](int c, int r) {
    if (emitted < count) regions[emitted++] = cell(c, r);
  };
  HilbertWalk<decltype(emit)> walk{rows, cols, emit};
  const int64_t identity[2][2] = {{1, 0}, {0, 1}}, origin[2] = {0, 0};
  walk.visit(n, identity, origin);
  return 0;
}

}  // namespace TUtils

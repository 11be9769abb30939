#include "raycast/regions/SpiralRegsGen.h"

#include <algorithm>
#include <cstdint>

namespace TUtils {

// The spiral runs in legs of 1, 1, 2, 2, 3, 3, ... steps turning down, right,
// up, left. Each leg is clipped against the grid at once, so a wide or tall
// grid costs its legs, not the cells of the whole square around it.
int SpiralRegsGen::generate() {
  if (!regions || count <= 0) return 0;
  static const int steps[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};  // (column, row): down, right, up, left
  int64_t c = (cols - 1) / 2, r = (rows - 1) / 2;
  int n = 0;
  regions[n++] = cell(int(c), int(r));
  int dir = 0;
  for (int64_t len = 1; n < count; len++)
    for (int leg = 0; leg < 2 && n < count; leg++, dir = (dir + 1) % 4) {
      const int dc = steps[dir][0], dr = steps[dir][1];
      // Steps k = 1..len; keep those whose cell lies in the grid.
      int64_t kmin = 1, kmax = len;
      if (dc == 0) {
        if (c < 0 || c >= cols) kmax = 0;
        const int64_t a = dr > 0 ? -r : r - (rows - 1), b = dr > 0 ? rows - 1 - r : r;
        kmin = std::max(kmin, a);
        kmax = std::min(kmax, b);
      } else {
        if (r < 0 || r >= rows) kmax = 0;
        const int64_t a = dc > 0 ? -c : c - (cols - 1), b = dc > 0 ? cols - 1 - c : c;
        kmin = std::max(kmin, a);
        kmax = std::min(kmax, b);
      }
      for (int64_t k = kmin; k <= kmax && n < count; k++) regions[n++] = cell(int(c + dc * k), int(r + dr * k));
      c += dc * len;
      r += dr * len;
    }
  return 0;
}

}  // namespace TUtils

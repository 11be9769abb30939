/*
 * Fills the region list with the cells whose column plus row is even, then the odd ones.
 */
#include "raycast/regions/TBCheckerRegsGen.h"

namespace TUtils {

int TBCheckerRegsGen::generate() {
  if (!regions) return 0;
  int i = 0;
  for (int colour = 0; colour < 2; colour++)
    for (int r = 0; r < rows; r++)
      for (int c = (r + colour) % 2; c < cols; c += 2) regions[i++] = cell(c, r);
  return 0;
}

}  // namespace TUtils

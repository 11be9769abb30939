/*
 * Maps index to cell: with 3 rows, 4 is column 1, row 1.
 */
#include "raycast/regions/LRRegsGen.h"

namespace TUtils {

int LRRegsGen::generate() {
  if (!regions) return 0;
  for (int i = 0; i < count; i++) regions[i] = cell(i / rows, i % rows);
  return 0;
}

}  // namespace TUtils

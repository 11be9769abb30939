/*
 * Fills the region list so that index i holds column i % cols of row i / cols.
 */
#include "raycast/regions/TBRegsGen.h"

namespace TUtils {

int TBRegsGen::generate() {
  if (!regions) return 0;
  for (int i = 0; i < count; i++) regions[i] = cell(i % cols, i / cols);
  return 0;
}

}  // namespace TUtils

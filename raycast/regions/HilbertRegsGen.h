// The Hilbert curve over the smallest power-of-two square around the grid, from the top-left cell to the bottom-left one; cells outside the grid are skipped.
#pragma once
#include "raycast/regions/RegsGen.h"

namespace TUtils {

class HilbertRegsGen : public RegsGen {
public:
  int getName(char* buffer, int size) override { return copyName("Hilbert curve", buffer, size); }
  int generate() override;
  int getType() override { return 5; }
};

}  // namespace TUtils

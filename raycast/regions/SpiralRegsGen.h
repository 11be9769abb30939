// A square spiral outward from the centre cell (down, right, up, up, left, left, ...); cells outside the grid are skipped.
#pragma once
#include "raycast/regions/RegsGen.h"

namespace TUtils {

class SpiralRegsGen : public RegsGen {
public:
  int getName(char* buffer, int size) override { return copyName("Spiral", buffer, size); }
  int generate() override;
  int getType() override { return 3; }
};

}  // namespace TUtils

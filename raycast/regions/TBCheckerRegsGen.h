// The cells of one checkerboard colour row by row from the top, then those of the other.
#pragma once
#include "raycast/regions/RegsGen.h"

namespace TUtils {

class TBCheckerRegsGen : public RegsGen {
public:
  int getName(char* buffer, int size) override { return copyName("Checker", buffer, size); }
  int generate() override;
  int getType() override { return 2; }
};

}  // namespace TUtils

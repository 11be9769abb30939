// Regions row by row from the top, each row left to right.
#pragma once
#include "raycast/regions/RegsGen.h"

namespace TUtils {

class TBRegsGen : public RegsGen {
public:
  int getName(char* buffer, int size) override { return copyName("Top->Bottom", buffer, size); }
  int generate() override;
  int getType() override { return 0; }
};

}  // namespace TUtils

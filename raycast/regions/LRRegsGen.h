// Regions column by column from the left, each column top to bottom.
#pragma once
#include "raycast/regions/RegsGen.h"

namespace TUtils {

class LRRegsGen : public RegsGen {
public:
  int getName(char* buffer, int size) override { return copyName("Left->Right", buffer, size); }
  int generate() override;
  int getType() override { return 1; }
};

}  // namespace TUtils

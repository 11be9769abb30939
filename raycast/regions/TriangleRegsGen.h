// Recursive halving of the image into right triangles, so that neighbouring regions come close together in time.
#pragma once
#include "raycast/regions/RegsGen.h"

namespace TUtils {

class TriangleRegsGen : public RegsGen {
public:
  int getName(char* buffer, int size) override { return copyName("Triangulation", buffer, size); }
  int generate() override;
  int getType() override { return 4; }
};

}  // namespace TUtils

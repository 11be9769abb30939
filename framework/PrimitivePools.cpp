#include "framework/PrimitivePools.h"

namespace TUtils {

const int primitivePoolElementSizes[primitivePoolCount] = {
    80, 120, 40, 152, 40, 200,                                                                   // group 1
    40, 96, 56, 80, 72, 104, 104, 160, 40, 128, 160, 40, 192, 272, 248, 224, 368, 96};  // group 2

namespace {
// Array elements are constructed in index order and destroyed in reverse.
FixedBlockPool pools[primitivePoolCount] = {
    {80, 1},  {120, 1}, {40, 1},  {152, 1}, {40, 1},  {200, 1}, {40, 1},  {96, 1},
    {56, 1},  {80, 1},  {72, 1},  {104, 1}, {104, 1}, {160, 1}, {40, 1},  {128, 1},
    {160, 1}, {40, 1},  {192, 1}, {272, 1}, {248, 1}, {224, 1}, {368, 1}, {96, 1}};
}  // namespace

FixedBlockPool& primitivePool(PrimitivePoolIndex index) { return pools[index]; }

}  // namespace TUtils

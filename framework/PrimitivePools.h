// The locked block pools from which the framework's primitive classes are
// allocated: one per primitive size, created when a library that carries the
// primitives is loaded and destroyed, in reverse order, when it is unloaded.
// Group 1 (the mesh triangles) is created first. Some pools serve no class of
// this collection; they own no page until something allocates from them.
#pragma once
#include "framework/FixedBlockPool.h"

namespace TUtils {

enum PrimitivePoolIndex {
  // group 1
  poolStaticTriangle,         // 80
  poolMovingTriangle,         // 120
  poolStaticGridTriangle,     // 40
  poolUnused152,
  poolMovingGridTriangle,     // 40
  poolUnused200,
  // group 2
  poolUnused40,
  poolUnused96,
  poolStaticSphere,           // 56
  poolMovingSphere,           // 80
  poolStaticDisk,             // 72
  poolMovingDisk,             // 104
  poolStaticStreak,           // 104
  poolMovingStreak,           // 160
  poolStaticHairSegmentLine,  // 40
  poolStaticHairStrand,       // 128
  poolUnused160,
  poolMovingHairSegmentLine,  // 40
  poolMovingHairStrand,       // 192
  poolUnused272,
  poolStaticDisplacedSubTriangle,  // 248
  poolStaticDisplacedTriangle,     // 224
  poolUnused368,
  poolUnused96b,
  primitivePoolCount
};

// The pool of that index (locked).
FixedBlockPool& primitivePool(PrimitivePoolIndex index);
// Element size of each pool, in pool order.
extern const int primitivePoolElementSizes[primitivePoolCount];

}  // namespace TUtils

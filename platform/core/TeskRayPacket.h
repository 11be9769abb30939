// A packet of up to 64 rays that the ray servers test against a primitive in
// one call, and the per-lane nearest hits it fills. Which lanes take part is
// given separately (a list of lane numbers), so a packet is filled once and
// tested with shrinking lane sets. A packet belongs to the thread tracing it.
#pragma once
#include <cstdint>

namespace TUtils {

class GenericPrimitive;

struct RayPacketLane {
  float origin[3];
  float direction[3];
  float time;
  int64_t skipTag;  // the surface to ignore (a face index, sign-extended)
};

struct RayPacket {
  static constexpr int laneCount = 64;
  RayPacketLane lanes[laneCount];
};

struct RayPacketHit {
  double distance;             // nearest distance so far
  GenericPrimitive* primitive;
  int64_t hitTag;              // the hit surface's identifier
  float coords[3];             // weights of the primitive's corners
  uint8_t hit;                 // 1 once the lane has a hit
  uint64_t extra[3];           // the primitive's own words, as RayHit::extra
};

struct RayPacketHits {
  RayPacketHit lanes[RayPacket::laneCount];
};

}  // namespace TUtils

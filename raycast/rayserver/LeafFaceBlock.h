// The walk's copy of the static triangle tree's leaf faces: blocks of four
// faces in structure-of-arrays form (corner p0, edges p1 - p0 and p2 - p0 as
// the face test forms them in single precision, identifier), so that the
// exact face test runs on two or four faces at once. A leaf's faces start a
// new block; the lanes after its last face are zero and never reported.
//
// The leaf tests give the same answers as FacesIntersector::testEdges applied
// face after face: every operation of that test is done in the same precision
// and order per lane (the divisions only for blocks with a lane left after the
// culling and the rejection before the division, and the barycentric part
// only for lanes of which one lies inside the interval; both forms run the
// one body of LeafFaceBlockExactLanes.inc); only the test against the
// interval end, which each hit narrows, is made face after face on the lanes
// that passed everything else.
//
// The AVX2 form first looks at two blocks at once in single precision: a
// block whose used lanes all miss the ray's line by more than that precision
// can be wrong by (margins from the lanes' sizes, see LeafFaceBlockLanes.h; the
// sizes are formed from the lanes as they are read, so a block stays at two
// and a half cache lines) is
// passed over; every other block goes through the exact test above, whole.
// The single-precision look never decides a hit, so the answers stay those of
// the exact test.
#pragma once
#include <cmath>
#include <cstdint>

namespace TUtils {
struct RayRecord;
}  // namespace TUtils

namespace TeskRaycast {

struct LeafFaceBlock {
  static constexpr int width = 4;
  float p0[3][width];  // x, y, z of p0 per lane
  float e[6][width];   // e1 x, y, z then e2 x, y, z per lane
  int32_t id[width];
  LeafFaceBlock() {}  // blocks are filled before they are read

  // Lane k becomes the face with corners p (p0, p1, p2, x y z each).
  void set(int k, const float* p, int32_t faceId) {
    for (int a = 0; a < 3; a++) {
      p0[a][k] = p[a];
      e[a][k] = p[3 + a] - p[a];
      e[3 + a][k] = p[6 + a] - p[a];
    }
    id[k] = faceId;
  }
  void clear(int k) {
    for (int a = 0; a < 3; a++) p0[a][k] = 0;
    for (int a = 0; a < 6; a++) e[a][k] = 0;
    id[k] = 0;
  }
};

// Tests count faces (from the first lane of blocks[0] on) against the ray's
// interval [testStart, testEnd] under the culling mode (0 both sides, 1 front
// only, 2 or 3 back only), skipping the face whose identifier is the ray's
// skip tag. Each hit strictly inside the interval narrows its end and
// becomes ray.hit (distance, coordinates, surface tag; not the primitive).
// Returns the index of the face that holds the hit at the end, or -1.
// Two forms with the same answers: SSE2 (two lanes at a time) runs anywhere,
// AVX2 (four) only where haveAvx2() says the processor has it. The static
// tree's walk takes the same tests inline (LeafFaceBlockLanes.h); these are
// their forms for one call.
int testLeafFaceBlocksSse2(const LeafFaceBlock* blocks, uint32_t count, TUtils::RayRecord& ray, int culling);
int testLeafFaceBlocksAvx2(const LeafFaceBlock* blocks, uint32_t count, TUtils::RayRecord& ray, int culling);
bool haveAvx2();

}  // namespace TeskRaycast

// The strand records a hair bridge's import fills and its primitives draw
// from: HairStrandData, one hair object at one time (world-space points,
// texture coordinates in one or more channels, widths, the side vectors computed from them, optional
// per-strand width scales and material ids), and MovingHairStrandData, one
// motion interval built from two such samples (points and side vectors at
// normalized frame time 0 with their velocities).
//
// Strands are concatenated, each root first. With uniformCounts every
// strand has the one stored count and strand i starts at i times it;
// otherwise each has its own count and first vertex. A strand stored with
// count 0 (fewer than two vertices) is skipped everywhere. countOf/firstOf
// never answer a strand that reaches past vertexTotal (it counts as 0), so
// no reader runs off the arrays whatever the import was told.
//
// A record is filled on the render thread before the frame's primitives
// exist and only read while they render, from any thread.
#pragma once
#include "framework/base/Vector.h"

#include <vector>

namespace TUtils {

// How a record's strands lie in its vertex arrays.
struct HairStrandLayout {
  std::vector<int> vertexCounts;  // one shared count, or one per strand
  std::vector<int> firstVertex;   // empty when uniformCounts
  int vertexTotal = 0;
  int strandCount = 0;
  int uniformCounts = 1;

  // The stored vertex count of strand s (0 outside the record or when the
  // strand would reach past vertexTotal).
  int countOf(int s) const;
  // The index of strand s's root in the vertex arrays.
  int firstOf(int s) const;
  // Same strands in the same vertex layout.
  bool sameLayout(const HairStrandLayout& o) const;
};

// The width a side vector is never scaled below.
constexpr float hairSideFloor = 1e-6f;
// The box margin the import sets.
constexpr float hairBoxMargin = 1.0f;
// Below this length a direction counts as none.
constexpr float hairDirectionEpsilon = 1e-12f;

// Texture coordinates: channel c holds one per vertex (a channel shorter
// than the vertex arrays answers none).
using HairUvwChannels = std::vector<std::vector<Vector>>;

struct HairStrandData : HairStrandLayout {
  std::vector<Vector> points;
  HairUvwChannels uvwChannels;
  std::vector<float> widths;
  std::vector<float> strandScale;  // empty: widths are not scaled
  std::vector<Vector> sideA, sideB;
  std::vector<unsigned> materialIds;  // empty: every strand's id is 0
  float boxMargin = 0;
  int generateW = 0;

  // Frees every array and zeroes every field but generateW; uniformCounts 1.
  void clear();
};

struct MovingHairStrandData : HairStrandLayout {
  std::vector<Vector> points;  // at normalized frame time 0
  HairUvwChannels uvwChannels;  // the interval's first sample's
  std::vector<Vector> sideA, sideB;
  std::vector<Vector> velocities, sideAVelocities, sideBVelocities;  // per unit of normalized frame time
  std::vector<unsigned> materialIds;
  float timeStart = 0, timeEnd = 0;
  float boxMargin = 0;
  int generateW = 0;

  void clear();
};

// The side vectors of a filled record: per strand vertex the two unit
// vectors across the strand's direction (computeTangentVectors), scaled by
// the width times the strand's scale, never below hairSideFloor; zero where
// the strand has no direction (coincident points).
void computeSideVectors(HairStrandData& record);

// The interval record from samples a (at normalized time fA) and b (at fB).
// When b holds other strands or another vertex layout than a, the interval
// is a's, at rest (no velocities), and the answer is false so that the
// caller can warn; true otherwise.
bool combineHairSamples(const HairStrandData& a, const HairStrandData& b, float fA, float fB,
                        MovingHairStrandData& out);

// Where a hit lies: strand s, segment k, parameter t along it.
struct HairStrandHit {
  int strand = 0, segment = 0;
  float t = 0;
};

// The answers at a hit on a record (either kind). A strand outside the
// record (or without segments) gives the neutral answer; a segment before
// the first is the root (t 0), one past the last the tip (t 1). The
// texture coordinates are those of `channel`, (0, 0, 0) for a channel the
// record does not hold.
template <class Record>
Vector hairUvwAt(const Record& r, HairStrandHit h, int channel = 0);
template <class Record>
Vector hairTangentAt(const Record& r, HairStrandHit h, const Vector& neutral);
template <class Record>
Vector hairPointAt(const Record& r, HairStrandHit h, const Vector& neutral);
template <class Record>
unsigned hairMaterialIdOf(const Record& r, int strand);

}  // namespace TUtils

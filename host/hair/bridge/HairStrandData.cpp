/*
 * Lays out strands in shared vertex arrays, derives their side vectors, joins two samples into a
 * moving interval and interpolates along a strand at a hit. Readers go through countOf and
 * firstOf, which turn a strand that does not fit into an empty one. Side vectors have to be
 * computed on both samples before they are combined, since the interval takes its side velocities
 * from them. The hit answers work on either record kind through templates.
 */
#include "host/hair/bridge/HairStrandData.h"

#include "shading/brdflib/LobeFrame.h"

#include <algorithm>

namespace TUtils {

int HairStrandLayout::countOf(int s) const {
  if (s < 0 || s >= strandCount || vertexCounts.empty()) return 0;
  const int n = uniformCounts ? vertexCounts[0] : (size_t(s) < vertexCounts.size() ? vertexCounts[size_t(s)] : 0);
  if (n < 2) return 0;
  // Summed in 64 bits so that a large start plus count cannot wrap and pass the test. With
  // vertexTotal 10, a strand starting at 8 with 3 vertices ends at 11 and counts as 0.
  const long long end = (long long)firstOf(s) + n;
  return firstOf(s) >= 0 && end <= vertexTotal ? n : 0;
}

int HairStrandLayout::firstOf(int s) const {
  if (s < 0 || s >= strandCount) return 0;
  if (uniformCounts) {
    const long long f = vertexCounts.empty() ? 0 : (long long)s * vertexCounts[0];
    // A start past the end is held at vertexTotal, where countOf then finds no room for two
    // vertices and answers 0.
    return f <= vertexTotal ? int(f) : vertexTotal;
  }
  return size_t(s) < firstVertex.size() ? firstVertex[size_t(s)] : 0;
}

bool HairStrandLayout::sameLayout(const HairStrandLayout& o) const {
  return strandCount == o.strandCount && vertexTotal == o.vertexTotal && uniformCounts == o.uniformCounts &&
         vertexCounts == o.vertexCounts && firstVertex == o.firstVertex;
}

void HairStrandData::clear() {
  // generateW is a setting rather than sample data, so it survives the reset.
  const int keep = generateW;
  *this = HairStrandData();
  generateW = keep;
}

void MovingHairStrandData::clear() { *this = MovingHairStrandData(); }

void computeSideVectors(HairStrandData& r) {
  r.sideA.assign(r.points.size(), Vector(0, 0, 0));
  r.sideB.assign(r.points.size(), Vector(0, 0, 0));
  const size_t have = std::min(r.points.size(), r.widths.size());
  for (int s = 0; s < r.strandCount; s++) {
    const int f = r.firstOf(s);
    // A strand whose points or widths are incomplete is skipped as a whole and keeps the zero side
    // vectors assigned above.
    const int n = size_t(f + r.countOf(s)) <= have ? r.countOf(s) : 0;
    const float scale = size_t(s) < r.strandScale.size() ? r.strandScale[size_t(s)] : 1.0f;
    const Vector* p = r.points.data() + f;
    for (int j = 0; j < n; j++) {
      // One-sided difference at root and tip, central difference between them. countOf answers 0
      // or at least 2, so p[1] and p[n - 2] exist whenever the loop runs.
      const Vector d = j == 0 ? p[1] - p[0] : j == n - 1 ? p[n - 1] - p[n - 2] : p[j + 1] - p[j - 1];
      const float len = d.length();
      Vector a(0, 0, 0), b(0, 0, 0);
      if (len > hairDirectionEpsilon) computeTangentVectors(d / len, a, b);
      const size_t g = size_t(f + j);
      const float w = std::max(r.widths[g] * scale, hairSideFloor);
      r.sideA[g] = a * w;
      r.sideB[g] = b * w;
    }
  }
}

bool combineHairSamples(const HairStrandData& a, const HairStrandData& b, float fA, float fB,
                        MovingHairStrandData& m) {
  m.clear();
  // Assigns the layout base alone; the arrays that differ between the two record kinds are filled
  // separately below.
  static_cast<HairStrandLayout&>(m) = a;
  m.uvwChannels = a.uvwChannels;
  m.materialIds = a.materialIds;
  m.timeStart = fA;
  m.timeEnd = fB;
  m.boxMargin = hairBoxMargin;
  m.generateW = a.generateW;
  const size_t n = a.points.size();
  // The second sample must also have its side vectors, or the interval stays at rest. Missing side
  // vectors in the first sample are read as zero instead.
  const bool matched = a.sameLayout(b) && b.points.size() == n && b.sideA.size() == n && b.sideB.size() == n;
  const float d = fB - fA;
  // Two samples at the same time would divide by zero, so they give a resting interval, still
  // reported as matched.
  const bool move = matched && d != 0;
  m.points.resize(n);
  m.sideA.resize(n);
  m.sideB.resize(n);
  m.velocities.assign(n, Vector(0, 0, 0));
  m.sideAVelocities.assign(n, Vector(0, 0, 0));
  m.sideBVelocities.assign(n, Vector(0, 0, 0));
  for (size_t v = 0; v < n; v++) {
    const Vector sa = v < a.sideA.size() ? a.sideA[v] : Vector(0, 0, 0);
    const Vector sb = v < a.sideB.size() ? a.sideB[v] : Vector(0, 0, 0);
    if (move) {
      m.velocities[v] = (b.points[v] - a.points[v]) / d;
      m.sideAVelocities[v] = (b.sideA[v] - sa) / d;
      m.sideBVelocities[v] = (b.sideB[v] - sb) / d;
    }
    // Carries the sample back to time 0, so that point + velocity * time meets both samples. With
    // x going from 2 at time 0.5 to 3 at time 1, the velocity is 2 and the stored x is 1. At rest
    // the sample is stored unchanged.
    m.points[v] = a.points[v] - m.velocities[v] * fA;
    m.sideA[v] = sa - m.sideAVelocities[v] * fA;
    m.sideB[v] = sb - m.sideBVelocities[v] * fA;
  }
  // An empty first sample makes an empty interval, whatever the second holds.
  return matched || a.strandCount == 0;
}

namespace {

// The hit moved onto the strand's segments; false for no strand.
bool place(const HairStrandLayout& r, HairStrandHit& h, int& n, int& first) {
  // A strand of n vertices has n - 1 segments, the last being n - 2. With 4 vertices, segment 3
  // becomes segment 2 with t 1, so callers may read the vertex after the segment's start.
  n = r.countOf(h.strand);
  if (n < 2) return false;
  first = r.firstOf(h.strand);
  if (h.segment < 0) {
    h.segment = 0;
    h.t = 0;
  } else if (h.segment > n - 2) {
    h.segment = n - 2;
    h.t = 1;
  }
  return true;
}

Vector unitOrSame(const Vector& v) {
  const float l = v.length();
  return l > hairDirectionEpsilon ? v / l : v;
}

}  // namespace

template <class Record>
Vector hairUvwAt(const Record& r, HairStrandHit h, int channel) {
  int n, f;
  if (channel < 0 || size_t(channel) >= r.uvwChannels.size() || !place(r, h, n, f)) return Vector(0, 0, 0);
  const std::vector<Vector>& uvw = r.uvwChannels[size_t(channel)];
  if (uvw.size() < size_t(f + n)) return Vector(0, 0, 0);
  const Vector& a = uvw[size_t(f + h.segment)];
  const Vector& b = uvw[size_t(f + h.segment + 1)];
  Vector out = a * (1 - h.t) + b * h.t;
  // Replaces the stored w by the vertex position along the strand, counted in segments and not in
  // length: 5 vertices, segment 2 and t 0.5 give 2.5 / 4 = 0.625.
  if (r.generateW) out.z = (float(h.segment) + h.t) / float(n - 1);
  return out;
}

template <class Record>
Vector hairTangentAt(const Record& r, HairStrandHit h, const Vector& neutral) {
  int n, f;
  if (!place(r, h, n, f)) return neutral;
  const Vector* p = r.points.data() + f;
  const int k = h.segment;
  // Tangents are taken at the segment's two end vertices and blended. Neighbouring segments
  // compute the same tangent at their shared vertex, so shading does not jump there. The blend is
  // not normalized again and can be shorter than 1 where the strand bends.
  const Vector t0 = unitOrSame(k == 0 ? p[1] - p[0] : p[k + 1] - p[k - 1]);
  const Vector t1 = unitOrSame(k + 1 == n - 1 ? p[k + 1] - p[k] : p[k + 2] - p[k]);
  return t0 * (1 - h.t) + t1 * h.t;
}

template <class Record>
Vector hairPointAt(const Record& r, HairStrandHit h, const Vector& neutral) {
  int n, f;
  if (!place(r, h, n, f)) return neutral;
  return r.points[size_t(f + h.segment)] * (1 - h.t) + r.points[size_t(f + h.segment + 1)] * h.t;
}

template <class Record>
unsigned hairMaterialIdOf(const Record& r, int s) {
  return s >= 0 && s < r.strandCount && size_t(s) < r.materialIds.size() ? r.materialIds[size_t(s)] : 0u;
}

template Vector hairUvwAt(const HairStrandData&, HairStrandHit, int);
template Vector hairUvwAt(const MovingHairStrandData&, HairStrandHit, int);
template Vector hairTangentAt(const HairStrandData&, HairStrandHit, const Vector&);
template Vector hairTangentAt(const MovingHairStrandData&, HairStrandHit, const Vector&);
template Vector hairPointAt(const HairStrandData&, HairStrandHit, const Vector&);
template Vector hairPointAt(const MovingHairStrandData&, HairStrandHit, const Vector&);
template unsigned hairMaterialIdOf(const HairStrandData&, int);
template unsigned hairMaterialIdOf(const MovingHairStrandData&, int);

}  // namespace TUtils

/*
 * Gathers static triangles into one open geometry at a time and gives each geometry a handle equal
 * to firstHandle plus its index. Triangles enter through take; close then settles the base and
 * span of their identifiers, and only after that does find return the geometry.
 */
#include "raycast/rayserver/SharedGeometryTable.h"

#include "framework/base/Matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TeskRaycast {

int SharedGeometryTable::open() {
  close();
  geometries.push_back(std::make_unique<SharedGeometry>());
  openIndex = int(geometries.size()) - 1;
  return firstHandle + openIndex;
}

void SharedGeometryTable::close() {
  if (openIndex < 0) return;
  SharedGeometry& g = *geometries[size_t(openIndex)];
  openIndex = -1;
  if (g.triangles.empty()) return;
  if (!g.baseGiven) {
    g.base = g.triangles[0].id;
    for (const SimpleStaticTriangle& t : g.triangles) g.base = std::min(g.base, t.id);
  }
  uint32_t last = 0;
  // Offsets are formed unsigned, so a wide identifier range cannot overflow a signed int;
  // identifiers 10 to 14 with base 10 give last 4 and span 5.
  for (const SimpleStaticTriangle& t : g.triangles) last = std::max(last, uint32_t(t.id) - uint32_t(g.base));
  g.span = last + 1;
}

void SharedGeometryTable::announceBase(int firstId) {
  if (openIndex < 0) return;
  SharedGeometry& g = *geometries[size_t(openIndex)];
  // The first announcement stands; later ones are ignored.
  if (g.baseGiven) return;
  g.base = firstId;
  g.baseGiven = true;
}

bool SharedGeometryTable::take(GeometryGenerator* owner, int id, const float vertices[9]) {
  if (openIndex < 0) return false;
  // Guards both the vector, which may reallocate as it grows, and the box.
  CriticalSectionGuardOf<CriticalSection> guard(lock);
  SharedGeometry& g = *geometries[size_t(openIndex)];
  SimpleStaticTriangle& t = g.triangles.emplace_back();
  t.owner = owner;
  t.id = id;
  std::memcpy(t.p, vertices, sizeof(t.p));
  for (int k = 0; k < 3; k++) g.box.addPoint(t.vertex(k));
  return true;
}

SharedGeometry* SharedGeometryTable::find(int handle) {
  const long k = long(handle) - firstHandle;
  if (k < 0 || k >= long(geometries.size()) || k == openIndex) return nullptr;
  return geometries[size_t(k)].get();
}

const SharedGeometry* SharedGeometryTable::find(int handle) const {
  return const_cast<SharedGeometryTable*>(this)->find(handle);
}

void SharedGeometryTable::reset() {
  // Must precede the clear, which loses the count: after handles 0 to 2 the next is 3, and old
  // handle 2 gives k = -1 in find.
  firstHandle += int(geometries.size());
  geometries.clear();
  openIndex = -1;
}

bool finiteTransforms(const TraceTransform* transforms, int count) {
  for (int i = 0; i < count; i++) {
    const TraceTransform& T = transforms[i];
    for (int c = 0; c < 3; c++)
      for (int a = 0; a < 3; a++)
        if (!std::isfinite(T.m[c][a])) return false;
    if (!std::isfinite(T.offs.x) || !std::isfinite(T.offs.y) || !std::isfinite(T.offs.z)) return false;
  }
  return true;
}

}  // namespace TeskRaycast

// The shared geometries of a ray server's frame: the static triangles a
// geometry source added once, in its own space, between the server's
// beginSharedGeometry and endSharedGeometry, kept under a handle for the
// instances that place them. Handles keep rising across reset, so a handle
// of an earlier frame finds nothing.
//
// take() may be called from several threads (it locks); open, close and
// reset run on the thread that adds the geometry, while nothing is queried.
#pragma once
#include "framework/base/Box.h"
#include "framework/base/CriticalSection.h"
#include "raycast/rayserver/SimpleStaticTriangle.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace TUtils {
struct TraceTransform;
}

namespace TeskRaycast {

using namespace TUtils;

struct SharedGeometry {
  std::vector<SimpleStaticTriangle> triangles;
  std::vector<int32_t> ids;  // for a server that lists them apart
  int32_t base = 0;          // the identifier a placed copy's firstId stands for
  bool baseGiven = false;
  uint32_t span = 0;         // identifiers from base that the triangles use (set at close)
  StaticBox box;             // of the triangles, in their own space

  // The identifier a placed copy with firstId reports for a triangle of
  // shared identifier `id` (wrapping as identifiers do).
  int32_t placedId(int32_t firstId, int32_t id) const {
    return int32_t(uint32_t(firstId) + (uint32_t(id) - uint32_t(base)));
  }
};

class SharedGeometryTable {
public:
  // Opens a new shared geometry; its handle. One is open at a time (an
  // open one is closed first).
  int open();
  void close();
  // The open geometry's first identifier, as its mesh announces it.
  void announceBase(int firstId);
  // Takes a static triangle into the open geometry; false when none is open.
  bool take(GeometryGenerator* owner, int id, const float vertices[9]);
  // The geometry of a handle, or null (unknown, of an earlier frame, still open).
  const SharedGeometry* find(int handle) const;
  SharedGeometry* find(int handle);
  // Forgets every geometry (the frame's end).
  void reset();
  bool empty() const { return geometries.empty(); }

private:
  CriticalSection lock;
  std::vector<std::unique_ptr<SharedGeometry>> geometries;
  int firstHandle = 0;  // the handle of geometries[0]
  int openIndex = -1;
};

// Whether every component of `count` transforms is finite.
bool finiteTransforms(const TraceTransform* transforms, int count);

}  // namespace TeskRaycast

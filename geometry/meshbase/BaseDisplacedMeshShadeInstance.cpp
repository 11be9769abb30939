/*
 * Maps a hit on a displaced grid back to the undisplaced surface. getOriginalPoint picks the
 * static or moving helper by the template argument; the helper finds the displaced triangle that
 * was hit, turns the point into weights in it and has the grid apply them to the original cell.
 * Velocity goes to a temporary mesh shade instance, while other interface queries go to the
 * reference-mesh base.
 */
#include "geometry/meshbase/BaseDisplacedMeshShadeInstance.h"

#include "geometry/meshbase/BaseMeshInstance.h"
#include "geometry/meshbase/BaseMeshShadeInstance.h"
#include "framework/MovingTriangle.h"
#include "framework/StaticTriangle.h"
#include "geometry/displacedmesh/StaticGrid.h"
#include "platform/core/TeskContext.h"

namespace TUtils {

template <int Moving>
BaseDisplacedMeshShadeInstance<Moving>::BaseDisplacedMeshShadeInstance(int sampleIndex, BaseMeshInstance* owner)
    : BaseShadeInstanceReferenceMesh<Moving>(sampleIndex, owner) {}

template <int Moving>
PluginInterface* BaseDisplacedMeshShadeInstance<Moving>::getInterface(PluginInterfaceId id) {
  if (id == EXT_ORIGINAL_POINT_INTERFACE) return static_cast<OriginalPointInterface*>(this);
  return BaseShadeInstanceReferenceMesh<Moving>::getInterface(id);
}

template <int Moving>
Vector BaseDisplacedMeshShadeInstance<Moving>::getVelocity(const TeskContext& context) {
  BaseMeshShadeInstance<Moving> mesh(this->sampleIndex, this->meshOwner());
  return mesh.getVelocity(context);
}

namespace {

// The cell weights of p in the triangle K.
Vector cellWeights(const Vector K[3], const Vector& p) {
  // The two solved coordinates belong to K[1] and K[2]; K[0] takes the rest, so the weights sum to
  // 1. For b = (0.25, 0.5) the result is (0.25, 0.25, 0.5).
  float b[2];
  getBasisCoords(K[1] - K[0], K[2] - K[0], p - K[0], b);
  return Vector(1 - b[0] - b[1], b[0], b[1]);
}

bool staticOriginal(const GenericPrimitive* primitive, const Vector& point, Vector& out) {
  const StaticGrid* grid = dynamic_cast<const StaticGrid*>(primitive->owner);
  if (!grid) return false;
  const int cell = grid->cellIndex(primitive);
  Vector K[3];
  // The grid supplies the corners for its own cell type, and a triangle primitive brings its own;
  // another kind gives false.
  if (primitive->getType() == StaticGrid::cellType) {
    if (!grid->getTriangleVertices(cell, 0, K)) return false;
  } else if (const StaticTriangle* t = dynamic_cast<const StaticTriangle*>(primitive)) {
    for (int i = 0; i < 3; i++) K[i] = t->vertex(i);
  } else {
    return false;
  }
  return grid->getOriginalPoint(cell, cellWeights(K, point), 0, out);
}

bool movingOriginal(const GenericPrimitive* primitive, const Vector& point, float s, double time, Vector& out) {
  const MovingGrid* grid = dynamic_cast<const MovingGrid*>(primitive->owner);
  if (!grid) return false;
  const int cell = grid->cellIndex(primitive);
  Vector K[3];
  if (primitive->getType() == MovingGrid::cellType) {
    if (!grid->getTriangleVertices(cell, float(time), K)) return false;
  } else if (const MovingTriangle* t = dynamic_cast<const MovingTriangle*>(primitive)) {
    for (int i = 0; i < 3; i++) K[i] = t->position(i) + t->motion(i) * s;
  } else {
    return false;
  }
  return grid->getOriginalPoint(cell, cellWeights(K, point), float(time), out);
}

}  // namespace

template <int Moving>
Vector BaseDisplacedMeshShadeInstance<Moving>::getOriginalPoint(const Vector& point, const TeskContext& context) {
  const GenericPrimitive* primitive = context.rayresult.hitPrimitive;
  Vector undisplaced = point;
  if (primitive) {
    Vector p;
    bool found;
    if (Moving) {
      // Position of the ray time within this segment, used for the linear corner motion: with 3
      // samples, time 0.75 and sampleIndex 1 it is 0.75 * 2 - 1 = 0.5. The grid's calls take the
      // unscaled time instead.
      const float s = float(context.rayTime) * float(this->meshOwner()->sampleCount - 1) - float(this->sampleIndex);
      found = movingOriginal(primitive, point, s, context.rayTime, p);
    } else {
      found = staticOriginal(primitive, point, p);
    }
    // p is used only after a successful lookup; otherwise the hit point itself is converted below.
    if (found) undisplaced = p;
  }
  return this->worldToObjectPoint(context, undisplaced);
}

template class BaseDisplacedMeshShadeInstance<0>;
template class BaseDisplacedMeshShadeInstance<1>;

}  // namespace TUtils

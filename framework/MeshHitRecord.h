// The part of a triangle hit's record that every mesh generator, dynamic
// mesh and triangle-emitting generator (sprites, the sphere light) fills
// alike, whether the mesh moves or not: who answers for the hit,
// its identifier, distance, point and barycentric weights.
#pragma once
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRayServer.h"

namespace TUtils {

inline void fillMeshHitBase(const RayRecord& hit, IntersectionData& info, TeskShadeData* shadeData,
                            TeskShadeInstance* shadeInstance, DefaultTeskShadeData* shadeDataBase, void* handle) {
  info.primitive = hit.hit.primitive;
  info.shadeData = shadeData;
  info.shadeInstance = shadeInstance;
  info.shadeDataBase = shadeDataBase;
  info.volume = nullptr;
  info.handle = handle;
  info.extra = nullptr;
  info.hitValue = double(hit.hit.surfaceTag);
  const double t = hit.hit.distance;
  info.distance = t;
  info.hitPoint = TracePoint(hit.origin[0] + t * hit.direction[0], hit.origin[1] + t * hit.direction[1],
                             hit.origin[2] + t * hit.direction[2]);
  info.bary = Vector(hit.hit.coords[0], hit.hit.coords[1], hit.hit.coords[2]);
}

}  // namespace TUtils

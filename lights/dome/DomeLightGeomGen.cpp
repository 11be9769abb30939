/*
 * Lets rays that hit no surface see the dome. addGeometry registers the primitive with geomGen as
 * its generator; intersect then accepts or refuses a ray, setupHit describes an accepted one, and
 * Shader passes the shading back to the light. The stamps tie intersect to the trace: once a ray
 * level has been answered for a serial, that level is refused for the same serial.
 */
#include "lights/dome/DomeLightGeomGen.h"

#include "lights/dome/DomeLight.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

void DomeLight::addGeometry(TeskRenderer* r) {
  if (!enabled || !r) return;
  RayServerInterface* server = r->getSequenceData().rayServer;
  if (!server) return;
  geomGen.ownerLink = nullptr;
  geomGen.primitiveId = server->newId();
  primitive.light = this;
  primitive.stamps = &hitStampCache;
  server->addPrimitive(&primitive, &geomGen, server->newId());
}

// The cheap refusals first: the primitive meets every ray of the frame.
int DomeLightPrimitive::intersect(RayRecord& ray) {
  DomeLight* L = light;
  TeskContext* C = ray.context;
  // Plain visibility queries (no context) ask about surfaces: the dome is none.
  if (!L || !C) return 0;
  const Vector d(ray.direction[0], ray.direction[1], ray.direction[2]);
  // The light's direction points away from the pole, so a hemisphere refuses rays that run along
  // it; a ray along the horizon passes.
  if (!L->spherical && dotf(d, L->direction) > 0) return 0;
  CacheTable<LightStampEntry>* table = stamps ? stamps->table(C->threadIndex) : nullptr;
  const int level = C->rayDepth;
  if (table && level >= 0 && level < table->count() && (*table)[level].stamp == int(C->traceSerial)) return 0;
  if (ray.hit.primitive) return 0;
  const unsigned f = C->rayFlags;
  const bool diffuse = (f & rayFlagGI) != 0, reflection = (f & rayFlagReflection) != 0;
  // GI rays skip these tests, so an invisible dome still lights the scene through them; it also
  // stays visible in reflections.
  if (!diffuse) {
    TeskRenderer* r = C->renderer ? C->renderer : L->renderer;
    if (r && r->getSequenceData().options.lightOnlyGI) return 0;
    if (L->invisible && !reflection) return 0;
  }
  if (!(L->affectFlags & lightFlagDiffuse) && diffuse) return 0;
  if (reflection && (!L->affectReflections || !L->lightListContains(*C))) return 0;
  // A ray of limited length ends before infinity, and a shadow ray stopped by the dome would block
  // the dome's own light.
  if (C->rayMax < 1e16 || (f & rayFlagShadow)) return 0;

  ray.hit.primitive = this;
  ray.hit.coords[0] = ray.hit.coords[1] = ray.hit.coords[2] = 0;
  ray.hit.surfaceTag = int64_t(id);
  if (table && level >= 0) {
    const int old = table->count();
    if (level >= old) {
      table->setCount(level + 1);
      // New entries are zeroed so that no leftover value passes for a stamp: growing from 2
      // entries to reach level 4 clears entries 2 to 4.
      for (int i = old; i <= level; i++) (*table)[i] = LightStampEntry{0, 0};
    }
    (*table)[level] = LightStampEntry{int(C->traceSerial), 1};
  }
  return 1;
}

// DomeLightGeomGen -------------------------------------------------------------

int DomeLightGeomGen::setupHit(const RayRecord& ray, IntersectionData& info) {
  info = IntersectionData();
  info.primitive = ray.hit.primitive;
  info.shadeData = this;
  info.shadeDataBase = this;
  info.hitValue = double(ray.hit.surfaceTag);
  info.bary = Vector(ray.hit.coords[0], ray.hit.coords[1], ray.hit.coords[2]);
  info.distance = ray.hit.distance;
  const Vector d(ray.direction[0], ray.direction[1], ray.direction[2]);
  info.gnormal = info.normal = -d;
  const double t = ray.hit.distance;
  info.hitPoint = TracePoint(ray.origin[0] + d.x * t, ray.origin[1] + d.y * t, ray.origin[2] + d.z * t);
  return 1;
}

int DomeLightGeomGen::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) {
  int filled = 0;
  // The indices address both arrays: {2, 5} fills values[2] and values[5] and answers 2.
  for (int i = 0; i < count; i++) filled += setupHit(rays[indices[i]], values[indices[i]]);
  return filled;
}

PluginInterface* DomeLightGeomGen::getInterface(PluginInterfaceId id) {
  // Each cast picks a different base of its object, whose address may differ, so the pointer must
  // not be returned without it.
  if (id == EXT_LIGHT) return light ? static_cast<LightInterface*>(light) : nullptr;
  if (id == EXT_RTLIGHT) return light ? static_cast<RTLightInterface*>(light) : nullptr;
  if (id == EXT_DEFAULT_SHADE_DATA) return static_cast<DefaultTeskShadeData*>(this);
  return TeskShadeData::getInterface(id);
}

int DomeLightGeomGen::getInstanceID() { return light ? light->renderId : 0; }
int DomeLightGeomGen::getPrimaryVisibility() { return light && light->invisible ? 0 : 1; }
int DomeLightGeomGen::getObjectID() { return light ? light->objectID : 0; }

void DomeLightGeomGen::Shader::shade(TeskContext& rc) {
  if (light) light->shadeSurface(rc);
}

}  // namespace TUtils

/*
 * Stands in for the current surface while a map is evaluated at a displaced point. The constructor
 * remembers the context's surface and looks up its parts before installing itself; from then on
 * queries arrive at getInterface and the forwarding methods. Those put the old surface back for
 * the length of one call and add the offset to its answer. Destruction undoes the installation.
 */
#include "textures/mayastyle/ParticleShiftedSurface.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

class ParticleTexPlugin::ShiftedSurface::Previous {
public:
  Previous(const ShiftedSurface& s)
      : context(s.context), data(context.rayresult.shadeData), instance(context.rayresult.shadeInstance) {
    context.rayresult.shadeData = s.prevData;
    context.rayresult.shadeInstance = s.prevInstance;
  }
  ~Previous() {
    context.rayresult.shadeData = data;
    context.rayresult.shadeInstance = instance;
  }
  Previous(const Previous&) = delete;
  Previous& operator=(const Previous&) = delete;

private:
  TeskContext& context;
  TeskShadeData* const data;
  TeskShadeInstance* const instance;
};

ParticleTexPlugin::ShiftedSurface::ShiftedSurface(TeskContext& rc, const Vector& offset)
    : context(rc),
      prevData(rc.rayresult.shadeData),
      prevInstance(rc.rayresult.shadeInstance),
      offset(offset),
      prevFlags(rc.rayFlags),
      restore(rc) {
  if (prevData) prevMapped = static_cast<MappedSurface*>(prevData->getInterface(EXT_MAPPED_SURFACE));
  if (prevInstance) {
    prevReferenced = static_cast<ReferencedSurface*>(prevInstance->getInterface(EXT_REFERENCED_SURFACE));
    prevDefault = static_cast<DefaultTeskShadeInstance*>(prevInstance->getInterface(EXT_DEFAULT_SHADE_INSTANCE));
    prevObject = static_cast<ObjectShadeInstance*>(prevInstance->getInterface(EXT_OBJECT_SHADE_INSTANCE));
  }
  // The owner is set before the instance is installed, since its getInterface dereferences it.
  instance.owner = this;
  restore.setShadeData(this);
  restore.setShadeInstance(&instance);
  rc.rayFlags |= rayFlagNoResultCache | rayFlagNoUVWCache;
}

// The members go after this body in reverse order of declaration, so `restore` is destroyed before
// the instance it had installed.
ParticleTexPlugin::ShiftedSurface::~ShiftedSurface() { context.rayFlags = prevFlags; }

PluginInterface* ParticleTexPlugin::ShiftedSurface::getInterface(PluginInterfaceId id) {
  if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
  if (id == EXT_REFERENCED_SURFACE) return static_cast<ReferencedSurface*>(this);
  if (id == EXT_OBJECT_SHADE_INSTANCE) return prevObject;
  if (id == EXT_DEFAULT_SHADE_INSTANCE) return prevDefault;
  return nullptr;
}

// The swap acts on the stored context, so the forwarded call sees it only if c is that same
// context.
Transform ParticleTexPlugin::ShiftedSurface::getLocalUVWTransform(const TeskContext& c, int channel) {
  Transform t = Transform::identity();
  if (prevMapped) {
    const Previous previous(*this);
    t = prevMapped->getLocalUVWTransform(c, channel);
  }
  t.offs += offset;
  return t;
}

Vector ParticleTexPlugin::ShiftedSurface::getUVWcoords(const TeskContext& c, int channel) {
  if (!prevMapped) return offset;
  const Previous previous(*this);
  return prevMapped->getUVWcoords(c, channel) + offset;
}

bool ParticleTexPlugin::ShiftedSurface::hasMapChannel(const TeskContext& c, int channel) {
  // Every channel is claimed here because getUVWcoords answers the bare offset for whichever one
  // is asked.
  if (!prevMapped) return true;
  const Previous previous(*this);
  return prevMapped->hasMapChannel(c, channel);
}

Vector ParticleTexPlugin::ShiftedSurface::getReferencePoint(const TeskContext& c) {
  const Previous previous(*this);
  if (prevReferenced) return prevReferenced->getReferencePoint(c) + offset;
  TracePoint scene;
  if (c.renderer) scene = c.renderer->getFrameData().pointOffset;
  if (prevDefault) return prevDefault->getBasePoint(c, 1) + scene.toVector() + offset;
  const TracePoint& h = c.rayresult.hitPoint;
  // The scene offset is added before narrowing to float, so large values that cancel don't lose
  // their small digits first.
  return Vector(float(h.x + scene.x), float(h.y + scene.y), float(h.z + scene.z)) + offset;
}

}  // namespace TUtils

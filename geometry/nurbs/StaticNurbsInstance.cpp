#include "geometry/nurbs/StaticNurbsInstance.h"

#include "geometry/nurbs/GeomStaticNURBS.h"
#include "platform/core/TeskPluginParameter.h"

namespace TUtils {

StaticNurbsInstance::StaticNurbsInstance(GeomStaticNURBS& nurbs, MaterialInterface* material, BSDFInterface* bsdf,
                                         int renderID, PluginBase* registry, LightListInterface* lightList,
                                         const TraceTransform& tm, int objectID, const char* userAttributes,
                                         int primaryVisibility)
    : BaseInstance(static_cast<TeskPlugin*>(&nurbs), material, bsdf, renderID, registry, lightList, tm, objectID,
                   userAttributes, primaryVisibility),
      nurbs(nurbs) {
  readGivenValues(nurbs);
  if (TeskPluginParameter* p = nurbs.referenceNurbs) {
    PluginBase* object = p->getPlugin(0, 0);
    PluginInterface* info = object ? object->getInterface(EXT_NURBS_INFO_INTERFACE) : nullptr;
    if (info) referenceNurbs = static_cast<GeomStaticNURBS*>(static_cast<TeskPlugin*>(info->getPlugin()));
  }
  if (nurbs.referenceTransform) referenceTransform = nurbs.referenceTransform->getTransform(0, 0);
}

void StaticNurbsInstance::compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms,
                                          const double* times, int count) {
  BaseInstance::compileGeometry(renderer, transforms, times, count);
  if (!times) return;
  for (int i = 0; i < count; i++) nurbs.compile(times[i]);
}

}  // namespace TUtils

/*
 * Gives the render loop a geometry whose instances link themselves to a host scene when they are
 * compiled. newInstance makes such an instance for a loop node, and its compile passes the "node"
 * name and itself to the active host scene. That scene looks the name up when it adds its own
 * geometry, so the compile has to come after the scene's frameBegin and before its addGeometry.
 */
#include "platform/renderer/HostGeometry.h"

#include "framework/PluginDescList.h"
#include "platform/renderer/HostScene.h"

namespace TUtils {

namespace {

class HostGeometryInstance : public BaseInstance {
public:
  HostGeometryInstance(HostGeometry* plugin, MaterialInterface* material, BSDFInterface* bsdf, int instanceID,
                       PluginBase* registry, LightListInterface* lightList, const TraceTransform& transform,
                       int objectID, const char* userAttributes, int primaryVisibility)
      : BaseInstance(static_cast<TeskPlugin*>(plugin), material, bsdf, instanceID, registry, lightList, transform,
                     objectID, userAttributes, primaryVisibility),
        geometry(plugin) {}

  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override {
    BaseInstance::compileGeometry(renderer, transforms, times, count);
    // With no active host scene, as when its file did not load, the instance stays an ordinary one
    // and nothing is linked.
    if (HostScene* scene = activeHostScene()) scene->setCoreInstance(geometry->node.ptr(), this);
  }

  // Not owned: the plug-in must outlive the instance, which reads the node name from it at each
  // compile.
  HostGeometry* geometry;
};

}  // namespace

void HostGeometry::declareParams(ParamBlock<HostGeometry> p) {
  p.String("node", "", "The host node whose host object renders through this node").bind(&HostGeometry::node);
}

BaseInstance* HostGeometry::newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID,
                                        PluginBase* registry, LightListInterface* lightList, const Transform& tm,
                                        int objectID, const char* userAttributes, int primaryVisibility) {
  return new HostGeometryInstance(this, material, bsdf, renderID, registry, lightList, TraceTransform(tm), objectID,
                                  userAttributes, primaryVisibility);
}

PluginDesc* hostGeometryDesc() {
  static PluginClassDesc<HostGeometry> desc(2026122810, "HostGeometry", {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN});
  return &desc;
}

}  // namespace TUtils

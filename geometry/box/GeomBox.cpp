/*
 * Turns the size parameters of a box plug-in into one render instance per call of newInstance and
 * hands its geometry to the ray server. Parameters are copied into the instance when it is made;
 * compileGeometry later checks them, sets up the root primitive and registers it.
 */
#include "geometry/box/GeomBox.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"

#include <cmath>

namespace TUtils {

void GeomBox::declareParams(ParamBlock<GeomBox> p) {
  p.Float("size_x", 1, "The size in the X direction").bind(&GeomBox::sizeX);
  p.Float("size_y", 1, "The size in the Y direction").bind(&GeomBox::sizeY);
  p.Float("size_z", 1, "The size in the Z direction").bind(&GeomBox::sizeZ);
  p.Bool("is_volumetric", false, "true to handle the case when the camera is inside the box").bind(&GeomBox::isVolumetric);
}

BaseInstance* GeomBox::newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID,
                                   PluginBase* registry, LightListInterface* lightList, const Transform& tm,
                                   int objectID, const char* userAttributes, int primaryVisibility) {
  auto* b = new BoxInstance(this, material, bsdf, renderID, registry, lightList, TraceTransform(tm), objectID,
                            userAttributes, primaryVisibility);
  // Copied, so compileGeometry reads the instance's own values and not the plug-in's.
  b->size[0] = sizeX;
  b->size[1] = sizeY;
  b->size[2] = sizeZ;
  b->isVolumetric = isVolumetric;
  return b;
}

BoxInstance::BoxInstance(GeomBox* plugin, MaterialInterface* material, BSDFInterface* bsdf, int instanceID,
                         PluginBase* registry, LightListInterface* lightList, const TraceTransform& transform,
                         int objectID, const char* userAttributes, int primaryVisibility)
    : BaseInstance(static_cast<TeskPlugin*>(plugin), material, bsdf, instanceID, registry, lightList, transform,
                   objectID, userAttributes, primaryVisibility),
      size{1, 1, 1},
      isVolumetric(0) {}

void BoxInstance::compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                                  int count) {
  // Runs first because the sample count, singular flag and transforms used below belong to the
  // base class.
  BaseInstance::compileGeometry(renderer, transforms, times, count);
  RayServerInterface* server = renderer ? renderer->getSequenceData().rayServer : nullptr;
  if (!server || sampleCount < 1 || singular) return;
  for (float s : size)
    if (!(s > 0) || !std::isfinite(s)) {
      // Zero, negative, infinite and NaN sizes end here; NaN is caught because !(s > 0) holds for
      // it, while s <= 0 would not.
      if (ProgressCallback* log = renderer->getSequenceData().progress)
        log->warning("GeomBox: the box size (%g, %g, %g) is not positive; the box is not rendered\n", size[0],
                     size[1], size[2]);
      return;
    }
  // Centred on the origin, as faceNormal requires: size (2, 4, 6) runs from (-1, -2, -3) to (1, 2,
  // 3).
  const StaticBox local(Vector(-size[0], -size[1], -size[2]) * 0.5f, Vector(size[0], size[1], size[2]) * 0.5f);
  root.setup(sampleTransforms[0], local, renderer, isVolumetric);
  // Comes after setup so that the bounds are ready. The server is given the address of a member,
  // so the instance must outlive the registration.
  server->addStaticDynamicPrimitive(&root, nullptr, server->newId());
}

namespace {

PluginClassDesc<GeomBox> boxDesc(2010082301, "GeomBox", {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN});
// Takes the address of boxDesc, which is therefore defined before it.
SingleLibDesc boxLibDesc("GeomBox", "A box primitive for Tesk; useful for fluid boxes", &boxDesc);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::boxLibDesc; }

// The core type "HostGeometry": the geometry of a render-loop Node that
// stands for a host node whose host object renders through its
// TRenderObject part (HostSceneEntries makes both). Parameter: "node" (the
// host node's name). Its render instance adds nothing itself: at each
// frame's compile it hands itself to the render's HostScene as the node's
// core instance (material, identifiers, light list of the Node), and the
// host object's render instance registers its primitives with it as the
// owner of their hits' shade data. The loop's scene thread only.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskStaticGeomSource.h"
#include "framework/base/CharString.h"

namespace TUtils {

class HostGeometry : public TeskStaticGeomSource {
public:
  explicit HostGeometry(TeskPluginDesc* desc) : TeskStaticGeomSource(desc) {}
  static void declareParams(ParamBlock<HostGeometry> p);
  BaseInstance* newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID, PluginBase* registry,
                            LightListInterface* lightList, const Transform& tm, int objectID,
                            const char* userAttributes, int primaryVisibility) override;

  CharString node;
};

PluginDesc* hostGeometryDesc();

}  // namespace TUtils

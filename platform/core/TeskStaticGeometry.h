// The core's base of render instances: what the core calls on the instance a
// geometry plug-in made for one scene node. Per frame: compileGeometry with
// the node's transform at each motion sample, shading, then clearGeometry.
#pragma once
#include "framework/base/PluginBase.h"

namespace TUtils {

class BSDFInterface;
class LightListInterface;
class MaterialInterface;
class TeskContext;
class TeskRenderer;
class TeskShadeData;
struct TraceTransform;

class TeskStaticGeometry : public PluginBase {
public:
  virtual void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                               int count) {}
  // Answers what unregistering answered (0 when nothing was registered).
  virtual int clearGeometry() = 0;
  virtual void updateMaterial(MaterialInterface* material, BSDFInterface* bsdf, int instanceID, void* record,
                              LightListInterface* lightList, int objectID) {}
  virtual TeskShadeData* queryShadeData(TeskContext& context, int a, int b) { return nullptr; }
  virtual void* getTimeGeometry(TeskContext& context) { return nullptr; }
};

}  // namespace TUtils

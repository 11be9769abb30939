// The TrimmingRegion data plug-in: one region of a surface's trims, an outer
// loop and holes, each loop a list of NURBSCurve objects in order. It refills
// its references at every frameBegin (they do not own the curves); elements
// that are no curve are skipped with one warning per parameter and frame.
// Others recognise it by NURBS_TRIMMING_REGION_INTERFACE. Frame set-up
// thread only.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/TeskPlugin.h"
#include "geometry/nurbs/NurbsInterfaces.h"

#include <vector>

namespace TUtils {

class NURBSCurvePlugin;

class NURBSTrimmingRegionPlugin : public TeskPlugin {
public:
  explicit NURBSTrimmingRegionPlugin(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<NURBSTrimmingRegionPlugin> p);

  PluginInterfaceId getId() override { return NURBS_TRIMMING_REGION_INTERFACE; }
  PluginInterface* getInterface(PluginInterfaceId id) override;
  // Reads the references at the frame time; the core's frameBegin is not called.
  void frameBegin(TeskRenderer* renderer) override;

  // The region object `object` is, or null when it answers no NURBS_TRIMMING_REGION_INTERFACE.
  static NURBSTrimmingRegionPlugin* from(PluginBase* object);

  std::vector<std::vector<NURBSCurvePlugin*>> holes;  // one list per hole, in loop order
  std::vector<NURBSCurvePlugin*> outer;

private:
  TeskPluginParameter* innerCurves = nullptr;
  TeskPluginParameter* outerCurve = nullptr;
};

}  // namespace TUtils

// The NURBSCurve data plug-in: one trimming curve of a surface's parameter
// domain, island or hole, refilled from its parameters at every frameBegin.
// Others recognise it by NURBS_CURVE_INTERFACE (its EXT_TESK_PLUGIN part,
// whose getId reports that identifier) and read `curve` directly.
// Frame set-up thread only.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/TeskPlugin.h"
#include "geometry/nurbs/NurbsInterfaces.h"

namespace TUtils {

class NURBSCurvePlugin : public TeskPlugin {
public:
  explicit NURBSCurvePlugin(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<NURBSCurvePlugin> p);

  PluginInterfaceId getId() override { return NURBS_CURVE_INTERFACE; }
  PluginInterface* getInterface(PluginInterfaceId id) override;
  // Reads the curve at the frame time; the core's frameBegin is not called.
  void frameBegin(TeskRenderer* renderer) override;

  // The curve object `object` is, or null when it answers no NURBS_CURVE_INTERFACE.
  static NURBSCurvePlugin* from(PluginBase* object);

  TrimCurve curve;

private:
  TeskPluginParameter* degree = nullptr;
  TeskPluginParameter* cvs = nullptr;
  TeskPluginParameter* knotVector = nullptr;
  TeskPluginParameter* boundary = nullptr;
};

}  // namespace TUtils

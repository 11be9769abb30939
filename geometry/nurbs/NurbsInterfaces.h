// The interface parts the NURBS plug-ins answer to each other: the curve and
// region identifiers (answered by their EXT_TESK_PLUGIN part, through which
// the caller reaches the object and reads its data), the trims complex's
// decoder part, and the part that marks an object as a NURBS surface.
// Parts live inside their object; calls come from the frame set-up thread.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "geometry/nurbs/TrimCurve.h"

namespace TUtils {

class ProgressCallback;

constexpr PluginInterfaceId NURBS_CURVE_INTERFACE = 2005022114;
constexpr PluginInterfaceId NURBS_TRIMMING_REGION_INTERFACE = 2005210218;

class TrimsComplexInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return NURBS_TRIMS_COMPLEX_INTERFACE; }
  const char* getName() override { return "NURBS_TRIMS_COMPLEX_INTERFACE"; }
  // Fills `regions` from the object's lists at `time`, decoding them anew;
  // a problem with the lists is written to `log` (may be null).
  virtual void getTrims(TrimRegionList& regions, double time, ProgressCallback* log) = 0;
};

// Only the base operations: its presence says "this is a GeomStaticNURBS".
class NurbsInfoInterface : public PluginInterface {
public:
  explicit NurbsInfoInterface(PluginBase* owner) : owner(owner) {}
  PluginInterfaceId getId() override { return EXT_NURBS_INFO_INTERFACE; }
  PluginBase* getPlugin() override { return owner; }
  const char* getName() override { return "EXT_NURBS_INFO_INTERFACE"; }

private:
  PluginBase* owner;
};

}  // namespace TUtils

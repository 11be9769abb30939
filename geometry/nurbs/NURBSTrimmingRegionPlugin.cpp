/*
 * Resolves the references of a trimming region into curve pointers once a frame: each element of
 * innerCurves becomes one hole, while all of outerCurve forms a single loop. Both parameters also
 * accept a bare curve where a list is expected. Only pointers are gathered here; the points and
 * knots behind them are filled by each curve's own frameBegin.
 */
#include "geometry/nurbs/NURBSTrimmingRegionPlugin.h"

#include "geometry/nurbs/NURBSCurvePlugin.h"
#include "geometry/nurbs/SkippedElements.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>

namespace TUtils {

void NURBSTrimmingRegionPlugin::declareParams(ParamBlock<NURBSTrimmingRegionPlugin> p) {
  using R = NURBSTrimmingRegionPlugin;
  p.Plugin("innerCurves", 0, "List of NURBSCurve objects - the inner curves for the trimming region")
      .list()
      .bind(&R::innerCurves);
  p.Plugin("outerCurve", 0, "A NURBSCurve object - the outer curve for the trimming region").bind(&R::outerCurve);
}

PluginInterface* NURBSTrimmingRegionPlugin::getInterface(PluginInterfaceId id) {
  if (id == NURBS_TRIMMING_REGION_INTERFACE) return static_cast<TeskPluginInterface*>(this);
  return TeskPlugin::getInterface(id);
}

NURBSTrimmingRegionPlugin* NURBSTrimmingRegionPlugin::from(PluginBase* object) {
  PluginInterface* part = object ? object->getInterface(NURBS_TRIMMING_REGION_INTERFACE) : nullptr;
  return part ? static_cast<NURBSTrimmingRegionPlugin*>(part->getPlugin()) : nullptr;
}

namespace {

// Appends the curves of the current list level of `p` to `loop`; the count skipped.
int appendCurves(TeskPluginParameter& p, double t, std::vector<NURBSCurvePlugin*>& loop) {
  // A null element and a plug-in of another kind both count as skipped, since `from` answers null
  // for either.
  int skipped = 0;
  const int n = std::max(0, p.getCount(t));
  for (int j = 0; j < n; j++) {
    if (NURBSCurvePlugin* curve = NURBSCurvePlugin::from(p.getPlugin(j, t)))
      loop.push_back(curve);
    else
      skipped++;
  }
  return skipped;
}

}  // namespace

void NURBSTrimmingRegionPlugin::frameBegin(TeskRenderer* renderer) {
  const double t = renderer ? renderer->getFrameData().t : 0.0;
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  readGivenValues(*this);
  if (innerCurves) {
    const int n = std::max(0, innerCurves->getCount(t));
    // One list per element keeps holes[i] matched to element i, so a skipped element leaves an
    // empty hole and does not shift later ones. With elements a, {b, c} and a non-curve, the holes
    // are {a}, {b, c} and {}, and skipped is 1.
    holes.assign(size_t(n), {});
    int skipped = 0;
    for (int i = 0; i < n; i++) {
      if (!innerCurves->openList(i, t)) {
        // A single element stands for a hole of that one curve.
        if (NURBSCurvePlugin* curve = NURBSCurvePlugin::from(innerCurves->getPlugin(i, t)))
          holes[size_t(i)].push_back(curve);
        else
          skipped++;
        // No list was opened, so closeList must not be reached for this element.
        continue;
      }
      // While the nested list is open, the parameter's count and elements are those of this hole
      // alone.
      skipped += appendCurves(*innerCurves, t, holes[size_t(i)]);
      innerCurves->closeList();
    }
    warnSkippedElements(log, *this, "innerCurves", skipped, "NURBSCurve");
  }
  outer.clear();
  if (outerCurve) {
    int skipped = 0;
    if (outerCurve->getCount(t) < 0) {  // one curve given as a single value
      if (NURBSCurvePlugin* curve = NURBSCurvePlugin::from(outerCurve->getPlugin(0, t)))
        outer.push_back(curve);
      else
        skipped++;
    } else {
      skipped = appendCurves(*outerCurve, t, outer);
    }
    warnSkippedElements(log, *this, "outerCurve", skipped, "NURBSCurve");
  }
}

}  // namespace TUtils

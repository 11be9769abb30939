/*
 * Copies the four curve parameters into one TrimCurve at the start of each frame, so later readers
 * use plain arrays instead of querying parameters. Control vertices and knots are taken at the
 * frame time, the degree and the island flag at time 0. The same TrimCurve is refilled in place,
 * so it must be read after frameBegin.
 */
#include "geometry/nurbs/NURBSCurvePlugin.h"

#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>

namespace TUtils {

void NURBSCurvePlugin::declareParams(ParamBlock<NURBSCurvePlugin> p) {
  using C = NURBSCurvePlugin;
  p.Int("degree", 3, "Degree of the curve").bind(&C::degree);
  p.Vector("cvs", Vector(0, 0, 0), "The control vertices of the curve").list().bind(&C::cvs);
  p.Float("knotVector", 0.0f, "The knots vector for the curve").list().bind(&C::knotVector);
  p.Bool("boundary", true, "Mark curve as island or hole").list().bind(&C::boundary);
}

PluginInterface* NURBSCurvePlugin::getInterface(PluginInterfaceId id) {
  if (id == NURBS_CURVE_INTERFACE) return static_cast<TeskPluginInterface*>(this);
  return TeskPlugin::getInterface(id);
}

NURBSCurvePlugin* NURBSCurvePlugin::from(PluginBase* object) {
  PluginInterface* part = object ? object->getInterface(NURBS_CURVE_INTERFACE) : nullptr;
  return part ? static_cast<NURBSCurvePlugin*>(part->getPlugin()) : nullptr;
}

void NURBSCurvePlugin::frameBegin(TeskRenderer* renderer) {
  const double t = renderer ? renderer->getFrameData().t : 0.0;
  readGivenValues(*this);
  curve.degree = degree ? degree->getInt(0, 0) : 3;
  curve.cvs.clear();
  // The count can be negative for a parameter that is not a list; the clamp makes that an empty
  // curve.
  const int n = cvs ? std::max(0, cvs->getCount(t)) : 0;
  for (int i = 0; i < n; i++) {
    const Vector v = cvs->getVector(i, t);
    // A given (0.2, 0.7, 1) is stored as x = 0.7, y = 0.2, z = 1.
    curve.cvs.push_back({v.y, v.x, v.z});  // given as (u, v, w), stored with x along v
  }
  curve.knots.clear();
  const int k = knotVector ? std::max(0, knotVector->getCount(t)) : 0;
  for (int i = 0; i < k; i++) curve.knots.push_back(double(knotVector->getFloat(i, t)));
  curve.boundary = boundary ? boundary->getBool(0, 0) != 0 : true;
}

}  // namespace TUtils

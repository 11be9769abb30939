// The Ornatrix half of the Ornatrix bridge: importOrnatrixHair fills a
// cleared strand record from a node's evaluated Ornatrix hair at one time
// (through its two hair interfaces, or as one of its three hair object
// classes by their members), evaluating the width map at every strand
// root in an OxShadeContext; and the curve evaluator of OrnaCore, bound by
// every bridge modifier's pre-render hook while OrnaCore is loaded (never
// loaded by the bridge) and forgotten after the render. Imports run on the
// render thread between the hooks.
#pragma once
#include "host/hair/bridge/HairBridgeInstance.h"
#include "platform/host/sdk/OrnatrixHair.h"

namespace TUtils {

// 1 when the record was filled, 0 when the object carries no Ornatrix hair.
int importOrnatrixHair(HairBridgeInstance& instance, Object* evaluated, HairBridgeGeom* geom, HairStrandData& record,
                       TimeValue t);

// Binds the curve evaluator when OrnaCore is loaded (else keeps it).
void bindCurveEvaluator();
void forgetCurveEvaluator();
ornatrix::CurveEvaluator curveEvaluator();

}  // namespace TUtils

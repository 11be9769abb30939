/*
 * Defines the descriptors of the four plug-in classes and of the library as static objects, and
 * hands out the library's address. The definitions belong together in one source file: C++
 * constructs them from top to bottom there, but gives no such order across files, and the
 * enumeration order depends on it.
 */
#include "geometry/nurbs/NurbsDescriptors.h"

#include "framework/PluginDescList.h"
#include "geometry/nurbs/GeomStaticNURBS.h"
#include "geometry/nurbs/NURBSCurvePlugin.h"
#include "geometry/nurbs/NURBSTrimmingRegionPlugin.h"
#include "geometry/nurbs/TrimsComplexPlugin.h"

namespace TUtils {

using GeomStaticNURBSDesc = PluginClassDesc<GeomStaticNURBS>;
using NURBSCurvePluginDesc = PluginClassDesc<NURBSCurvePlugin>;
using TrimsComplexPluginDesc = PluginClassDesc<TrimsComplexPlugin>;
using NURBSTrimmingRegionPluginDesc = PluginClassDesc<NURBSTrimmingRegionPlugin>;

namespace {

// Construction order is the list's order reversed: the newest comes first.
GeomStaticNURBSDesc nurbsDesc(2005020101, "GeomStaticNURBS", {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN}, true);
// Other plug-ins find a curve through NURBS_CURVE_INTERFACE, which its getInterface answers, not
// through the identifiers listed here.
NURBSCurvePluginDesc curveDesc(2005022101, "NURBSCurve", {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN}, true);
TrimsComplexPluginDesc complexDesc(2009093001, "TrimmingRegionsComplex",
                                   {NURBS_TRIMS_COMPLEX_INTERFACE, EXT_TESK_PLUGIN}, true);
NURBSTrimmingRegionPluginDesc regionDesc(2005022103, "TrimmingRegion", {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN},
                                         true);
ListLibDesc libDesc("GeomStaticNURBS", "NURBS geometry for Tesk", ListLibDesc::stopWhenAsked);

}  // namespace

PluginLibDesc* nurbsLibDesc() { return &libDesc; }

}  // namespace TUtils

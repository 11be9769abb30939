/*
 * Registers the parameters of a NURBS surface source and turns them into surface keys, trim
 * regions and subdivision settings. renderBegin and frameBegin prepare the per-thread uvw tables,
 * and frameBegin also fixes the frame time and marks the trims as unread. The first compile of a
 * frame then reads trims and settings once, while each distinct time gets a surface key of its
 * own. frameEnd drops the keys, so a pointer returned by compile must not be used after it.
 */
#include "geometry/nurbs/GeomStaticNURBS.h"

#include "framework/base/MemoryDiagnostics.h"
#include "framework/base/RegularFile.h"
#include "geometry/nurbs/DomainPartition.h"
#include "geometry/nurbs/NURBSCurvePlugin.h"
#include "geometry/nurbs/NURBSTrimmingRegionPlugin.h"
#include "geometry/nurbs/SkippedElements.h"
#include "geometry/nurbs/StaticNurbsInstance.h"
#include "geometry/nurbs/TrimRegionNode.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>

namespace TUtils {

void GeomStaticNURBS::declareParams(ParamBlock<GeomStaticNURBS> p) {
  using G = GeomStaticNURBS;
  // Parameters declared through these records are kept as sources and evaluated later, while those
  // bound through p, such as regularUSteps, go straight to members of this object.
  auto s = p.record(&G::surface);
  auto trims = p.record(&G::trimSources);
  auto frame = p.record(&G::settings);
  s.Vector("cvs", Vector(0, 0, 0), "List of lists with the CVs of the NURBS.").list().bind(&NurbsSurfaceParams::cvs);
  s.Float("weights", 0.0f, "List of lists with the weights for the NURBS's CVs.")
      .list()
      .bind(&NurbsSurfaceParams::weights);
  trims
      .Plugin("trims", 0,
              "List of TrimmingRegion objects. The orientation is used to determine whether the trim will generate "
              "geometry inside of it or outside of it")
      .list()
      .bind(&TrimSources::trims);
  trims.Plugin("listTrimCurves", 0, "List of NURBSCurve objects - the trimming curves")
      .list()
      .bind(&TrimSources::listTrimCurves);
  trims.Plugin("trimsComplex", NURBS_TRIMS_COMPLEX_INTERFACE, "A single plug-in containing all the trim information.")
      .bind(&TrimSources::trimsComplex);
  s.Float("uKnots", 0.0f, "U direction knot values").list().bind(&NurbsSurfaceParams::uKnots);
  s.Float("vKnots", 0.0f, "V direction knot values").list().bind(&NurbsSurfaceParams::vKnots);
  frame.Int("maxSubdivDepth", 5).bind(&FrameSettings::maxSubdivDepth);
  frame.Float("flatnessCoef", 0.01f).bind(&FrameSettings::flatnessCoef);
  frame.Bool("regularSubdiv", false).bind(&FrameSettings::regularSubdiv);
  p.Int("regularUSteps", 20).bind(&G::regularUSteps);
  p.Int("regularVSteps", 20).bind(&G::regularVSteps);
  frame.Int("uDirectionType", 0).bind(&FrameSettings::uDirectionType);
  frame.Int("vDirectionType", 0).bind(&FrameSettings::vDirectionType);
  frame.Int("uDegree", 3).bind(&FrameSettings::uDegree);
  frame.Int("vDegree", 3).bind(&FrameSettings::vDegree);
  frame.Bool("flipNormals", false).bind(&FrameSettings::flipNormals);
  p.Bool("generateStatic", false).bind(&G::generateStatic);
  p.Bool("primary_visibility", true).bind(&G::primary_visibility);
  p.Plugin("reference_nurbs", EXT_STATIC_GEOM_SOURCE,
           "The reference nurbs object which is used to calculate the uvw coordinates when a 3d placement is used.")
      .bind(&G::referenceNurbs);
  p.Transform("reference_transform", Transform::identity(), "The transform of the reference nurbs object.")
      .flag(1)
      .bind(&G::referenceTransform);
}

PluginInterface* GeomStaticNURBS::getInterface(PluginInterfaceId id) {
  if (id == EXT_NURBS_INFO_INTERFACE) return &nurbsInfo;
  return TeskStaticGeomSource::getInterface(id);
}

void GeomStaticNURBS::renderBegin(TeskRenderer* renderer) {
  threadCount = rendererThreadCount(renderer);
  uvwCaches.init(threadCount);
}

void GeomStaticNURBS::renderEnd(TeskRenderer*) { uvwCaches.freeMem(); }

void GeomStaticNURBS::frameBegin(TeskRenderer* renderer) {
  TeskPluginInterface::frameBegin(renderer);
  // Without this reset compile would go on using the trims and subdivision settings of the
  // previous frame.
  trimsRead = false;
  frameTime = renderer ? renderer->getFrameData().t : 0.0;
  log = renderer ? renderer->getSequenceData().progress : nullptr;
  // More threads than tables (or none yet): fresh tables for every thread,
  // so that no thread is ever served by another's table.
  const int threads = rendererThreadCount(renderer);
  if (!uvwCaches.hasTables() || uvwCaches.getCount() < threads) uvwCaches.init(threads);
  uvwCaches.clearStamps();
}

// Keys are matched by time alone, so one left over would be returned for the same time in a later
// frame even if the surface had changed.
void GeomStaticNURBS::frameEnd(TeskRenderer*) { keyframes.clear(); }

BaseInstance* GeomStaticNURBS::newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID,
                                           PluginBase* registry, LightListInterface* lightList, const Transform& tm,
                                           int objectID, const char* userAttributes, int primaryVisibility) {
  return new StaticNurbsInstance(*this, material, bsdf, renderID, registry, lightList, TraceTransform(tm), objectID,
                                 userAttributes, primaryVisibility);
}

NurbsSurfaceKey* GeomStaticNURBS::compile(double time) {
  debugPrintf("Compiling geometry\n");
  // The match is exact, with no tolerance: times 1.0 and 1.5 make two keys, and a repeated 1.0
  // returns the first without reading the surface again.
  for (int i = 0; i < keyframes.count(); i++)
    if (keyframes[i].time == time) return &keyframes[i];
  readGivenValues(*this);
  NurbsSurfaceKey& key = keyframes.append();
  key.read(surface, time);
  // Trims are read at frameTime and settings at time 0, neither at the requested time, so the keys
  // of one frame share them whichever time is compiled first.
  if (!trimsRead) {
    trimsRead = true;
    readTrimsSource();
    readFrameSettings();
  }
  return &key;
}

// The sources are tried in a fixed order and the first usable one wins: trimsComplex, then trims,
// then listTrimCurves. A trimsComplex object that does not offer the interface falls through to
// the next source.
void GeomStaticNURBS::readTrimsSource() {
  if (TeskPluginParameter* complex = trimSources.trimsComplex) {
    PluginBase* object = complex->getPlugin(0, frameTime);
    auto* trims = object ? static_cast<TrimsComplexInterface*>(object->getInterface(NURBS_TRIMS_COMPLEX_INTERFACE))
                         : nullptr;
    if (trims) {
      trims->getTrims(regions, frameTime, log);
      return;
    }
  }
  // readTrims returns true whenever the parameter is set, even with zero elements, so an empty
  // trims list still keeps listTrimCurves from being read.
  if (readTrims(trimSources.trims)) return;
  readTrimCurveList(trimSources.listTrimCurves);
}

namespace {

// A negative count is raised to 0 because readTrims converts it to size_t, where -1 would become a
// huge size.
int listElementCount(TeskPluginParameter& p, double t) { return std::max(0, p.getCount(t)); }

TrimLoop copyLoop(const std::vector<NURBSCurvePlugin*>& curves) {
  TrimLoop loop;
  loop.reserve(curves.size());
  for (const NURBSCurvePlugin* c : curves) loop.push_back(c->curve);
  return loop;
}

}  // namespace

bool GeomStaticNURBS::readTrims(TeskPluginParameter* trims) {
  if (!trims) return false;
  const int n = listElementCount(*trims, frameTime);
  // Slots that survive the resize still hold their old loops, so each one must be overwritten in
  // full below, holes included.
  regions.resize(size_t(n));
  int skipped = 0;
  for (int i = 0; i < n; i++) {
    TrimRegion& r = regions[size_t(i)];
    const NURBSTrimmingRegionPlugin* object = NURBSTrimmingRegionPlugin::from(trims->getPlugin(i, frameTime));
    if (!object) {
      // Not a region: its region stays empty rather than keep an earlier frame's loops.
      r = TrimRegion();
      skipped++;
      continue;
    }
    r.outer = copyLoop(object->outer);
    r.holes.clear();
    for (const auto& hole : object->holes) r.holes.push_back(copyLoop(hole));
  }
  warnSkippedElements(log, *this, "trims", skipped, "TrimmingRegion");
  return true;
}

// Curves are first inserted into a tree, which buildRegions then turns into regions. The islands
// are counted during insertion because regions has to be sized before that build starts.
void GeomStaticNURBS::readTrimCurveList(TeskPluginParameter* curves) {
  if (!curves) return;
  TrimRegionNode root;
  int islands = 0, skipped = 0;
  const int n = listElementCount(*curves, frameTime);
  for (int i = 0; i < n; i++) {
    const NURBSCurvePlugin* curve = NURBSCurvePlugin::from(curves->getPlugin(i, frameTime));
    if (!curve) {
      skipped++;
      continue;
    }
    // Only curves flagged as boundary count towards the size: five curves with two of them flagged
    // make room for two regions.
    if (curve->curve.boundary) islands++;
    TrimRegionNode::insert(root, curve->curve);
  }
  warnSkippedElements(log, *this, "listTrimCurves", skipped, "NURBSCurve");
  regions.resize(size_t(islands));
  // The cursor is a member, so it is set back before each build rather than carrying on from an
  // earlier one.
  regionCursor = -1;
  buildRegions(root, regions, regionCursor);
}

void GeomStaticNURBS::readFrameSettings() {
  // Element 0 at time 0; an absent parameter keeps the registered default.
  auto read = [](TeskPluginParameter* p, auto& field, auto get) {
    if (p) field = get(*p);
  };
  read(settings.maxSubdivDepth, maxSubdivDepth, [](TeskPluginParameter& p) { return p.getInt(0, 0); });
  if (maxSubdivDepth < 0 || maxSubdivDepth > MAX_PARTITION_DEPTH) {
    // With the limit at 40, a depth of 50 becomes 40 and -3 becomes 0. The result is held apart
    // from the member so that the warning can print both numbers.
    const int clamped = std::clamp(maxSubdivDepth, 0, MAX_PARTITION_DEPTH);
    if (log)
      log->warning("%s: %d is outside 0..%d and is clamped to %d\n", parameterLabel(*this, "maxSubdivDepth").c_str(),
                   maxSubdivDepth, MAX_PARTITION_DEPTH, clamped);
    maxSubdivDepth = clamped;
  }
  read(settings.flatnessCoef, flatnessCoef, [](TeskPluginParameter& p) { return p.getFloat(0, 0); });
  // The negated comparison also catches NaN, which would slip past a plain less-than test. A
  // coefficient of 0 is raised to 0.001 in the same way.
  if (!(flatnessCoef >= MIN_PARTITION_FLATNESS)) {
    if (log)
      log->warning("%s: %g is below %g and is taken as %g\n", parameterLabel(*this, "flatnessCoef").c_str(),
                   double(flatnessCoef), double(MIN_PARTITION_FLATNESS), double(MIN_PARTITION_FLATNESS));
    flatnessCoef = MIN_PARTITION_FLATNESS;
  }
  read(settings.regularSubdiv, regularSubdiv, [](TeskPluginParameter& p) { return p.getBool(0, 0) != 0; });
  read(settings.uDirectionType, uDirectionType, [](TeskPluginParameter& p) { return p.getInt(0, 0); });
  read(settings.vDirectionType, vDirectionType, [](TeskPluginParameter& p) { return p.getInt(0, 0); });
  read(settings.uDegree, uDegree, [](TeskPluginParameter& p) { return p.getInt(0, 0); });
  read(settings.vDegree, vDegree, [](TeskPluginParameter& p) { return p.getInt(0, 0); });
  read(settings.flipNormals, flipNormals, [](TeskPluginParameter& p) { return p.getInt(0, 0); });
}

}  // namespace TUtils

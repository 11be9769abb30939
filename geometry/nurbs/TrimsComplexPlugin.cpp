/*
 * Decodes trim regions from three flat lists. The integer list drives the nesting: decode reads
 * regions, these read loops, and loops read curves, while cursors that only move forward take the
 * matching points and knots from the other two lists. A false result at any level ends the whole
 * decoding. getTrims then logs a warning if it has a log, and the regions completed so far stay in
 * the result.
 */
#include "geometry/nurbs/TrimsComplexPlugin.h"

#include "framework/base/RegularFile.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskPluginParameter.h"

#include <cstdint>

namespace TUtils {

namespace {
constexpr int endOfList = -1;  // ends a region's boundaries and a group's curve headers
constexpr int outerKind = 1, holeKind = 0;
}  // namespace

TrimsComplexReader::TrimsComplexReader(TeskPluginParameter* countParam, TeskPluginParameter* cvsParam,
                                       TeskPluginParameter* knotsParam, double time) {
  if (!countParam || !cvsParam || !knotsParam) return;
  given = true;
  count = countParam->getIntList(time);
  cvs = cvsParam->getFloatList(time);
  knots = knotsParam->getFloatList(time);
}

bool TrimsComplexReader::next(int& value) {
  if (countCursor >= count.size()) return false;
  value = count[countCursor++];
  return true;
}

// For example, the count list 1, 1, 1, 4, 8, 3, -1, -1 is one region with an outer boundary of one
// group, holding one curve of 4 points, 8 knots and degree 3; the first -1 ends the group, the
// second the region. It uses up 8 values of cvs and 8 of knots.
bool TrimsComplexReader::decode(TrimRegionList& regions) {
  regions.clear();
  // Absent parameters mean no regions rather than an error, so getTrims logs nothing.
  if (!given) return true;
  countCursor = cvsCursor = knotsCursor = 0;
  int r = 0;
  if (!next(r) || r < 0) return false;
  // Regions join one by one: every region takes at least one `count` value,
  // so a huge R cannot size anything beyond what the list backs.
  for (int i = 0; i < r; i++) {
    // Filled locally and appended only when complete, so a failure part way leaves no partial
    // region and the size reported in the warning is right.
    TrimRegion region;
    if (!readRegion(region)) return false;
    regions.push_back(std::move(region));
  }
  return true;
}

bool TrimsComplexReader::readRegion(TrimRegion& region) {
  for (;;) {
    int kind = 0;
    if (!next(kind)) return false;
    if (kind == endOfList) return true;
    // A kind that matches neither branch is passed over by itself, and the value after it is read
    // as the next kind.
    if (kind == holeKind) {
      region.holes.emplace_back();
      if (!readLoop(region.holes.back())) return false;
    } else if (kind == outerKind) {
      region.outer.clear();  // a later outer boundary replaces an earlier one
      if (!readLoop(region.outer)) return false;
    }
  }
}

bool TrimsComplexReader::readLoop(TrimLoop& loop) {
  int groups = 0;
  if (!next(groups) || groups < 0) return false;
  for (int g = 0; g < groups; g++) {
    for (;;) {
      int c = 0, k = 0, d = 0;
      if (!next(c)) return false;
      if (c == endOfList) break;
      if (!next(k) || !next(d)) return false;
      // Curves of all groups go into the same loop in list order; the division into groups is not
      // kept.
      loop.emplace_back();
      if (!readCurve(c, k, d, loop.back())) return false;
    }
  }
  return true;
}

bool TrimsComplexReader::readCurve(int c, int k, int d, TrimCurve& curve) {
  if (c < 0 || k < 0) return false;
  // Checked before the arrays are sized, so a huge count fails here instead of allocating. Each
  // point takes two floats, and the doubling is done in 64 bits because it could overflow an int.
  if (int64_t(c) * 2 > int64_t(cvs.size() - cvsCursor) || k > knots.size() - knotsCursor) return false;
  curve.degree = d;
  curve.boundary = false;
  curve.cvs.resize(size_t(c));
  for (int j = 0; j < c; j++) {
    curve.cvs[size_t(j)] = {cvs[cvsCursor], cvs[cvsCursor + 1], 1.0f};
    cvsCursor += 2;
  }
  // The given knots with the first and the last each written once more.
  curve.knots.assign(size_t(k) + 2, 0.0);
  if (k > 0) {
    // Does not move the cursor, so the loop reads the first knot again: 0, 0, 1, 1 becomes 0, 0,
    // 0, 1, 1, 1.
    curve.knots[0] = knots[knotsCursor];
    for (int j = 1; j <= k; j++) curve.knots[size_t(j)] = knots[knotsCursor++];
    curve.knots[size_t(k) + 1] = curve.knots[size_t(k)];
  }
  return true;
}

void TrimsComplexPlugin::declareParams(ParamBlock<TrimsComplexPlugin> p) {
  using T = TrimsComplexPlugin;
  p.Int("count", 0,
        "List containing information about the number of regions, number of boundaries within them, number of "
        "curves for a boundary, the curves' number of cvs, knots and degree")
      .list()
      .bind(&T::count);
  p.Float("cvs", 0.0f, "List containg pairs of (u, v) coordinates of control vertices for all the curves")
      .list()
      .bind(&T::cvs);
  p.Float("knots", 0.0f, "List containing the knot values for all the curves").list().bind(&T::knots);
}

PluginInterface* TrimsComplexPlugin::getInterface(PluginInterfaceId id) {
  if (id == NURBS_TRIMS_COMPLEX_INTERFACE) return static_cast<TrimsComplexInterface*>(this);
  return TeskPlugin::getInterface(id);
}

void TrimsComplexPlugin::getTrims(TrimRegionList& regions, double time, ProgressCallback* log) {
  readGivenValues(*this);
  TrimsComplexReader reader(count, cvs, knots, time);
  if (!reader.decode(regions) && log)
    log->warning("%s: the lists end before the regions it announces are complete, or it holds a negative "
                 "count; the decoding stopped after %d complete region(s)\n",
                 parameterLabel(*this, "count").c_str(), int(regions.size()));
}

}  // namespace TUtils

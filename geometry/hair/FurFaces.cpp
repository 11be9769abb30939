/*
 * Turns the plug-in's distribution settings into a whole number of hairs for one face, held
 * between 0 and the bound for its knot count, and tabulates the angles round a hair.
 */
#include "geometry/hair/FurFaces.h"

#include <cmath>
#include <cstdint>

namespace TUtils {

int furHairCount(GeomHairPlugin& plugin, int i, const Vector P[3]) {
  double count;
  if (plugin.distribution == 0) {
    count = double(plugin.perFace);
  } else {
    const SharedArray<float>& areas = plugin.getAreaList();
    float area;
    if (plugin.fixedAreas && i >= 0 && i < areas.size())
      area = areas[i];
    else
      area = 0.5f * crossf(P[1] - P[0], P[2] - P[0]).length();
    // An area of 2.5 with perArea 3 gives floor(7.5) + 1 = 8 hairs, and a face of zero area still
    // gets one.
    count = std::floor(double(area) * double(plugin.perArea)) + 1;
  }
  // Written as a negation so that a NaN count also ends here instead of reaching the conversion to
  // int.
  if (!(count >= 0)) {
    plugin.warnOnce(GeomHairPlugin::warnNegativeCount, "a negative hair count per face gives no hairs.");
    return 0;
  }
  const int knots = plugin.getKnotCount();
  const int64_t bound = GeomHairPlugin::hairsPerFaceBound(knots);
  // Compared as a double, because a large count may not fit an int.
  if (count > double(bound)) {
    plugin.warnOnce(GeomHairPlugin::warnCountAboveMax,
                    "hair counts per face (perFace, perArea) above %lld (at %d knots a hair, %lld knots a face) "
                    "are taken as %lld.",
                    (long long)bound, knots, (long long)GeomHairPlugin::maxKnotsPerFace, (long long)bound);
    return int(bound);
  }
  return int(count);
}

FurSideTables::FurSideTables(int count) {
  for (int i = 0; i < count; i++) {
    const float angle = float(i) * 6.2831855f / float(count);
    cosines.push_back(std::cos(angle));
    sines.push_back(std::sin(angle));
  }
}

}  // namespace TUtils

// Which faces of a mesh grow fur and how many hairs each: the GeomHair
// face list (or every face), the per-face or per-area count, and the side
// tables of a hair's circumference. Bad values are warned about once per
// frame through the plug-in and give no hairs (or fewer), never a read past
// a list. Any thread; nothing is kept.
#pragma once
#include "framework/base/Vector.h"
#include "geometry/hair/GeomHair.h"

#include <vector>

namespace TUtils {

// Calls visit(face index, list position) for every haired face of a mesh
// of faceCount faces, in list order; list entries outside the mesh are
// skipped.
template <class Visit>
void forEachHairedFace(GeomHairPlugin& plugin, int faceCount, Visit visit) {
  const SharedArray<int>& list = plugin.getFaceList();
  if (list.empty()) {
    for (int f = 0; f < faceCount; f++) visit(f, f);
    return;
  }
  for (int i = 0; i < list.size(); i++) {
    const int f = list[i];
    if (f >= 0 && f < faceCount) {
      visit(f, i);
      continue;
    }
    plugin.warnOnce(GeomHairPlugin::warnFaceOutside, "faceList entries outside the mesh's faces were skipped.");
  }
}

// The hair count of the face at list position i with world vertices P: the
// per-face count, or the area (the area list's entry with fixed_areas, else
// the face's own) times perArea, rounded down, plus one; at most
// GeomHairPlugin::maxHairsPerFace, 0 for a negative count.
int furHairCount(GeomHairPlugin& plugin, int i, const Vector P[3]);

// The cosines and sines of a hair's sides: entry i of angle 2 pi i / count.
struct FurSideTables {
  explicit FurSideTables(int count);
  std::vector<float> cosines, sines;
};

}  // namespace TUtils

/*
 * Grows a limited number of hairs on the source mesh and draws them as line segments.
 * updatePreview decides whether the cached hairs still serve; if not, it evaluates the source
 * node, builds a temporary world-space mesh and a TempHairGen over it, and lets build fill the
 * hair records. Only the points outlive that call, so drawing needs neither the mesh nor the
 * generator.
 */
#include "host/hair/fur/FurPreview.h"

#include "geometry/hair/FurGenerator.h"
#include "host/hair/fur/TeskFur.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/host/trender/StaticMeshInfo.h"

#include <algorithm>
#include <cstdint>

using TUtils::FurFaceData;
using TUtils::StaticMeshInfo;
using TUtils::StaticTransformedMesh;
using TUtils::Vector;

void FurPreview::draw(GraphicsWindow& gw) const {
  // Culled hairs can leave unused records at the end of the list, so hairCount sets the range and
  // not the list's size.
  for (int h = std::min(hairCount, int(hairs.size())) - 1; h >= 0; h--) {
    const std::vector<Point3>& pts = hairs[size_t(h)].points;
    // The test sees i before the decrement: 4 points give i = 3, 2, 1, and zero or one point gives
    // no segment.
    for (size_t i = pts.size(); i-- > 1;) {
      const Point3 seg[2] = {pts[i], pts[i - 1]};
      gw.segment(seg, 1);
    }
  }
}

TempHairGen::TempHairGen(const TeskFur& fur, TimeValue t, const StaticTransformedMesh& mesh) {
  FurParams p;
  fur.readFurParams(p, t);
  answerFrom(p, &mesh);
  // One interval is handed to each map in turn; what remains of it is not used, since the cache
  // goes by time alone.
  Interval forever = FOREVER;
  for (Texmap* map : {p.lengthMap, p.directionMap, p.initialDirectionMap, p.bendMap, p.gravityMap, p.densityMap,
                      p.thicknessMap})
    if (map) map->Update(t, forever);
}

int TempHairGen::generateHair(int f, int hair, const Vector P[3], const Vector N[3], Vector* out) {
  return TUtils::generateHair(*this, *this, f, hair, P, N, out, nullptr, nullptr);
}

void FurPreview::build(TempHairGen& generator, int maxHairs) {
  freeHairs();
  const StaticTransformedMesh* mesh = generator.rootMesh;
  if (!mesh || !mesh->info) return;
  const int F = mesh->numFaces();
  const int b = std::min(F, std::max(maxHairs, 0));
  if (b <= 0) return;
  hairs.resize(size_t(b));
  const int knots = generator.getKnotCount();
  std::vector<Vector> scratch(size_t(std::max(knots, 0)));
  for (int i = 0; i < F && hairCount < b; i++) {
    // With F = 10 and b = 4 the quotient changes at faces 2, 4, 7 and 9, which makes four tries.
    // The products are 64-bit because b times i can exceed an int on large meshes.
    if (int64_t(b) * i / F == int64_t(b) * (i + 1) / F) continue;
    std::vector<Point3>& points = hairs[size_t(hairCount)].points;
    points.resize(size_t(knots));
    FurFaceData face;
    FurHairAnswers::faceCorners(*mesh, i, Vector(0, 0, 0), face);
    if (!generator.generateHair(i, 0, face.P, face.N, scratch.data())) continue;
    for (int k = 0; k < knots; k++) {
      const Vector& p = scratch[size_t(k)];
      points[size_t(k)] = Point3(p.x, p.y, p.z);
    }
    hairCount++;
  }
}

void updatePreview(TeskFur& fur, TimeValue t, bool force) {
  FurPreview& preview = fur.preview;
  // Switched off: no hairs (the box keeps its last value).
  if (!fur.displayBlock || !fur.displayBlock->GetInt(fp_viewport_preview, 0)) {
    preview.freeHairs();
    return;
  }
  // With automatic update off, a changed parameter or time leaves the old hairs on show until a
  // forced call.
  if (!force && (t == preview.cachedTime || !fur.displayBlock->GetInt(fp_viewport_autoUpdate, t))) return;
  preview.freeHairs();
  // An empty source leaves the cache as it was, so the next display tries again.
  INode* source = fur.sourceNodeAt(t);
  if (!source) return;
  const ObjectState os = source->EvalWorldState(t, TRUE);
  StaticMeshInfo info;
  info.init();
  info.update(source, os.obj, t, nullptr, 0);
  const Matrix3 M = source->GetObjTMAfterWSM(t);
  StaticTransformedMesh mesh;
  mesh.init(M, &info, M, nullptr, M, 0);
  TempHairGen generator(fur, t, mesh);
  preview.build(generator, fur.displayBlock->GetInt(fp_viewport_maxHairs, t));
  preview.box.Init();
  // Records past hairCount may hold points that were sized but never grown, and these must not
  // stretch the box.
  for (int h = 0; h < preview.hairCount; h++)
    for (const Point3& p : preview.hairs[size_t(h)].points) preview.box += p;
  preview.cachedTime = t;
}

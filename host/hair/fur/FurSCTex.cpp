/*
 * Looks up texture coordinates and the object box only when asked, while the constructor fixes the
 * root's point once from the same mesh, face and barycentric coordinates.
 */
#include "host/hair/fur/FurSCTex.h"

#include "platform/host/trender/StaticMeshInfo.h"

FurSCTex::FurSCTex(const TUtils::StaticTransformedMesh& m, int f, const Point3& b)
    : mesh(m), face(f), bary(b), point(m.getPoint(f, b)) {
  out.Reset();
  doMaps = TRUE;
  mode = SCMODE_NORMAL;
  backFace = FALSE;
  mtlNum = 0;
}

Point3 FurSCTex::UVW(int channel) {
  Point3 tv[3];
  if (!mesh.info || !mesh.info->getTexCoords(tv, channel, face, 0)) return Point3(0, 0, 0);
  return tv[0] * bary.x + tv[1] * bary.y + tv[2] * bary.z;
}

TUtils::StaticBox FurSCTex::ObjectBox() const { return mesh.getBBox(); }

Point3 FurSCTex::PObjRelBox() const {
  const TUtils::StaticBox box = ObjectBox();
  const float p[3] = {point.x, point.y, point.z};
  float r[3];
  for (int i = 0; i < 3; i++) {
    const float extent = box.pmax[i] - box.pmin[i];
    // On an axis running from 2 to 6, a coordinate of 3 gives 2 * 1 / 4 - 1 = -0.5.
    r[i] = extent > 0 ? 2 * (p[i] - box.pmin[i]) / extent - 1 : 0.0f;
  }
  return Point3(r[0], r[1], r[2]);
}

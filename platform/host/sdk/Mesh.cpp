#include "platform/host/sdk/Mesh.h"

#include <cmath>

void Mesh::setNumFaces(int n) {
  faces.resize(size_t(n < 0 ? 0 : n));
  faceSel.SetSize(int(faces.size()), 1);
  for (size_t ch = 0; ch < maps.size(); ch++)
    if (on[ch]) maps[ch].tf.resize(faces.size());
}

void Mesh::setMapSupport(int ch, BOOL enable) {
  if (ch < 0) return;
  if (ch >= getNumMaps()) setNumMaps(ch + 1);
  on.resize(maps.size(), false);
  on[size_t(ch)] = enable != FALSE;
  if (enable) maps[size_t(ch)].tf.resize(faces.size());
  else maps[size_t(ch)] = MeshMap();
}

namespace {

Point3 unit(const Point3& v) {
  const float l = v.Length();
  return l > 0 ? v / l : v;
}

}  // namespace

void Mesh::buildNormals() {
  faceNormals.assign(faces.size(), Point3(0, 0, 0));
  vertNormals.assign(verts.size(), Point3(0, 0, 0));
  for (size_t f = 0; f < faces.size(); f++) {
    const Face& face = faces[f];
    if (face.v[0] >= verts.size() || face.v[1] >= verts.size() || face.v[2] >= verts.size()) continue;
    const Point3 a = verts[face.v[0]], b = verts[face.v[1]], c = verts[face.v[2]];
    faceNormals[f] = unit(CrossProd(b - a, c - a));
    for (DWORD v : face.v) vertNormals[v] = vertNormals[v] + faceNormals[f];
  }
  for (Point3& n : vertNormals) n = unit(n);
}

Box3 Mesh::getBoundingBox(const Matrix3* tm) const {
  Box3 box;
  for (const Point3& v : verts) box += tm ? v * *tm : v;
  return box;
}

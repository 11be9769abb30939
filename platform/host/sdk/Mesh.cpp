/*
 * Keeps the per-face data in step with the face list and derives vertex normals from the current
 * geometry.
 */
#include "platform/host/sdk/Mesh.h"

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
  // Turning a channel off discards its texture vertices as well as its faces, so turning it on
  // again starts from empty data.
  on[size_t(ch)] = enable != FALSE;
  if (enable) maps[size_t(ch)].tf.resize(faces.size());
  else maps[size_t(ch)] = MeshMap();
}

void Mesh::buildNormals() {
  vnormals.assign(verts.size(), Point3(0, 0, 0));
  for (const Face& f : faces) {
    if (f.v[0] >= verts.size() || f.v[1] >= verts.size() || f.v[2] >= verts.size()) continue;
    // The cross product's length is twice the face's area: the weight.
    const Point3 n = CrossProd(verts[f.v[1]] - verts[f.v[0]], verts[f.v[2]] - verts[f.v[0]]);
    for (DWORD v : f.v) vnormals[v] = vnormals[v] + n;
  }
  for (Point3& n : vnormals) {
    const float l = n.Length();
    // A zero sum, from a vertex without valid faces or with cancelling ones, would divide by zero,
    // so it gets +z.
    n = l > 0 ? n * (1 / l) : Point3(0, 0, 1);
  }
}

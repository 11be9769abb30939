/*
 * Converts between polygons and triangles and builds faces from vertex loops. NewFace stores
 * indices unchecked, so the methods that read vertices through them test the range themselves.
 */
#include "platform/host/sdk/MNMesh.h"

int MNMesh::NewFace(int deg, const int* loop, MtlID material) {
  MNFace face;
  face.vtx.assign(loop, loop + (deg > 0 ? deg : 0));
  face.material = material;
  f.push_back(std::move(face));
  return FNum() - 1;
}

// Indices out of range are left out of both sum and count; with none valid the result is the
// initial sum, not a division by zero.
Point3 MNMesh::ComputeCenter(int face) const {
  const MNFace& p = f[size_t(face)];
  Point3 sum;
  int n = 0;
  for (int i : p.vtx)
    if (i >= 0 && i < VNum()) sum += v[size_t(i)].p, n++;
  return n ? sum / float(n) : sum;
}

// All vertices are copied, used or not, so polygon indices hold unchanged in the triangle mesh.
void MNMesh::OutToTri(Mesh& out) const {
  out.setNumVerts(VNum());
  for (int i = 0; i < VNum(); i++) out.setVert(i, v[size_t(i)].p);
  std::vector<Face> tris;
  for (const MNFace& p : f) {
    bool valid = p.deg() >= 3;
    for (int i : p.vtx) valid = valid && i >= 0 && i < VNum();
    if (!valid) continue;
    // A loop 5, 6, 7, 8 gives triangles 5, 6, 7 and 5, 7, 8, keeping the winding.
    for (int k = 1; k + 1 < p.deg(); k++) {
      Face t;
      t.setVerts(DWORD(p.vtx[0]), DWORD(p.vtx[size_t(k)]), DWORD(p.vtx[size_t(k) + 1]));
      t.setMatID(p.material);
      tris.push_back(t);
    }
  }
  out.setNumFaces(int(tris.size()));
  out.faces = std::move(tris);
}

void MNMesh::SetFromTri(const Mesh& in) {
  v.clear(), f.clear();
  for (const Point3& p : in.verts) NewVert(p);
  for (const Face& t : in.faces) {
    const int loop[3] = {int(t.v[0]), int(t.v[1]), int(t.v[2])};
    NewFace(3, loop, t.getMatID());
  }
}

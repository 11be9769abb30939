/*
 * Copies an evaluated host object's triangles, works out a normal per face corner, then places the
 * mesh in world space for lookups by face and barycentric weights. StaticMeshInfo::update has to
 * run before StaticTransformedMesh::init, which transforms the vertices into its own arrays but
 * keeps the pointer for faces and normals. The StaticMeshInfo must therefore outlive the placed
 * mesh, and another update calls for another init.
 */
#include "platform/host/trender/StaticMeshInfo.h"

#include "platform/host/sdk/TriObject.h"

namespace TUtils {

namespace {

// A zero-length vector, such as a degenerate face's normal, becomes (0, 0, 1) instead of dividing
// by zero.
Point3 unit(const Point3& p) {
  const float l = p.Length();
  return l > 0 ? p / l : Point3(0, 0, 1);
}

}  // namespace

void StaticMeshInfo::init() { freeMem(); }

void StaticMeshInfo::freeMem() {
  mesh = Mesh();
  cornerNormals.clear();
  cornerNormals.shrink_to_fit();
}

// Old data goes first, so a return of 0 leaves an empty mesh, though time and motionSample are
// already the new ones.
int StaticMeshInfo::update(INode*, Object* object, TimeValue t, TeskCore*, int flag) {
  freeMem();
  time = t;
  motionSample = flag;
  if (!object || !object->CanConvertToType(triObjectClassID())) return 0;
  Object* tri = object->ConvertToType(t, triObjectClassID());
  if (!tri) return 0;
  mesh = static_cast<TriObject*>(tri)->mesh;
  // The conversion may answer the object itself, which must survive; a separate result is deleted
  // once its mesh is copied.
  if (tri != object) tri->DeleteMe();
  // A face whose corner indices leave the vertex list is dropped from the normals' sums.
  const int nv = mesh.getNumVerts(), nf = mesh.getNumFaces();
  auto valid = [&](const Face& f) { return f.v[0] < DWORD(nv) && f.v[1] < DWORD(nv) && f.v[2] < DWORD(nv); };
  std::vector<Point3> faceNormals(static_cast<size_t>(nf));
  std::vector<std::vector<int>> around(static_cast<size_t>(nv));
  for (int i = 0; i < nf; i++) {
    const Face& f = mesh.faces[size_t(i)];
    if (!valid(f)) continue;
    const Point3 a = mesh.verts[f.v[0]], b = mesh.verts[f.v[1]], c = mesh.verts[f.v[2]];
    // Left unnormalised: the length is twice the face's area, which gives the weighting. A right
    // triangle with legs of 2 counts 4, one with legs of 1 counts 1.
    faceNormals[size_t(i)] = CrossProd(b - a, c - a);
    for (DWORD v : f.v) around[v].push_back(i);
  }
  // Dropped faces keep this default, so face * 3 + corner still finds the later faces.
  cornerNormals.assign(size_t(nf) * 3, Point3(0, 0, 1));
  for (int i = 0; i < nf; i++) {
    const Face& f = mesh.faces[size_t(i)];
    if (!valid(f)) continue;
    for (int k = 0; k < 3; k++) {
      Point3 sum = faceNormals[size_t(i)];
      // Groups are bit masks: 3 and 2 share a bit and blend, 1 and 2 share none and keep a hard
      // edge.
      if (f.smGroup)
        for (int j : around[f.v[k]])
          if (j != i && (mesh.faces[size_t(j)].smGroup & f.smGroup)) sum += faceNormals[size_t(j)];
      cornerNormals[size_t(i) * 3 + size_t(k)] = unit(sum);
    }
  }
  return 1;
}

int StaticMeshInfo::updateEx(INode* node, Object* object, TimeValue t, TeskCore* core, int flag, int) {
  return update(node, object, t, core, flag);
}

Point3 StaticMeshInfo::getPoint(int face, const Point3& b) const {
  if (face < 0 || face >= mesh.getNumFaces()) return Point3();
  const Face& f = mesh.faces[size_t(face)];
  const size_t nv = mesh.verts.size();
  if (f.v[0] >= nv || f.v[1] >= nv || f.v[2] >= nv) return Point3();
  return mesh.verts[f.v[0]] * b.x + mesh.verts[f.v[1]] * b.y + mesh.verts[f.v[2]] * b.z;
}

Point3 StaticMeshInfo::getNormal(int face, const Point3& b) const {
  if (face < 0 || face >= mesh.getNumFaces()) return Point3(0, 0, 1);
  return unit(getVertexNormal(face, 0) * b.x + getVertexNormal(face, 1) * b.y + getVertexNormal(face, 2) * b.z);
}

// A bad index at a later corner answers 0 after earlier entries of out were written, so use out
// only on 1.
int StaticMeshInfo::getTexCoords(Point3 out[3], int channel, int face, int) const {
  if (!mesh.mapSupport(channel) || face < 0 || face >= mesh.getNumFaces()) return 0;
  const MeshMap& map = const_cast<Mesh&>(mesh).Map(channel);
  if (size_t(face) >= map.tf.size()) return 0;
  for (int k = 0; k < 3; k++) {
    const DWORD t = map.tf[size_t(face)].t[k];
    if (t >= map.tv.size()) return 0;
    out[k] = map.tv[t];
  }
  return 1;
}

Point3 StaticMeshInfo::getVertexNormal(int face, int corner) const {
  const size_t i = size_t(face) * 3 + size_t(corner);
  return face >= 0 && corner >= 0 && corner < 3 && i < cornerNormals.size() ? cornerNormals[i] : Point3(0, 0, 1);
}

void StaticTransformedMesh::init(const Matrix3& m, StaticMeshInfo* mi, const Matrix3& next, Mtl* mtl,
                                 const Matrix3& base, float t) {
  tm = m, nextTM = next, baseTM = base;
  info = mi;
  material = mtl;
  time = t;
  points.clear();
  nextPoints.clear();
  if (!info) return;
  for (const Point3& p : info->mesh.verts) {
    points.push_back(p * tm);
    nextPoints.push_back(p * nextTM);
  }
}

bool StaticTransformedMesh::corners(int face, DWORD v[3]) const {
  if (!info || face < 0 || face >= info->mesh.getNumFaces()) return false;
  const Face& f = info->mesh.faces[size_t(face)];
  for (int k = 0; k < 3; k++) {
    if (f.v[k] >= points.size()) return false;
    v[k] = f.v[k];
  }
  return true;
}

Point3 StaticTransformedMesh::getPoint(int face, const Point3& b) const {
  DWORD v[3];
  if (!corners(face, v)) return Point3();
  return points[v[0]] * b.x + points[v[1]] * b.y + points[v[2]] * b.z;
}

Point3 StaticTransformedMesh::getNormal(int face, const Point3& b) const {
  DWORD v[3];
  if (!corners(face, v)) return Point3(0, 0, 1);
  // Normals go through the inverse transpose of the linear part.
  const Matrix3 inv = Inverse(tm);
  // Points multiply as rows, so each component is a dot product with a row of the inverse. With x
  // scaled by 2, row 0 is (0.5, 0, 0) and the normal (1, 1, 0) becomes (0.5, 1, 0) before unit.
  const Point3 c0 = inv.GetRow(0), c1 = inv.GetRow(1), c2 = inv.GetRow(2);
  Point3 n;
  for (int k = 0; k < 3; k++) {
    const Point3 m = info->getVertexNormal(face, k);
    n += Point3(DotProd(c0, m), DotProd(c1, m), DotProd(c2, m)) * b[k];
  }
  return unit(n);
}

// A world-space displacement, not divided by the time between the transforms.
Point3 StaticTransformedMesh::getVelocity(int face, const Point3& b) const {
  DWORD v[3];
  if (!corners(face, v)) return Point3();
  Point3 d;
  for (int k = 0; k < 3; k++) d += (nextPoints[v[k]] - points[v[k]]) * b[k];
  return d;
}

// Bounds the points at tm alone; nextPoints are left out.
StaticBox StaticTransformedMesh::getBBox() const {
  StaticBox box;
  for (const Point3& p : points) box.addPoint(Vector(p.x, p.y, p.z));
  return box;
}

}  // namespace TUtils

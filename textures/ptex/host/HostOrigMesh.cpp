/*
 * Answers, for a face of a scene mesh, its vertices, centre and first Ptex face, and leads a hit
 * triangle back to its face. Triangle meshes answer by direct indexing, while polygon meshes go
 * through tables that prepare must build before a lookup. The finder supplies the two meshes from
 * one node and holds the converted objects they live in until takeMade hands them over.
 */
#include "textures/ptex/host/HostOrigMesh.h"

#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/MNMesh.h"
#include "platform/host/sdk/TriObject.h"

namespace hostptex {

namespace {

TUtils::Vector vec(const Point3& p) { return TUtils::Vector(p.x, p.y, p.z); }

// A quadrilateral is one Ptex face, any other polygon one per corner.
int ptexFacesOf(int degree) { return degree == 4 ? 1 : degree; }

}  // namespace

void OrigTriMesh::prepare(int reverse) {
  reversed = reverse;
  faceCount = triangleCount = mesh->getNumFaces();
}

TUtils::Vector OrigTriMesh::faceCenter(int face) const {
  const Face& f = mesh->faces[size_t(face)];
  return (vec(mesh->getVert(int(f.v[0]))) + vec(mesh->getVert(int(f.v[1]))) + vec(mesh->getVert(int(f.v[2])))) / 3.0f;
}

int OrigTriMesh::cornerVertex(int face, int corner) const {
  // Reversal keeps corner 0 and swaps the others: corners 0, 1, 2 read entries 0, 2, 1.
  return int(mesh->faces[size_t(face)].v[reversed ? (3 - corner) % 3 : corner]);
}

TUtils::Vector OrigTriMesh::cornerPosition(int face, int corner) const {
  return vec(mesh->getVert(cornerVertex(face, corner)));
}

int OrigTriMesh::triangleVertex(int tri, int corner) const { return int(mesh->faces[size_t(tri)].v[corner]); }

void OrigPolyMesh::prepare(int reverse) {
  reversed = reverse;
  faceCount = polygons->FNum();
  triangleCount = mesh->getNumFaces();
  faceCenters.assign(size_t(faceCount), TUtils::Vector());
  firstPtexFaceIds.assign(size_t(faceCount), 0);
  triangleToFace.clear();
  triangleToFace.reserve(size_t(triangleCount));
  shortMesh = false;
  int ptexFace = 0;
  for (int f = 0; f < faceCount; f++) {
    faceCenters[size_t(f)] = vec(polygons->ComputeCenter(f));
    // Ids run on from face to face: a quad, a pentagon and a quad start at 0, 1 and 6.
    firstPtexFaceIds[size_t(f)] = ptexFace;
    const int degree = polygons->f[size_t(f)].deg();
    ptexFace += ptexFacesOf(degree);
    // Polygon n takes the next degree - 2 triangles, so the triangle mesh must list them in
    // polygon order. A quad followed by a pentagon gives 0, 0, 1, 1, 1.
    for (int k = 0; k < degree - 2; k++) {
      if (int(triangleToFace.size()) == triangleCount) {
        shortMesh = true;
        // Leaves only the inner loop; the remaining faces still get their centres and first ids.
        break;
      }
      triangleToFace.push_back(f);
    }
  }
  // Triangles beyond the polygons' have no face: the mesh is not the
  // polygons' triangulation either.
  if (int(triangleToFace.size()) < triangleCount) {
    shortMesh = true;
    // Every triangle index below the count now has a table entry.
    triangleCount = int(triangleToFace.size());
  }
}

TUtils::Vector OrigPolyMesh::faceCenter(int face) const { return faceCenters[size_t(face)]; }

int OrigPolyMesh::faceDegree(int face) const { return polygons->f[size_t(face)].deg(); }

int OrigPolyMesh::cornerVertex(int face, int corner) const {
  const MNFace& f = polygons->f[size_t(face)];
  const int n = f.deg();
  return f.vtx[size_t(reversed ? (n - corner) % n : corner)];
}

TUtils::Vector OrigPolyMesh::cornerPosition(int face, int corner) const {
  const int v = cornerVertex(face, corner);
  return v >= 0 && v < polygons->VNum() ? vec(polygons->v[size_t(v)].p) : TUtils::Vector();
}

int OrigPolyMesh::triangleVertex(int tri, int corner) const { return int(mesh->faces[size_t(tri)].v[corner]); }

FindMeshGeometry::~FindMeshGeometry() {
  for (Object* o : made) o->DeleteMe();
}

std::vector<Object*> FindMeshGeometry::takeMade() {
  std::vector<Object*> out;
  // The swap empties the member, so the destructor cannot delete what the caller now owns.
  out.swap(made);
  return out;
}

int FindMeshGeometry::proc(ReferenceMaker* rmaker) {
  if (!rmaker || rmaker->ClassID() != Class_ID(BASENODE_CLASS_ID, 0)) return DEP_ENUM_CONTINUE;
  auto* node = static_cast<INode*>(rmaker);
  Object* object = node->EvalWorldState(time).obj;
  if (!object || !object->CanConvertToType(polyObjectClassID()) || !object->CanConvertToType(triObjectClassID()))
    return DEP_ENUM_CONTINUE;
  Object* poly = object->ConvertToType(time, polyObjectClassID());
  Object* tri = object->ConvertToType(time, triObjectClassID());
  // Recorded before the null test below, so that when just one conversion succeeds its object is
  // still deleted.
  for (Object* o : {poly, tri})
    if (o && o != object) made.push_back(o);
  if (!poly || !tri) return DEP_ENUM_CONTINUE;
  polyMesh = &static_cast<PolyObject*>(poly)->mm;
  triMesh = &static_cast<TriObject*>(tri)->mesh;
  return DEP_ENUM_HALT;
}

}  // namespace hostptex

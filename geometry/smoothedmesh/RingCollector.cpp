/*
 * Walks from face to face around each corner of a smoothed face and records the neighbours met.
 * collect rejects a degenerate face, asks corners for the starting sides and fills one ring per
 * corner through collectCorner, which calls walk once or, at a border or seam, twice. Mesh
 * vertices steer the walk, while the source's vertices are recorded beside them and compared for
 * seams, so one walk serves geometry and map channels.
 */
#include "geometry/smoothedmesh/RingCollector.h"

namespace TUtils {

RingCollector::RingCollector(const SubdivMesh& mesh, const MeshInfoProvider& source, const BitArray* seamBits,
                             int meshIndex, int cornerCount)
    : mesh(mesh), source(source), seamBits(seamBits), meshIndex(meshIndex), cornerCount(cornerCount) {
  if (cornerCount == 4) {
    // faceA and faceB are the patch's own faces; reaching one of them tells walk that its ring has
    // closed.
    faceA = mesh.edges[size_t(meshIndex)].face[0];
    faceB = mesh.edges[size_t(meshIndex)].face[1];
  } else {
    faceA = meshIndex;
  }
}

bool RingCollector::degenerate(int face) const {
  // A channel face with no uvw gives -1 at all three corners, so it is rejected here as well.
  const int a = sourceAt(face, 0);
  return a == sourceAt(face, 1) && a == sourceAt(face, 2);
}

void RingCollector::corners(FaceCorner* out) const {
  if (cornerCount == 4) {
    const SubdivMeshEdge& e = mesh.edges[size_t(meshIndex)];
    const int A = e.face[0], lA = e.local[0], B = e.face[1], lB = e.local[1];
    // With lA = 0 and lB = 1 the centres are B's corner 1, A's corner 2, A's corner 0 and B's
    // corner 0: the diagonal's ends alternate with the two apexes.
    out[0] = {B, (lB + 2) % 3, lB};
    out[1] = {A, (lA + 1) % 3, (lA + 2) % 3};
    out[2] = {A, (lA + 2) % 3, lA};
    out[3] = {B, (lB + 1) % 3, (lB + 2) % 3};
  } else {
    for (int k = 0; k < 3; k++) out[k] = {meshIndex, k, (k + 1) % 3};
  }
}

bool RingCollector::collect(CornerRing* rings, int* gaps) {
  if (degenerate(faceA) || (cornerCount == 4 && degenerate(faceB))) return false;
  FaceCorner c[4];
  corners(c);
  for (int k = 0; k < cornerCount; k++) collectCorner(c, k, rings[k], gaps[k]);
  return true;
}

void RingCollector::collectCorner(const FaceCorner* c, int k, CornerRing& ring, int& gap) {
  const FaceCorner& cur = c[k];
  const FaceCorner& next = c[(k + 1) % cornerCount];
  gap = -1;
  const int centre = sourceAt(cur.face, cur.centreCorner);
  const bool smoothable = seamBits && centre >= 0 && centre < seamBits->size() && seamBits->get(centre);
  const bool checkSeams = !smoothable;
  if (walk(cur.face, cur.fromCorner, cur.centreCorner, ring, checkSeams) == 0) {
    gap = ring.count();
    CornerRing back(8);
    // next.centreCorner + 2 is next.fromCorner, which is the current centre seen from the other
    // side; equal a and b make walk record the corner after a first.
    walk(next.face, next.fromCorner, (next.centreCorner + 2) % 3, back, checkSeams);
    back.reverse();
    ring.appendAll(back);
  }
  if (cornerCount == 4) {
    const FaceCorner& opp = c[(k + 2) % 4];
    ring.append({sourceAt(opp.face, opp.centreCorner), meshAt(opp.face, opp.centreCorner), 0});
  }
  ring.append({centre, meshAt(cur.face, cur.centreCorner), 0});
}

bool RingCollector::isSeam(const SubdivMeshEdge& e) const {
  // The two faces run along a shared edge in opposite directions, so one's start is compared with
  // the other's end.
  return sourceAt(e.face[0], e.local[0]) != sourceAt(e.face[1], (e.local[1] + 1) % 3) ||
         sourceAt(e.face[0], (e.local[0] + 1) % 3) != sourceAt(e.face[1], e.local[1]);
}

int RingCollector::walk(int f, int a, int b, CornerRing& ring, bool checkSeams) {
  const int d = b == a ? (a + 1) % 3 : a;
  ring.append({sourceAt(f, d), meshAt(f, d), static_cast<unsigned char>(source.isEdgeVisible(f, a) ? 1 : 0)});
  auto stopsAt = [&](const SubdivMeshEdge& e) { return e.visible && (e.numFaces < 2 || isSeam(e)); };
  if (checkSeams && stopsAt(edgeOf(f, a))) return 0;
  const int h = meshAt(f, b);
  int c = a;
  // No ring passes more edges than the mesh has: the bound ends a walk that circles.
  for (int guard = 0; guard <= mesh.numEdges; guard++) {
    const int edgeIndex = mesh.faces[size_t(f)].e[c];
    const SubdivMeshEdge& E = mesh.edges[size_t(edgeIndex)];
    if (E.numFaces != 2) return 0;
    f = E.face[0] == f ? E.face[1] : E.face[0];
    if (f == faceA || (cornerCount == 4 && f == faceB)) return 1;
    const SubdivMeshFace& face = mesh.faces[size_t(f)];
    int k = -1;
    for (int s = 0; s < 3 && k < 0; s++) {
      const SubdivMeshEdge& e = mesh.edges[size_t(face.e[s])];
      if (face.e[s] != edgeIndex && (e.from == h || e.to == h)) k = s;
    }
    if (k < 0) return 0;
    for (int m = 0; m < 3; m++) {
      const SubdivMeshEdge& e = mesh.edges[size_t(face.e[m])];
      // A hidden edge opposite the centre is a quad's diagonal, and the corner beyond it is the
      // quad's far corner.
      if (e.from == h || e.to == h || e.visible || e.numFaces != 2) continue;
      const int i = e.face[0] == f ? 1 : 0;
      const int g = e.face[i], corner = (e.local[i] + 2) % 3;
      ring.append({sourceAt(g, corner), meshAt(g, corner), 0});
    }
    const SubdivMeshEdge& side = mesh.edges[size_t(face.e[k])];
    const int w = side.from == h ? side.to : side.from;
    int j = 0;
    while (j < 2 && face.v[j] != w) j++;
    ring.append({sourceAt(f, j), w, side.visible});
    if (checkSeams && stopsAt(side)) return 0;
    c = k;
  }
  return 0;
}

}  // namespace TUtils

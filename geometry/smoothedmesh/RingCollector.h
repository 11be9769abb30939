// The rings of mesh vertices around the corners of one smoothed face (a
// triangle of the prepared mesh, or the quad of two triangles across a hidden
// edge), for the geometry or for one map channel, from which a subdivision
// patch is built.
//
// A corner's ring holds the neighbours met walking around the centre from the
// face's first crossed side (for a quad with the diagonal corners of quads
// met on the way); when the walk stops at a border or seam, the neighbours of
// a second walk the other way, reversed, with `gap` the count where they
// begin (else -1); for a quad the face's opposite corner; last the centre.
//
// A collector lives on the caller's stack for one collection and only reads
// the mesh; collections of different faces may run on many threads at once.
#pragma once
#include "framework/base/BitArray.h"
#include "framework/base/Table.h"
#include "geometry/smoothedmesh/SubdivMesh.h"

namespace TUtils {

struct RingEntry {
  int vertex;      // the source's vertex (a mesh vertex, or a uvw vertex of the channel)
  int meshVertex;  // the mesh vertex at the same face corner
  unsigned char realEdge;  // 1 when the entry is joined to the centre by a visible edge
};

using CornerRing = Table<RingEntry>;

// Corner of a face: the centre is vertex centreCorner = fromCorner + 1 (mod 3)
// of `face`; the walk around it first crosses side fromCorner.
struct FaceCorner {
  int face, fromCorner, centreCorner;
};

class RingCollector {
public:
  // meshIndex: the face, or for a quad (cornerCount 4) its hidden edge.
  // seamBits: the channel's seam mask (set = smoothable), or null for geometry.
  RingCollector(const SubdivMesh& mesh, const MeshInfoProvider& source, const BitArray* seamBits, int meshIndex,
                int cornerCount);

  // The rings and gaps of the cornerCount corners; false (nothing collected)
  // when the face is degenerate in the source's vertex indices.
  bool collect(CornerRing* rings, int* gaps);

  // The face's corners in order (cornerCount of them).
  void corners(FaceCorner* out) const;

private:
  void collectCorner(const FaceCorner* c, int k, CornerRing& ring, int& gap);
  int walk(int f, int a, int b, CornerRing& ring, bool checkSeams);
  bool isSeam(const SubdivMeshEdge& e) const;
  int sourceAt(int face, int corner) const { return source.getFaceVertex(face, corner); }
  int meshAt(int face, int corner) const { return mesh.faces[size_t(face)].v[corner]; }
  const SubdivMeshEdge& edgeOf(int face, int side) const {
    return mesh.edges[size_t(mesh.faces[size_t(face)].e[side])];
  }
  bool degenerate(int face) const;

  const SubdivMesh& mesh;
  const MeshInfoProvider& source;
  const BitArray* seamBits;
  int meshIndex;
  int cornerCount;
  int faceA = -1, faceB = -1;
};

}  // namespace TUtils

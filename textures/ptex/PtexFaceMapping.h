// From a render triangle's hit to a Ptex face: the face id, the face
// coordinates (u, v) and the filter footprint (du/dx, dv/dx, du/dy, dv/dy),
// through the untriangulated mesh.
//
// Triangle files map a triangle's own corners 0, 1, 2 to (0, 0), (1, 0),
// (0, 1). A quadrilateral of a quad file is mapped affinely from the corner
// of the hit triangle that lies opposite the corner the triangle lacks,
// rotated so that corners 0, 1, 2, 3 are (0, 0), (1, 0), (1, 1), (0, 1).
// Every other n-sided face of a quad file is split into n sub-quads (corner,
// edge midpoint, face centre, edge midpoint), each mapped the same way.
//
// Reads the context (hit triangle, barycentrics, triangle base and edges,
// hit and shading points, ray direction, hit differentials, shade
// instance), the mesh description and the file's face count; allocates
// nothing; safe on all render threads at once.
#pragma once

namespace TUtils {

class OrigMeshInterface;
class TeskContext;

struct PtexFaceHit {
  int faceId = -1;
  float u = 0, v = 0;
  float dudx = 0, dvdx = 0, dudy = 0, dvdy = 0;
  int rotation = 0;  // the corner k the coordinates are measured from (0 to 3)
};

// False (the texture shows white) when the hit's triangle is not one of the
// mesh's or the face id is not below `ptexFaceCount`. `filterType` 0 (point)
// leaves the footprint at 0.
bool mapPtexHit(const TeskContext& rc, const OrigMeshInterface& mesh, bool quadFile, int ptexFaceCount, int filterType,
                PtexFaceHit& out);

}  // namespace TUtils

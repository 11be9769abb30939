// OpenSubdiv as the yardstick of the subdivision patches (tests and the
// benchmark only): uniform refinement of a prepared mesh's triangles (Loop)
// or of its quads (Catmark) to a level, the limit positions and both limit
// tangents of every vertex of that level, and the level's vertex under every
// grid point of a triangle face.
#pragma once
#include "geometry/smoothedmesh/SubdivMesh.h"

#include <opensubdiv/far/primvarRefiner.h>
#include <opensubdiv/far/topologyDescriptor.h>
#include <opensubdiv/far/topologyRefinerFactory.h>

#include <memory>
#include <vector>

namespace TUtils {

struct OsdVertex {
  float p[3];
  void Clear(void* = nullptr) { p[0] = p[1] = p[2] = 0; }
  void AddWithWeight(const OsdVertex& s, float w) {
    p[0] += w * s.p[0], p[1] += w * s.p[1], p[2] += w * s.p[2];
  }
  Vector v() const { return {p[0], p[1], p[2]}; }
};

struct OsdLimit {
  std::unique_ptr<OpenSubdiv::Far::TopologyRefiner> refiner;
  std::vector<OsdVertex> control;  // every level's control points, level after level
  std::vector<Vector> position, tangent1, tangent2;  // the limit at the last level

  // faces: perFace corners each (3 Loop, 4 Catmark); positions per vertex.
  OsdLimit(const std::vector<Vector>& positions, const std::vector<int>& faces, int perFace, int level,
           bool limit = true) {
    using namespace OpenSubdiv;
    const int numFaces = int(faces.size()) / perFace;
    std::vector<int> counts(size_t(numFaces), perFace);
    Far::TopologyDescriptor desc;
    desc.numVertices = int(positions.size());
    desc.numFaces = numFaces;
    desc.numVertsPerFace = counts.data();
    desc.vertIndicesPerFace = faces.data();
    Sdc::Options options;
    options.SetVtxBoundaryInterpolation(Sdc::Options::VTX_BOUNDARY_EDGE_ONLY);
    using Factory = Far::TopologyRefinerFactory<Far::TopologyDescriptor>;
    refiner.reset(Factory::Create(
        desc, Factory::Options(perFace == 3 ? Sdc::SCHEME_LOOP : Sdc::SCHEME_CATMARK, options)));
    Far::TopologyRefiner::UniformOptions uniform(level);
    uniform.fullTopologyInLastLevel = true;
    refiner->RefineUniform(uniform);
    control.resize(size_t(refiner->GetNumVerticesTotal()));
    for (size_t i = 0; i < positions.size(); i++) control[i] = {{positions[i].x, positions[i].y, positions[i].z}};
    Far::PrimvarRefiner primvar(*refiner);
    OsdVertex* src = control.data();
    for (int l = 1; l <= level; l++) {
      OsdVertex* dst = src + refiner->GetLevel(l - 1).GetNumVertices();
      primvar.Interpolate(l, src, dst);
      src = dst;
    }
    last = src;
    if (!limit) return;
    const int n = refiner->GetLevel(level).GetNumVertices();
    std::vector<OsdVertex> pos(static_cast<size_t>(n)), t1(static_cast<size_t>(n)), t2(static_cast<size_t>(n));
    OsdVertex *p = pos.data(), *d1 = t1.data(), *d2 = t2.data();
    primvar.Limit(src, p, d1, d2);
    for (int i = 0; i < n; i++) {
      position.push_back(pos[size_t(i)].v());
      tangent1.push_back(t1[size_t(i)].v());
      tangent2.push_back(t2[size_t(i)].v());
    }
  }

  // The control point of vertex i of the last level.
  Vector controlPoint(int i) const { return last[i].v(); }

  // Per grid point (row by row, as a patch visits them) of the triangle
  // (v0, v1, v2) at `level`, the index of the vertex of that level there.
  std::vector<int> triangleGrid(int v0, int v1, int v2, int level) const {
    int size = 2;
    std::vector<int> grid(9, -1);
    auto at = [](std::vector<int>& g, int s, int r, int c) -> int& { return g[size_t(r * (s + 1) + c)]; };
    at(grid, size, 1, 1) = v0, at(grid, size, 2, 1) = v1, at(grid, size, 2, 2) = v2;
    for (int l = 0; l < level; l++) {
      const auto& lev = refiner->GetLevel(l);
      const int ns = 2 * size - 1;
      std::vector<int> next(size_t((ns + 1) * (ns + 1)), -1);
      for (int R = 1; R <= ns; R++)
        for (int C = 1; C <= R; C++) {
          if (R % 2 && C % 2) {
            at(next, ns, R, C) = lev.GetVertexChildVertex(at(grid, size, (R + 1) / 2, (C + 1) / 2));
            continue;
          }
          int a, b;
          if (R % 2)
            a = at(grid, size, (R + 1) / 2, C / 2), b = at(grid, size, (R + 1) / 2, C / 2 + 1);
          else if (C % 2)
            a = at(grid, size, R / 2, (C + 1) / 2), b = at(grid, size, R / 2 + 1, (C + 1) / 2);
          else
            a = at(grid, size, R / 2, C / 2), b = at(grid, size, R / 2 + 1, C / 2 + 1);
          at(next, ns, R, C) = lev.GetEdgeChildVertex(lev.FindEdge(a, b));
        }
      grid.swap(next);
      size = ns;
    }
    std::vector<int> out;
    for (int r = 1; r <= size; r++)
      for (int c = 1; c <= r; c++) out.push_back(at(grid, size, r, c));
    return out;
  }

private:
  const OsdVertex* last = nullptr;
};

}  // namespace TUtils

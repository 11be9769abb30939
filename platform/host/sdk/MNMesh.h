// The host's polygon mesh (of the polygon object): vertices and polygons of
// any degree from 3, each polygon with its vertex loop and a material
// index. Plain data owned by its object; read-only while rendering.
#pragma once
#include "platform/host/sdk/Mesh.h"

#include <vector>

class MNVert {
public:
  Point3 p;
};

class MNFace {
public:
  std::vector<int> vtx;  // the polygon's vertex loop
  MtlID material = 0;
  int deg() const { return int(vtx.size()); }
};

class MNMesh {
public:
  std::vector<MNVert> v;
  std::vector<MNFace> f;

  int VNum() const { return int(v.size()); }
  int FNum() const { return int(f.size()); }
  Point3& P(int i) { return v[size_t(i)].p; }
  MNFace* F(int i) { return &f[size_t(i)]; }
  int NewVert(const Point3& p) {
    v.push_back({p});
    return VNum() - 1;
  }
  // A polygon of `deg` vertices (index of the new face).
  int NewFace(int deg, const int* loop, MtlID material = 0);
  // The mean of polygon `face`'s vertices.
  Point3 ComputeCenter(int face) const;
  // The triangle mesh of the polygons: vertices in their order, each
  // polygon fanned from its first vertex into degree − 2 triangles with its
  // material index; polygons naming a vertex that does not exist are left out.
  void OutToTri(Mesh& out) const;
  // The polygons of a triangle mesh, one per triangle.
  void SetFromTri(const Mesh& in);
};

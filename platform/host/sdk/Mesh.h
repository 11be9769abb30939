// The host's triangle mesh: vertices, triangles with a smoothing group and a
// material index each, the face selection (one bit per triangle), and map channels (0 vertex colours, 1 and up texture
// coordinates), each with its own vertices and one texture face per
// triangle. For the viewports it builds face and vertex normals, keeps an
// edge list switch and draws itself into a viewport's graphics window
// (render: the visible edges in wireframe, each shared edge once with the
// edge list; select: the same hit tested against a region). Plain data owned
// by its object (a TriObject); read by render threads only while nobody
// changes it.
#pragma once
#include "platform/host/sdk/BitArray.h"
#include "platform/host/sdk/Box3.h"
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/Point3.h"
#include "platform/host/sdk/WindowTypes.h"

#include <vector>

using MtlID = unsigned short;

class GraphicsWindow;
class Material;
struct HitRegion;
struct RECT;

// What Mesh::render draws (every component).
constexpr int COMP_ALL = 0x00ff;

class Face {
public:
  DWORD v[3] = {0, 0, 0};
  DWORD smGroup = 0;
  MtlID getMatID() const { return matID; }
  void setMatID(MtlID id) { matID = id; }
  void setVerts(DWORD a, DWORD b, DWORD c) { v[0] = a, v[1] = b, v[2] = c; }
  void setSmGroup(DWORD g) { smGroup = g; }
  // Edge k runs from corner k to corner k + 1 (mod 3); EDGE_A, EDGE_B, EDGE_C mark them visible.
  void setEdgeVisFlags(int a, int b, int c) { flags = DWORD((a ? EDGE_A : 0) | (b ? EDGE_B : 0) | (c ? EDGE_C : 0)); }
  BOOL getEdgeVis(int k) const { return (flags >> k) & 1; }
  static constexpr DWORD EDGE_A = 1, EDGE_B = 2, EDGE_C = 4;

private:
  MtlID matID = 0;
  DWORD flags = EDGE_A | EDGE_B | EDGE_C;
};

class TVFace {
public:
  DWORD t[3] = {0, 0, 0};
  void setTVerts(DWORD a, DWORD b, DWORD c) { t[0] = a, t[1] = b, t[2] = c; }
};

class MeshMap {
public:
  std::vector<Point3> tv;
  std::vector<TVFace> tf;
};

class Mesh {
public:
  std::vector<Point3> verts;
  std::vector<Face> faces;

  int getNumVerts() const { return int(verts.size()); }
  int getNumFaces() const { return int(faces.size()); }
  void setNumVerts(int n) { verts.resize(size_t(n < 0 ? 0 : n)); }
  // Map channels that are on keep one texture face per triangle.
  void setNumFaces(int n);
  Point3 getVert(int i) const { return verts[size_t(i)]; }
  void setVert(int i, const Point3& p) { verts[size_t(i)] = p; }
  MtlID getFaceMtlIndex(int f) const { return faces[size_t(f)].getMatID(); }
  // The selected triangles (sized with the faces).
  BitArray& FaceSel() { return faceSel; }

  int getNumMaps() const { return int(maps.size()); }
  // New channels start off; the switches follow the count, so mapSupport never reads past them.
  void setNumMaps(int n) {
    maps.resize(size_t(n < 0 ? 0 : n));
    on.resize(maps.size(), false);
  }
  // Turns channel `ch` on (faces sized to the mesh's) or off.
  void setMapSupport(int ch, BOOL on = TRUE);
  BOOL mapSupport(int ch) const { return ch >= 0 && ch < getNumMaps() && on[size_t(ch)]; }
  MeshMap& Map(int ch) { return maps[size_t(ch)]; }

  // Face normals (unit, from the corners' order) and vertex normals (the
  // unit sum of the normals of the faces at the vertex; one smoothing group).
  // A caller may then set the vertex normals (getNormal); changing the
  // vertices leaves them as they are.
  void buildNormals();
  int numNormals() const { return int(vertNormals.size()); }
  Point3 getFaceNormal(int f) const { return faceNormals[size_t(f)]; }
  Point3 getNormal(int v) const { return vertNormals[size_t(v)]; }
  Point3& getNormal(int v) { return vertNormals[size_t(v)]; }
  void EnableEdgeList(int on) { edgeList = on != 0; }
  bool edgeListEnabled() const { return edgeList; }
  // The box of the vertices (through tm when given).
  Box3 getBoundingBox(const Matrix3* tm = nullptr) const;

  // Drawn in the window's current transform and colour: in wireframe each
  // visible edge a segment (with the edge list each edge once, visible when
  // a face that has it shows it), else each triangle. Back faces are not culled.
  HOSTUI_API void render(GraphicsWindow* gw, Material* ma, RECT* rp, int compFlags, int numMat = 1);
  // The same drawing hit tested against hr; whether anything was hit (the window's limits restored, its hit code kept).
  HOSTUI_API BOOL select(GraphicsWindow* gw, Material* ma, HitRegion* hr, int abortOnHit = FALSE, int numMat = 1);

private:
  std::vector<Point3> faceNormals, vertNormals;
  bool edgeList = false;
  BitArray faceSel;
  std::vector<MeshMap> maps;
  std::vector<bool> on;
};

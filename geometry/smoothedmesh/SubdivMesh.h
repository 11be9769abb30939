// The prepared mesh of a smoothed-mesh primitive, built from one time sample
// (or one motion segment) of the mesh plug-in's compiled mesh: world vertex
// positions around a local origin, the faces without duplicates or repeated
// corners, an edge table with face adjacency and visibility (a hidden edge is
// the diagonal of a quad made of two triangles), a per-vertex manifold flag
// and, when the mesh smooths its uvs, one provider and one seam mask per map
// channel. computeEdgeLevels gives every edge its segment count.
//
// The record owns its arrays; release() frees them. It is built and released
// by the one thread that expands or collapses its primitive; once built it is
// only read (from any thread).
#pragma once
#include "framework/base/BitArray.h"
#include "framework/base/Matrix.h"
#include "geometry/smoothedmesh/MeshInfoProvider.h"

#include <memory>
#include <vector>

namespace TUtils {

class MeshInfo;
class ProgressCallback;
class TeskRenderer;

struct SubdivMeshFace {
  int v[3];      // corner vertices
  int e[3];      // edge record of side k (corner k to corner k + 1)
  float vis[3];  // +1 when side k is visible in the source mesh, -1 when hidden
};

struct SubdivMeshEdge {
  int from, to;  // in the direction the first face met the edge
  unsigned char visible;
  int numFaces;  // 1 or 2; only the first numFaces entries below mean anything
  int face[2];
  int local[2];     // the edge is side local[i] of face[i]
  int opposite[2];  // the corner vertex of face[i] off the edge
};

struct SubdivMesh {
  SubdivMesh() = default;
  SubdivMesh(const SubdivMesh&) = delete;
  SubdivMesh& operator=(const SubdivMesh&) = delete;

  int numFaces = 0;
  std::vector<SubdivMeshFace> faces;
  int numVertices = 0;
  std::vector<Vector> vertices;  // world position minus origin
  int numEdges = 0;
  std::vector<SubdivMeshEdge> edges;
  Vector origin{0, 0, 0};
  std::vector<Vector> endVertices;  // at the motion segment's end minus origin; empty unless moving
  std::vector<int> keptToSource;    // per kept face its source face
  std::vector<int> sourceToKept;    // per source face its kept face, or -1 when removed
  int numChannels = 0;              // map channels with smooth uvs; 0 without smooth uvs
  std::vector<std::unique_ptr<MapChannelInfoProvider>> channelProviders;
  std::unique_ptr<BitArray[]> channelSeams;  // per channel, per uvw vertex: set = smoothable
  BitArray vertexFlags;                      // per vertex: set = its faces form one fan
  int staticSubdiv = 0;
  int flipNormals = 0;

  bool hasEndVertices() const { return !endVertices.empty(); }

  // One provider and seam mask per map channel of `mesh` (the start sample's
  // compiled mesh); called after the build when the mesh smooths its uvs.
  void setupMapChannels(MeshInfo* mesh);
  // The seam mask of channel i read through `meshProvider` (over this mesh);
  // nothing when the mask is already sized.
  void computeChannelSeams(const MeshInfoProvider& meshProvider, int channel, int smoothBorders);

  // Segment counts of every edge: its level by edgeSubdivLevel at the positions
  // placed by `toWorld`, then every face's hidden sides (and all others)
  // raised to the largest of its visible sides, twice.
  std::vector<int> computeEdgeLevels(const TraceTransform& toWorld, TeskRenderer* renderer, int viewDependent,
                                     float edgeLength, int maxSubdivs) const;

  // Frees every array; the counts stay for the next build to set.
  void release();
};

// Builds a SubdivMesh from a start provider and (moving) an end provider with
// their transforms. Problems of the mesh are written once per build through
// `log` (when not null), naming the plug-in `name`.
struct SubdivMeshBuilder {
  const MeshInfoProvider* start;
  const MeshInfoProvider* end;
  TraceTransform startTransform, endTransform;
  int moving;
  ProgressCallback* log;
  const char* name;

  void build(SubdivMesh& mesh) const;
};

// The prepared mesh of compiled meshes `start` and `end` (end only read when
// moving), with the transforms of those samples; channels set up when the
// start mesh smooths its uvs.
void buildSubdivMesh(SubdivMesh& mesh, MeshInfo* start, MeshInfo* end, const TraceTransform& startTransform,
                     const TraceTransform& endTransform, int moving, ProgressCallback* log, const char* name);

// The decimal TESK_SUBDIV_BAD_FACES_THRESHOLD, read once per process (0.001
// when unset): the area below which a face would count as degenerate. So
// far only faces with a repeated corner vertex are removed.
float badFacesThreshold();

}  // namespace TUtils

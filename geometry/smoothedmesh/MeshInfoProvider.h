// Uniform read-only views of a triangle mesh for the subdivision code: the
// compiled mesh (MeshInfoInfoProvider), the prepared subdivision mesh
// (TriMeshInfoProvider) and one map channel over the prepared mesh's kept
// faces (MapChannelInfoProvider). A provider only points at its mesh, which
// must outlive it; the queries only read, from any thread.
//
// getFaceVertex answers -1 for a corner the source cannot name (a map channel
// face the channel lacks or holds invalid); callers treat -1 as "no vertex".
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class MapChannel;
class MeshInfo;
struct SubdivMesh;

class MeshInfoProvider {
public:
  virtual ~MeshInfoProvider() = default;
  virtual int getNumVertices() const = 0;
  virtual Vector getVertex(int i) const = 0;
  virtual int getNumFaces() const = 0;
  virtual int getFaceVertex(int face, int corner) const = 0;
  virtual int isEdgeVisible(int face, int side) const = 0;
};

class MeshInfoInfoProvider final : public MeshInfoProvider {
public:
  explicit MeshInfoInfoProvider(MeshInfo* mesh);
  int getNumVertices() const override { return numVertices; }
  Vector getVertex(int i) const override { return vertices[i]; }
  int getNumFaces() const override { return numFaces; }
  int getFaceVertex(int face, int corner) const override { return faces[3 * face + corner]; }
  int isEdgeVisible(int face, int side) const override;

private:
  MeshInfo* mesh;
  int numVertices, numFaces;
  const Vector* vertices;
  const int* faces;
};

class TriMeshInfoProvider final : public MeshInfoProvider {
public:
  explicit TriMeshInfoProvider(const SubdivMesh& mesh) : mesh(mesh) {}
  int getNumVertices() const override;
  Vector getVertex(int i) const override;  // relative to the mesh's origin
  int getNumFaces() const override;
  int getFaceVertex(int face, int corner) const override;
  int isEdgeVisible(int face, int side) const override;

private:
  const SubdivMesh& mesh;
};

class MapChannelInfoProvider final : public MeshInfoProvider {
public:
  // keptToSource: the source face of each of the numKept kept faces.
  MapChannelInfoProvider(MapChannel* channel, MeshInfo* mesh, const int* keptToSource, int numKept);
  int getNumVertices() const override;
  Vector getVertex(int i) const override;
  int getNumFaces() const override;
  // The uvw vertex at corner `corner` of kept face `face`.
  int getFaceVertex(int face, int corner) const override;
  int isEdgeVisible(int face, int side) const override;

private:
  MapChannel* channel;
  MeshInfo* mesh;
  const int* keptToSource;
  int numKept;
};

}  // namespace TUtils

/*
 * Answers the mesh queries of the subdivision code from three different stores. The compiled
 * mesh's counts and array pointers are fetched once at construction, so they must stay put for the
 * provider's life; the other two read their mesh or channel at each call. The channel view
 * translates a kept face to its source face before it looks up a corner or an edge.
 */
#include "geometry/smoothedmesh/MeshInfoProvider.h"

#include "geometry/smoothedmesh/SubdivMesh.h"
#include "geometry/staticmesh/MapChannel.h"
#include "geometry/staticmesh/MeshInfo.h"

namespace TUtils {

MeshInfoInfoProvider::MeshInfoInfoProvider(MeshInfo* mesh)
    : mesh(mesh),
      numVertices(mesh->getNumVertices()),
      numFaces(mesh->getNumFaces()),
      vertices(mesh->getVertices()),
      faces(mesh->getFaces()) {}

int MeshInfoInfoProvider::isEdgeVisible(int face, int side) const { return mesh->isEdgeVisible(face, side); }

int TriMeshInfoProvider::getNumVertices() const { return mesh.numVertices; }
Vector TriMeshInfoProvider::getVertex(int i) const { return mesh.vertices[size_t(i)]; }
int TriMeshInfoProvider::getNumFaces() const { return mesh.numFaces; }
int TriMeshInfoProvider::getFaceVertex(int face, int corner) const { return mesh.faces[size_t(face)].v[corner]; }
int TriMeshInfoProvider::isEdgeVisible(int face, int side) const {
  // Visibility is stored per shared edge, so both faces of an edge give the same answer.
  return mesh.edges[size_t(mesh.faces[size_t(face)].e[side])].visible;
}

MapChannelInfoProvider::MapChannelInfoProvider(MapChannel* channel, MeshInfo* mesh, const int* keptToSource,
                                               int numKept)
    : channel(channel), mesh(mesh), keptToSource(keptToSource), numKept(numKept) {}

int MapChannelInfoProvider::getNumVertices() const { return channel->numVertices; }
Vector MapChannelInfoProvider::getVertex(int i) const { return channel->vertices[i]; }
int MapChannelInfoProvider::getNumFaces() const { return channel->numFaces; }

int MapChannelInfoProvider::getFaceVertex(int face, int corner) const {
  if (face < 0 || face >= numKept) return -1;
  const int source = keptToSource[face];
  // A channel shorter than the mesh, or a face naming uvw vertices it lacks.
  if (!channel->faceValid(source)) return -1;
  return channel->faces[3 * source + corner];
}

int MapChannelInfoProvider::isEdgeVisible(int face, int side) const {
  // Visibility belongs to the source mesh, not the channel; a face outside the kept range reports
  // its edges as visible.
  return face >= 0 && face < numKept ? mesh->isEdgeVisible(keptToSource[face], side) : 1;
}

}  // namespace TUtils

// The edges of a compiled mesh: the one or two faces of every edge, and the
// edge id of each face corner (entry 3f + k: the edge from corner k to k+1).
#pragma once
#include <vector>

namespace TUtils {

struct MeshEdge {
  int vertex0, vertex1;  // in the order of the first face that has the edge
  int face0, face1;      // face1 -1 while the edge has one face
  int corner0, corner1;  // corner of each face at which the edge starts
  int opposite0, opposite1;
  int faceCount;
};

struct MeshEdgeTable {
  std::vector<MeshEdge> edges;
  std::vector<int> faceEdges;

  // Builds the table over `numFaces` faces; faces marked invalid get edge id -1.
  void build(const int* faces, int numFaces, int numVertices, const unsigned char* faceValid);
};

}  // namespace TUtils

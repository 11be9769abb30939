/*
 * Checks the four mesh lists against each other and derives the tables through which a polygon
 * mesh answers its queries. A mesh is usable once the lists have passed checkOrigMeshLists,
 * setLists and readDegrees have stored them, and prepare has run, because prepare walks the stored
 * degrees and corners without testing an index.
 */
#include "textures/ptex/OrigMesh.h"

#include <cstdint>

namespace TUtils {

namespace {

std::string outOfRange(const char* list, int at, int value, int vertexCount) {
  return std::string("\"") + list + "\" value " + std::to_string(at) + " (" + std::to_string(value) +
         ") is no vertex index (there are " + std::to_string(vertexCount) + " vertices)";
}

}  // namespace

std::string checkOrigMeshLists(const OrigMeshLists& lists) {
  const int nv = lists.vertices.size();
  if (nv < 1) return "\"vertices\" is empty or missing";
  if (lists.origFaces.size() < 1) return "\"origFaces\" is empty or missing";
  if (lists.origFacesDegree.size() < 1) return "\"origFacesDegree\" is empty or missing";
  if (lists.faces.size() < 3) return "\"faces\" holds fewer than three values";
  // Summed in 64 bits, so that huge degrees cannot wrap round to totals that seem to match.
  int64_t corners = 0, triangles = 0;
  for (int f = 0; f < lists.origFacesDegree.size(); f++) {
    const int d = lists.origFacesDegree[f];
    if (d < 0) return "\"origFacesDegree\" value " + std::to_string(f) + " is negative (" + std::to_string(d) + ")";
    corners += d;
    // Degrees 4, 3 and 2 make 9 corners but 2 + 1 + 0 = 3 triangles.
    if (d > 2) triangles += d - 2;
  }
  if (corners != lists.origFaces.size())
    return "the degrees of \"origFacesDegree\" add up to " + std::to_string(corners) + " corners, but \"origFaces\" holds " +
           std::to_string(lists.origFaces.size());
  // One or two values left over are ignored here and in the index check below: 10 values count as
  // 3 triangles.
  const int64_t given = lists.faces.size() / 3;
  if (triangles != given)
    return "the faces of \"origFacesDegree\" make " + std::to_string(triangles) + " triangles, but \"faces\" holds " +
           std::to_string(given);
  for (int i = 0; i < lists.origFaces.size(); i++)
    if (lists.origFaces[i] < 0 || lists.origFaces[i] >= nv) return outOfRange("origFaces", i, lists.origFaces[i], nv);
  for (int i = 0; i < int(given) * 3; i++)
    if (lists.faces[i] < 0 || lists.faces[i] >= nv) return outOfRange("faces", i, lists.faces[i], nv);
  return std::string();
}

void OrigMesh::setLists(const OrigMeshLists& lists) {
  vertices = lists.vertices;
  vertexCount = lists.vertices.size();
  origFaceVertices = lists.origFaces;
  triangleVertices = lists.faces;
  faceCount = lists.origFacesDegree.size();
  triangleCount = lists.faces.size() / 3;
}

// Reversing only swaps corners 1 and 2, so the mean does not depend on it.
Vector OrigTriMesh::faceCenter(int face) const {
  return (cornerPosition(face, 0) + cornerPosition(face, 1) + cornerPosition(face, 2)) * (1.0f / 3.0f);
}

bool OrigPolyMesh::readDegrees(const SharedArray<int>& degrees) {
  faceDegrees = degrees;
  return degrees.size() > 0;
}

void OrigPolyMesh::prepare(int reverse) {
  reversed = reverse;
  const size_t n = size_t(faceCount);
  faceCenters.assign(n, Vector(0, 0, 0));
  faceStart.assign(n, 0);
  firstPtexFaceIds.assign(n, 0);
  triangleToFace.clear();
  triangleToFace.reserve(size_t(triangleCount));
  int start = 0, ptexFace = 0;
  for (int f = 0; f < faceCount; f++) {
    const int d = faceDegrees[f];
    faceStart[size_t(f)] = start;
    Vector sum(0, 0, 0);
    for (int c = 0; c < d; c++) sum = sum + vertices[origFaceVertices[start + c]];
    faceCenters[size_t(f)] = d > 0 ? sum * (1.0f / float(d)) : sum;
    // Triangles are matched to faces by position alone, so "faces" must list them face by face in
    // the order of the degrees.
    for (int t = 0; t < d - 2; t++) triangleToFace.push_back(f);
    firstPtexFaceIds[size_t(f)] = ptexFace;
    // Degrees 4, 3, 5 give faceStart 0, 4, 7, firstPtexFaceIds 0, 1, 4 and triangleToFace 0, 0, 1,
    // 2, 2, 2.
    ptexFace += d == 4 ? 1 : d;
    start += d;
  }
}

}  // namespace TUtils

// Polygons of a compiled mesh, rebuilt from edge visibility: runs of
// consecutive faces joined by invisible edges, with their outline loops.
#include "geometry/staticmesh/DefMeshInfo.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace TUtils {

namespace {

typedef std::pair<int, int> EdgeKey;

// Neighbouring faces may run along a shared edge in opposite directions; sorting the ends gives
// 5-2 and 2-5 the same key.
EdgeKey edgeKey(int a, int b) { return a < b ? EdgeKey(a, b) : EdgeKey(b, a); }

}  // namespace

void DefMeshInfo::ensurePolygons() {
  if (polygonsReady.load(std::memory_order_acquire)) return;
  PlainCriticalSectionGuard guard(polygonLock);
  // The second test catches a thread that waited while another built the polygons.
  if (polygonsReady.load(std::memory_order_relaxed)) return;
  buildPolygons();
  polygonsReady.store(1, std::memory_order_release);
}

// First cuts the face list into runs, then writes each run's outline, centre and face-to-polygon
// entries. It takes no lock itself and allocates without freeing, so it must be reached through
// ensurePolygons.
void DefMeshInfo::buildPolygons() {
  // Grouping: a polygon closes when every invisible edge it opened is matched.
  std::vector<int> starts;
  int start = 0;
  while (start < numFaces) {
    starts.push_back(start);
    std::vector<EdgeKey> open;
    int openCount = 0;
    int f = start;
    do {
      for (int k = 0; k < 3; k++) {
        if (isEdgeVisible(f, k)) continue;
        EdgeKey key = edgeKey(faces[3 * f + k], faces[3 * f + (k + 1) % 3]);
        // For faces (0,1,2) and (0,2,3) with edge 0-2 invisible, the first face opens the edge and
        // the second matches it, so the run closes after two faces. A face with three visible
        // edges closes at once.
        if (std::find(open.begin(), open.end(), key) != open.end()) {
          openCount--;
        } else {
          open.push_back(key);
          openCount++;
        }
      }
      f++;
    } while (openCount != 0 && f < numFaces);
    start = f;
  }
  numPolygons = int(starts.size());
  // An end marker, so the last polygon's length is also the difference of two starts.
  starts.push_back(numFaces);
  polygons = new MeshPolygon[size_t(numPolygons)];
  // A polygon of n triangles has n + 2 corners. A quad and a pentagon take 2 + 3 faces and 5 + 2 *
  // 2 = 9 entries.
  polygonVertices = new int[size_t(numFaces + 2 * numPolygons)];
  facePolygon = new int[size_t(numFaces)];
  polygonCenters = new Vector[size_t(numPolygons)];

  int* out = polygonVertices;
  int ngon = 0;
  std::vector<EdgeKey> visibleEdges;
  std::vector<std::pair<int, int>> links;  // per vertex: up to two edge positions
  for (int p = 0; p < numPolygons; p++) {
    int s = starts[size_t(p)], n = starts[size_t(p) + 1] - s;
    int count = n + 2;
    MeshPolygon& poly = polygons[p];
    poly.vertexCount = count;
    poly.vertices = out;
    poly.firstFace = s;
    for (int f = s; f < s + n; f++) facePolygon[f] = p;
    if (n == 1) {
      for (int k = 0; k < 3; k++) out[k] = faces[3 * s + k];
    } else if (n == 2) {
      for (int k = 0; k < 3; k++) out[k] = faces[3 * s + k];
      // The second triangle's last corner is taken as the new one: (0,1,2) and (0,2,3) give 0, 1,
      // 2, 3.
      out[3] = faces[3 * (s + 1) + 2];
    } else {
      visibleEdges.clear();
      int startVertex = -1;
      for (int f = s; f < s + n; f++)
        for (int k = 0; k < 3; k++)
          if (isEdgeVisible(f, k)) {
            int a = faces[3 * f + k], b = faces[3 * f + (k + 1) % 3];
            if (startVertex < 0) startVertex = a;
            visibleEdges.push_back(edgeKey(a, b));
          }
      // Vertex links, only for the vertices in range of the vertex list.
      auto linkOf = [&](int v) -> std::pair<int, int>* {
        if (v < 0 || v >= numVertices) return nullptr;
        // Allocated at the first polygon of three or more faces and then reused, which is why the
        // entries are cleared after each walk.
        if (links.size() < size_t(numVertices)) links.assign(size_t(numVertices), {-1, -1});
        return &links[size_t(v)];
      };
      // Each vertex keeps the first two visible edges that touch it; further ones are ignored.
      for (size_t e = 0; e < visibleEdges.size(); e++)
        for (int v : {visibleEdges[e].first, visibleEdges[e].second})
          if (auto* l = linkOf(v)) {
            if (l->first < 0)
              l->first = int(e);
            else if (l->second < 0)
              l->second = int(e);
          }
      // Walk the outline; it never writes more than the polygon's share.
      int written = 0;
      int current = startVertex;
      int edge = visibleEdges.empty() ? -1 : 0;
      while (written < count && edge >= 0 && current >= 0) {
        out[written++] = current;
        const EdgeKey& key = visibleEdges[size_t(edge)];
        int nextVertex = key.first == current ? key.second : key.first;
        if (nextVertex == startVertex) break;
        auto* l = linkOf(nextVertex);
        if (!l) break;
        // Leaves the vertex by the edge it did not arrive on. A missing second edge is -1 and ends
        // the walk.
        int nextEdge = l->first == edge ? l->second : l->first;
        current = nextVertex;
        edge = nextEdge;
      }
      // A walk that ends early is padded with its last corner, so each polygon fills exactly its
      // count.
      for (int i = written; i < count; i++) out[i] = written > 0 ? out[written - 1] : faces[3 * s];
      for (size_t e = 0; e < visibleEdges.size(); e++)
        for (int v : {visibleEdges[e].first, visibleEdges[e].second})
          if (auto* l = linkOf(v)) *l = {-1, -1};
      // Rotate to the vertex the scene names as the polygon's first.
      if (ngon < firstPolyVertexData.size()) {
        // ngon counts only polygons of three or more faces, so triangles and quads use no entry.
        // With first vertex 6, the outline 4, 5, 6, 7, 8 becomes 6, 7, 8, 4, 5.
        int first = firstPolyVertexData[ngon];
        int* at = std::find(out, out + count, first);
        if (at != out + count && at != out) std::rotate(out, at, out + count);
      }
      ngon++;
    }
    Vector sum(0, 0, 0);
    int inRange = 0;
    for (int i = 0; i < count; i++)
      if (out[i] >= 0 && out[i] < numVertices) {
        sum += vertices[out[i]];
        inRange++;
      }
    polygonCenters[p] = inRange ? sum / float(count) : Vector(0, 0, 0);
    out += count;
  }
}

int DefMeshInfo::getNumPolygons() {
  ensurePolygons();
  return numPolygons;
}

MeshPolygon* DefMeshInfo::getPolygons() {
  ensurePolygons();
  return polygons;
}

// A face index outside the mesh gives -1. The table exists only after ensurePolygons, so that call
// must come first.
int DefMeshInfo::getFacePolygon(int face) {
  ensurePolygons();
  return face >= 0 && face < numFaces ? facePolygon[face] : -1;
}

Vector DefMeshInfo::getPolygonCenter(int polygon) {
  ensurePolygons();
  return polygon >= 0 && polygon < numPolygons ? polygonCenters[polygon] : Vector(0, 0, 0);
}

}  // namespace TUtils

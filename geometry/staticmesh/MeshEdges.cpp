// Edge topology and rounded-edge normals of a compiled mesh.
#include "geometry/staticmesh/DefMeshInfo.h"
#include "geometry/staticmesh/MeshEdgeTable.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

// Pairs face corners into edges through chains headed by the lower vertex of each edge. Faces are
// taken from last to first, so face0 is never numbered below face1. For faces (0, 1, 2) and (2, 1,
// 3), face 1 makes edges 0 to 2, then face 0 joins edge 0 at its corner 1 and adds edges 3 and 4:
// faceEdges becomes 3, 0, 4, 0, 1, 2. Vertex indices of valid faces must lie in 0 .. numVertices -
// 1, as they index heads.
void MeshEdgeTable::build(const int* faces, int numFaces, int numVertices, const unsigned char* faceValid) {
  struct Entry {
    int key, edge, next;
  };
  std::vector<int> heads(size_t(numVertices), -1);
  std::vector<int> marks(size_t(numVertices), -1);
  std::vector<Entry> entries;
  edges.clear();
  faceEdges.assign(size_t(3 * numFaces), -1);
  for (int f = numFaces - 1; f >= 0; f--) {
    if (!faceValid[size_t(f)]) continue;
    const int* v = faces + 3 * f;
    for (int k = 0; k < 3; k++) {
      int a = v[k], b = v[(k + 1) % 3], o = v[(k + 2) % 3];
      int lo = std::min(a, b), hi = std::max(a, b);
      if (a == b) marks[size_t(o)] = a;
      int found = -1;
      // A full edge is passed over, so a third face on the same two vertices starts a new record
      // instead of replacing a neighbour.
      for (int e = heads[size_t(lo)]; e >= 0; e = entries[size_t(e)].next)
        if (entries[size_t(e)].key == hi && edges[size_t(entries[size_t(e)].edge)].faceCount < 2) {
          found = entries[size_t(e)].edge;
          break;
        }
      if (found >= 0) {
        MeshEdge& edge = edges[size_t(found)];
        edge.face1 = f;
        edge.corner1 = k;
        edge.opposite1 = o;
        edge.faceCount = 2;
        faceEdges[size_t(3 * f + k)] = found;
      } else {
        int id = int(edges.size());
        edges.push_back(MeshEdge{a, b, f, -1, k, -1, o, -1, 1});
        entries.push_back(Entry{hi, id, heads[size_t(lo)]});
        heads[size_t(lo)] = int(entries.size()) - 1;
        faceEdges[size_t(3 * f + k)] = id;
      }
    }
  }
  // An edge from a vertex to itself is closed by the face's third vertex.
  for (int w = numVertices - 1; w >= 0; w--) {
    int m = marks[size_t(w)];
    if (m < 0) continue;
    for (int e = heads[size_t(w)]; e >= 0; e = entries[size_t(e)].next) {
      MeshEdge& edge = edges[size_t(entries[size_t(e)].edge)];
      if (entries[size_t(e)].key == w && edge.faceCount < 2) {
        edge.face1 = -1;
        edge.corner1 = -1;
        edge.opposite1 = m;
        edge.faceCount = 2;
        break;
      }
    }
  }
}

namespace {

Vector unitOrZero(const Vector& v) {
  float len = v.length();
  return len >= 1e-12f ? v / len : Vector(0, 0, 0);
}

Vector unitOrSame(const Vector& v) {
  float len = v.length();
  return len > 1e-12f ? v / len : v;
}

}  // namespace

// The given normal of `face` at its corner whose vertex is `vertex` (corner 0
// when the vertex is not the second or third); zero without normals.
Vector DefMeshInfo::cornerGivenNormal(int face, int vertex) {
  const int* n = faceNormalIndices(face);
  if (!n) return Vector(0, 0, 0);
  const int* v = faces + 3 * face;
  int corner = v[1] == vertex ? 1 : v[2] == vertex ? 2 : 0;
  return normals[n[corner]];
}

// Builds once however many threads ask. The release store at the end pairs with the acquire load
// here, so a thread that sees the flag also sees the finished table and smooth bits; the second
// test stops a thread that waited for the lock from building again.
void DefMeshInfo::buildEdgeData() {
  if (edgeDataReady.load(std::memory_order_acquire)) return;
  CriticalSectionGuard guard(edgeDataLock);
  if (edgeDataReady.load(std::memory_order_relaxed)) return;
  if (!edgeTable) {
    edgeTable = new MeshEdgeTable;
    edgeTable->build(faces, numFaces, numVertices, faceValid.data());
  }
  // Each face corner creates at most one edge, so 3 * numFaces bits have room for every edge id.
  smoothEdges.setSize(3 * numFaces);
  smoothEdges.clearAll();
  for (size_t e = 0; e < edgeTable->edges.size(); e++) {
    const MeshEdge& edge = edgeTable->edges[e];
    if (edge.faceCount != 2 || edge.vertex0 == edge.vertex1 || edge.face1 < 0) continue;
    // Without given normals on both sides every edge counts as smooth.
    if (!faceNormalIndices(edge.face0) || !faceNormalIndices(edge.face1)) {
      smoothEdges.set(int(e));
      continue;
    }
    Vector nA = unitOrSame(cornerGivenNormal(edge.face0, edge.vertex0));
    Vector nB = unitOrSame(cornerGivenNormal(edge.face1, edge.vertex0));
    // A cosine within 1e-4 of 1 means the normals at vertex0 differ by less than about 0.8
    // degrees.
    if (std::fabs(float(dotd(nA, nB)) - 1.0f) < 1e-4f) smoothEdges.set(int(e));
  }
  edgeDataReady.store(1, std::memory_order_release);
}

// Returns how far one hard edge pulls N0, and the weight of that pull. Both faces of the edge must
// exist, since their corner normals are read. The weight falls from 1 on the edge to 0 at the
// radius: at half the radius it is 0.5 and weight4 is 0.0625, so near edges dominate.
Vector DefMeshInfo::roundedEdgeOffset(int edgeId, const Vector& P, const Vector& N0, float r2, float invR,
                                      float& weight4) {
  const MeshEdge& edge = edgeTable->edges[size_t(edgeId)];
  weight4 = 0;
  const Vector& A = vertices[edge.vertex0];
  const Vector& B = vertices[edge.vertex1];
  Vector D = B - A;
  float dd = dotf(D, D);
  if (dd < 1e-12f) return Vector(0, 0, 0);
  float s = dotf(P - A, D) / dd;
  float t = std::min(1.0f, std::max(0.0f, s));
  float d = (A + D * t - P).length();
  if (d * d > r2) return Vector(0, 0, 0);
  float weight = 1 - d * invR;
  Vector H(0, 0, 0);
  for (int face : {edge.face0, edge.face1}) {
    Vector nStart = unitOrZero(cornerGivenNormal(face, edge.vertex0));
    Vector nEnd = unitOrZero(cornerGivenNormal(face, edge.vertex1));
    Vector edgeNormal = std::fabs(dotd(nStart, nEnd) - 1) >= 0.001 ? unitOrZero(nStart * (1 - t) + nEnd * t) : nStart;
    H += edgeNormal;
  }
  float hl = H.length();
  if (hl >= 1e-6f) H = H / hl;
  // The blend uses the distance to the endless line through the edge (unclamped s), while the
  // weight uses the distance to the segment. At b = 1 the result is H, the direction between both
  // faces' normals; at b = 0 it is N0.
  float b = 1 - (A + D * s - P).length() * invR;
  Vector M = unitOrZero(H * b + N0 * (1 - b));
  float w2 = weight * weight;
  weight4 = w2 * w2;
  return M - N0;
}

// Walks breadth-first from the hit face across edges within the radius and bends N0 by the
// weighted mean of the hard edges' offsets. Smooth edges are crossed without contributing, so a
// hard edge several faces away still counts. The fixed arrays cap the walk at 500 queued faces and
// 500 edges; what lies beyond is left out.
Vector DefMeshInfo::getRoundedNormal(int face, const Vector& bary, float radius, int smooth) {
  if (!isFaceValid(face)) return Vector(0, 0, 0);
  buildEdgeData();
  Vector P = getPoint(face, bary);
  Vector N0 = unitOrZero(getNormal(face, bary));
  float r2 = radius * radius;
  float invR = radius > 0 ? 1 / radius : 0;
  constexpr int maxQueue = 500, maxVisited = 500, maxTaken = 1000;
  int queue[maxQueue], visited[maxVisited];
  int queueLength = 1, visitedCount = 0, taken = 0, read = 0;
  queue[0] = face;
  Vector S(0, 0, 0);
  float W = 0;
  int K = 0;
  while (read < queueLength && taken < maxTaken) {
    int f = queue[read++];
    taken++;
    if (f < 0) break;
    int pending[3];
    int pendingCount = 0;
    for (int k = 0; k < 3; k++) {
      int e = edgeTable->faceEdges[size_t(3 * f + k)];
      if (e < 0) continue;
      const MeshEdge& edge = edgeTable->edges[size_t(e)];
      const Vector& v0 = vertices[edge.vertex0];
      Vector D = vertices[edge.vertex1] - v0;
      float dd = dotf(D, D);
      float t = dd < 1e-12f ? 0.5f : std::min(1.0f, std::max(0.0f, dotf(P - v0, D) / dd));
      Vector Q = v0 + D * t;
      if ((Q - P).lengthSqr() > r2) continue;
      // Remembering visited edges keeps two neighbours from queueing each other forever and counts
      // an edge once.
      if (std::find(visited, visited + visitedCount, e) != visited + visitedCount) continue;
      if (visitedCount == maxVisited) break;
      visited[visitedCount++] = e;
      if (edge.faceCount < 2) continue;
      int other = f == edge.face0 ? edge.face1 : edge.face0;
      bool hard = !smoothEdges.get(e) && edge.vertex0 != edge.vertex1 && edge.face1 >= 0;
      if (hard) {
        float w4;
        Vector offset = roundedEdgeOffset(e, P, N0, r2, invR, w4);
        if (w4 > 0) {
          S += offset * w4;
          W += w4;
          K++;
        }
      }
      if (other >= 0) pending[pendingCount++] = other;
    }
    for (int i = 0; i < pendingCount && queueLength < maxQueue; i++) queue[queueLength++] = pending[i];
  }
  // With one edge the weight cancels and the result is that edge's own blended normal; with
  // weights 1 and 0.0625 the nearer edge counts 16 times as much.
  if (K > 0 && W >= 1e-12f) return unitOrZero(N0 + S / W);
  return N0;
}

}  // namespace TUtils

// The adaptive refinement of one collected object: cuts recorded in its
// quad forest, new points at the edge midpoints.
#include "sh/plugins/ShObject.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
// Normals whose dot product lies this close to 1 make one shared point.
constexpr float sharedNormalTolerance = 0.001f;

float squaredDistance(const Vector& a, const Vector& b) {
  const Vector d = a - b;
  return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The slot (0 or 1) of `face` in the edge, -1 for a third face.
int slotOf(const ShEdge& e, int face) { return e.face[0] == face ? 0 : e.numFaces >= 2 && e.face[1] == face ? 1 : -1; }
}  // namespace

// Appends the storage of one point, zeroed and not yet done: numCoeffs occlusion values and, with
// bounce arrays on, 3 * numCoeffs values in each of those arrays. The point arrays must stay as
// long as the list that numbers the points, so addPoint and addVertex each call this in one mode
// only.
void ShObject::growPoints() {
  numPoints++;
  done.push_back(0);
  occlusion.resize(occlusion.size() + size_t(numCoeffs), 0.0f);
  if (!bounceArrays) return;
  for (std::vector<float>* a : {&interreflected, &previous, &current}) a->resize(a->size() + 3 * size_t(numCoeffs), 0.0f);
}

// Appends a normal and returns its index. Only with one point per normal is this also a new point;
// otherwise the normal is stored just so that faceNormals can name it.
int ShObject::addPoint(const Vector& normal) {
  normals.push_back(normal);
  if (perNormal) growPoints();
  return int(normals.size()) - 1;
}

// Counterpart of addPoint: the new vertex is a new point only when points go by vertex. Exactly
// one of the two grows the point arrays in either mode.
int ShObject::addVertex(const Vector& position, const Vector& vertexNormal) {
  vertices.push_back(position);
  vertexNormals.push_back(vertexNormal);
  if (!perNormal) growPoints();
  return int(vertices.size()) - 1;
}

// Normal at the middle of the edge from `corner` to the next corner, as the normalized sum of the
// two end normals. It reads the face's current corners, so it has to be called before the face's
// entries are overwritten by a cut.
Vector ShObject::cornerMean(int face, int corner) const {
  const int* n = faceNormals.data() + 3 * size_t(face);
  return normalize(normals[size_t(n[corner])] + normals[size_t(n[(corner + 1) % 3])]);
}

// Keeps a copy of the uncut mesh, makes every face active for the first marking and gives no face
// a forest node, since nothing is cut yet.
void ShObject::startRefinement() {
  meshFaces = faces;
  faceFlags.assign(size_t(numFaces()), 1);
  forest.freeMem();
  forest.faceNodes.setCount(numFaces());
  for (int f = 0; f < numFaces(); f++) forest.faceNodes[f] = -1;
}

// Edges keyed by the smaller vertex index, chained per vertex.
void ShObject::buildEdges() {
  edges.clear();
  faceEdges.assign(faces.size(), -1);
  // `next` runs parallel to `edges`: head[lo] is the latest edge whose smaller vertex is lo, and
  // next[e] the one before it, so a lookup walks only the edges of one vertex.
  std::vector<int> head(vertices.size(), -1), next;
  for (int f = 0; f < numFaces(); f++) {
    const int* v = faces.data() + 3 * size_t(f);
    for (int k = 0; k < 3; k++) {
      const int a = v[k], b = v[(k + 1) % 3], lo = std::min(a, b), hi = std::max(a, b);
      int e = head[size_t(lo)];
      while (e >= 0 && std::max(edges[size_t(e)].v[0], edges[size_t(e)].v[1]) != hi) e = next[size_t(e)];
      if (e < 0) {
        ShEdge edge;
        edge.v[0] = a;
        edge.v[1] = b;
        edge.numFaces = 1;
        edge.face[0] = f;
        edge.corner[0] = uint8_t(k);
        edge.opposite[0] = v[(k + 2) % 3];
        e = int(edges.size());
        edges.push_back(edge);
        next.push_back(head[size_t(lo)]);
        head[size_t(lo)] = e;
      } else {
        ShEdge& edge = edges[size_t(e)];
        // Only the first two faces get a slot. Further ones are just counted, and the count stops
        // at 255 so that it cannot wrap round to a small number.
        if (edge.numFaces == 1) {
          edge.face[1] = f;
          edge.corner[1] = uint8_t(k);
          edge.opposite[1] = v[(k + 2) % 3];
        }
        if (edge.numFaces < 255) edge.numFaces++;
      }
      faceEdges[3 * size_t(f) + size_t(k)] = e;
    }
  }
}

// Clears the flag of each active face that needs no further cut and returns how many stay active.
// A cleared flag is not set again here, so a face that once failed stays out. The point values
// compared are their first coefficients, and e2 is a squared length: 0.25 stands for an edge of
// 0.5.
int ShObject::markFacesToSplit(float t, float e2) {
  int active = 0;
  for (int f = 0; f < numFaces(); f++) {
    if (!faceFlags[size_t(f)]) continue;
    const int* p = pointIndices(f);
    const float a = occlusion[size_t(p[0]) * size_t(numCoeffs)], b = occlusion[size_t(p[1]) * size_t(numCoeffs)],
                c = occlusion[size_t(p[2]) * size_t(numCoeffs)];
    const int* v = faces.data() + 3 * size_t(f);
    const Vector &v0 = vertices[size_t(v[0])], &v1 = vertices[size_t(v[1])], &v2 = vertices[size_t(v[2])];
    const float longest = std::max({squaredDistance(v0, v1), squaredDistance(v1, v2), squaredDistance(v2, v0)});
    const bool qualifies = (std::fabs(a - b) > t || std::fabs(a - c) > t) && longest > e2;
    faceFlags[size_t(f)] = qualifies;
    active += qualifies;
  }
  return active;
}

// Face g, not active, cut through the midpoint of its edge `e` and its
// opposite vertex: g becomes (v[e+1], v[e+2], m) and the new face
// (m, v[e+2], v[e]); the records of its two other edges follow their faces.
void ShObject::splitInTwo(int g, int e, int midVertex, int midPoint) {
  // The old corners, normals and edge records are copied out first, because the first child
  // overwrites g in place and the inserts may move the arrays.
  const int e1 = (e + 1) % 3, e2 = (e + 2) % 3;
  int v[3], n[3], edge[3];
  for (int c = 0; c < 3; c++) {
    v[c] = faces[3 * size_t(g) + size_t(c)];
    n[c] = faceNormals[3 * size_t(g) + size_t(c)];
    edge[c] = faceEdges[3 * size_t(g) + size_t(c)];
  }
  const int added = numFaces();
  const int childFaces[6] = {v[e1], v[e2], midVertex, midVertex, v[e2], v[e]};
  const int childNormals[6] = {n[e1], n[e2], midPoint, midPoint, n[e2], n[e]};
  std::copy(childFaces, childFaces + 3, faces.begin() + 3 * std::ptrdiff_t(g));
  std::copy(childNormals, childNormals + 3, faceNormals.begin() + 3 * std::ptrdiff_t(g));
  faces.insert(faces.end(), childFaces + 3, childFaces + 6);
  faceNormals.insert(faceNormals.end(), childNormals + 3, childNormals + 6);
  // The new half is inactive like g, so marking passes over it and a later cut by another
  // neighbour may halve it again.
  faceFlags.push_back(0);
  // Each child keeps one whole edge of g: e1 at corner 0 of g, e2 at corner 1 of the new face. The
  // two halves of the cut edge and the new inner edge have no record until buildEdges runs again.
  const int childEdges[6] = {edge[e1], -1, -1, -1, edge[e2], -1};
  std::copy(childEdges, childEdges + 3, faceEdges.begin() + 3 * std::ptrdiff_t(g));
  faceEdges.insert(faceEdges.end(), childEdges + 3, childEdges + 6);
  if (edge[e1] >= 0) {
    ShEdge& r = edges[size_t(edge[e1])];
    // A later face of this level may still cut g through this edge; it finds the face and corner
    // to cut in this record, so the record must follow the renumbering.
    if (const int s = slotOf(r, g); s >= 0) r.corner[s] = 0, r.opposite[s] = midVertex;
  }
  if (edge[e2] >= 0) {
    ShEdge& r = edges[size_t(edge[e2])];
    if (const int s = slotOf(r, g); s >= 0) r.face[s] = added, r.corner[s] = 1, r.opposite[s] = midVertex;
  }
  forest.recordSplit(g, added, e);
}

void ShObject::splitMarkedFaces(int) {
  // Fixed before the loop: children appended during this level are flagged active but wait for the
  // next one.
  const int levelFaces = numFaces();
  for (int f = 0; f < levelFaces; f++) {
    if (!faceFlags[size_t(f)]) continue;
    int v[3], n[3], mv[3], mp[3], edge[3];
    bool cut[3] = {false, false, false};
    for (int c = 0; c < 3; c++) {
      v[c] = faces[3 * size_t(f) + size_t(c)];
      n[c] = faceNormals[3 * size_t(f) + size_t(c)];
      edge[c] = faceEdges[3 * size_t(f) + size_t(c)];
    }
    for (int k = 0; k < 3; k++) {
      const Vector mean = cornerMean(f, k);
      // No edge is added during a level, so this pointer stays valid while vertices, normals and
      // faces grow.
      ShEdge* e = edge[k] >= 0 ? &edges[size_t(edge[k])] : nullptr;
      const int s = e ? slotOf(*e, f) : -1;
      if (e && e->midVertex >= 0) {  // cut by a neighbour earlier in the level
        mv[k] = e->midVertex;
        // The neighbour that made the vertex also left a point for this side if the face holds a
        // slot. A face without one shares the vertex but gets its own point.
        mp[k] = s >= 0 && e->midPoint[s] >= 0 ? e->midPoint[s] : addPoint(mean);
        continue;
      }
      const int a = v[k], b = v[(k + 1) % 3];
      mv[k] = addVertex((vertices[size_t(a)] + vertices[size_t(b)]) * 0.5f,
                        normalize(vertexNormals[size_t(a)] + vertexNormals[size_t(b)]));
      mp[k] = addPoint(mean);
      if (!e) continue;
      e->midVertex = mv[k];
      if (s < 0) continue;  // a third face on the edge only counts
      cut[k] = true;
      e->midPoint[s] = mp[k];
      if (e->numFaces < 2) continue;
      const int o = 1 - s;
      const Vector other = cornerMean(e->face[o], e->corner[o]);
      // With unit normals a dot product of 0.9995 differs from 1 by 0.0005 and shares the point;
      // 0.99 differs by 0.01, so the other side gets a point of its own and the crease stays
      // sharp.
      e->midPoint[o] = std::fabs(1.0f - dotf(mean, other)) < sharedNormalTolerance ? mp[k] : addPoint(other);
    }
    // Child 0 is the face itself (m0, m1, m2); child 1+k is (m[k+2], v[k], m[k]).
    const int added = numFaces();
    for (int c = 0; c < 3; c++) {
      faces[3 * size_t(f) + size_t(c)] = mv[c];
      faceNormals[3 * size_t(f) + size_t(c)] = mp[c];
      faceEdges[3 * size_t(f) + size_t(c)] = -1;
    }
    // Going from m[k+2] through v[k] to m[k] follows the old outline, so the corner children keep
    // the winding of the face.
    for (int k = 0; k < 3; k++) {
      const int k2 = (k + 2) % 3;
      faces.insert(faces.end(), {mv[k2], v[k], mv[k]});
      faceNormals.insert(faceNormals.end(), {mp[k2], n[k], mp[k]});
      faceEdges.insert(faceEdges.end(), {-1, -1, -1});
      faceFlags.push_back(1);
    }
    // The three corner children lie consecutively from `added`. The neighbours are therefore cut
    // only afterwards, as their halves are appended too.
    forest.recordSplit(f, added, QuadForestNode::quad);
    // Neighbours that are not active are cut in two; active ones reuse the midpoint on their turn.
    for (int k = 0; k < 3; k++) {
      if (!cut[k]) continue;
      const ShEdge& e = edges[size_t(edge[k])];
      if (e.numFaces < 2) continue;
      const int o = 1 - slotOf(e, f);
      const int g = e.face[o];
      // Without this cut the midpoint would lie on an uncut edge of g, leaving a T-junction. The
      // record names the face and corner that hold the edge now, even if g was halved before.
      if (!faceFlags[size_t(g)]) splitInTwo(g, e.corner[o], mv[k], e.midPoint[o]);
    }
  }
}

// Passes the forest the index array that names the points, then releases the edge and flag arrays
// with their capacity; marking and splitting need them, so this comes after the last level.
void ShObject::finishForest() {
  forest.finish(perNormal ? faceNormals.data() : faces.data());
  edges.clear();
  edges.shrink_to_fit();
  faceEdges.clear();
  faceEdges.shrink_to_fit();
  faceFlags.clear();
  faceFlags.shrink_to_fit();
}

}  // namespace TUtils

/*
 * Turns one sample of a triangle mesh, or the two ends of a motion segment, into positions around
 * a local origin, a reduced face list and an edge table that can be walked from face to face. A
 * build is a chain of passes over one SubdivMesh: positions, then the faces to keep, then edges
 * made from those faces, then visibility and vertex flags made from the edges, so the order is
 * fixed. From the second pass on, face numbers mean kept faces, and keptToSource leads back to the
 * source. Uv seam masks and edge segment counts are worked out afterwards from the finished
 * tables.
 */
#include "geometry/smoothedmesh/SubdivMesh.h"

#include "geometry/smoothedmesh/EdgeSubdivLevel.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/ProgressCallback.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <type_traits>

namespace TUtils {

namespace {

// One face side met on an edge, in the order the faces were visited.
struct Incidence {
  // face counts kept faces, side k runs from corner k to corner k + 1, and opposite is the vertex
  // at the remaining corner.
  int face, side, opposite;
  int next;  // the edge's next incidence, or -1
};

// An edge while its faces are being gathered. Its incidences are linked through next inside one
// shared array, and last lets a new one be appended without a search. count later decides whether
// the faces share a record or get one each.
struct EdgeDraft {
  int from, to;
  int first = -1, last = -1, count = 0;
  bool visible = false;
  int chain = -1;  // the next edge of the same smaller vertex, or -1
};

// Meaningful only when numFaces is 2: with one face, face[1] still holds the zero of its
// initialisation and would name face 0.
int otherFace(const SubdivMeshEdge& e, int face) { return e.face[0] == face ? e.face[1] : e.face[0]; }

// Steps 1 and 2: positions around the mean of the transformed vertices.
void placeVertices(const SubdivMeshBuilder& b, SubdivMesh& mesh) {
  const int n = b.start->getNumVertices();
  mesh.numVertices = n;
  mesh.vertices.assign(size_t(n), Vector(0, 0, 0));
  // The transform's offset stays out of these sums. Each stored position is the matrix part less
  // the mean, so a large offset costs the vertices no float precision.
  double sum[3] = {0, 0, 0};
  std::vector<std::array<double, 3>> placed(static_cast<size_t>(n));
  const Matrix& m = b.startTransform.m;
  for (int i = 0; i < n; i++) {
    const Vector p = m * b.start->getVertex(i);
    placed[size_t(i)] = {p.x, p.y, p.z};
    sum[0] += p.x, sum[1] += p.y, sum[2] += p.z;
  }
  // An empty mesh has no mean; 0 stands in for it, which leaves the transform's offset as the
  // origin.
  const double c[3] = {n ? sum[0] / n : 0, n ? sum[1] / n : 0, n ? sum[2] / n : 0};
  for (int i = 0; i < n; i++) {
    const auto& p = placed[size_t(i)];
    mesh.vertices[size_t(i)] = Vector(float(p[0] - c[0]), float(p[1] - c[1]), float(p[2] - c[2]));
  }
  const TracePoint& o = b.startTransform.offs;
  const TracePoint originD(o.x + c[0], o.y + c[1], o.z + c[2]);
  mesh.origin = originD.toVector();
  // Cleared before the early return because hasEndVertices recognises a moving mesh by this array
  // not being empty.
  mesh.endVertices.clear();
  if (!b.moving || !b.end) return;
  // An end sample of another topology keeps the start mesh, still placed by
  // the end's transform.
  const bool sameCount = b.end->getNumVertices() == n;
  const MeshInfoProvider* e = sameCount ? b.end : b.start;
  const TraceTransform& T1 = b.endTransform;
  // End positions are relative to the stored float origin, not to a mean of their own, so both
  // samples lie in one frame. With an end offset of 12 and an origin of 10, d is 2 on that axis.
  const double d[3] = {T1.offs.x - double(mesh.origin.x), T1.offs.y - double(mesh.origin.y),
                       T1.offs.z - double(mesh.origin.z)};
  mesh.endVertices.assign(size_t(n), Vector(0, 0, 0));
  for (int i = 0; i < n; i++) {
    const Vector p = T1.m * e->getVertex(i);
    mesh.endVertices[size_t(i)] = Vector(float(p.x + d[0]), float(p.y + d[1]), float(p.z + d[2]));
  }
}

// Steps 3 and 4: the source faces, less duplicates and faces whose corners
// repeat a vertex (or name none of the mesh).
void keepFaces(const SubdivMeshBuilder& b, SubdivMesh& mesh) {
  const int n = b.start->getNumFaces();
  const int nv = mesh.numVertices;
  std::vector<SubdivMeshFace> source(static_cast<size_t>(n));
  // Faces are only marked here and compacted at the end, so the numbers held in the keys stay
  // source face numbers throughout.
  std::vector<unsigned char> removed(size_t(n), 0);
  bool zeroArea = false, duplicates = false;
  struct Key {
    int v[3];
    int face;
  };
  std::vector<Key> keys;
  keys.reserve(size_t(n));
  for (int f = 0; f < n; f++) {
    SubdivMeshFace& face = source[size_t(f)];
    bool inRange = true;
    for (int k = 0; k < 3; k++) {
      face.v[k] = b.start->getFaceVertex(f, k);
      face.vis[k] = b.start->isEdgeVisible(f, k) ? 1.0f : -1.0f;
      face.e[k] = -1;
      inRange = inRange && face.v[k] >= 0 && face.v[k] < nv;
    }
    if (!inRange) {  // the compiled mesh has reported these
      removed[size_t(f)] = 1;
      continue;
    }
    if (face.v[0] == face.v[1] || face.v[1] == face.v[2] || face.v[2] == face.v[0]) {
      removed[size_t(f)] = 1;
      zeroArea = true;
      continue;
    }
    // Sorting the corners makes the key ignore winding and starting corner: faces (2, 7, 4) and
    // (7, 2, 4) both give 2, 4, 7 and count as duplicates.
    Key key{{face.v[0], face.v[1], face.v[2]}, f};
    std::sort(key.v, key.v + 3);
    keys.push_back(key);
  }
  auto triple = [](const Key& k) { return std::array<int, 3>{k.v[0], k.v[1], k.v[2]}; };
  // Equal triples are ordered by face number, so the lowest face of a run is the one that stays.
  // If source faces 5, 9 and 12 are alike, 9 and 12 are removed.
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& c) {
    return triple(a) != triple(c) ? triple(a) < triple(c) : a.face < c.face;
  });
  for (size_t i = 1; i < keys.size(); i++)
    if (triple(keys[i]) == triple(keys[i - 1])) {
      removed[size_t(keys[i].face)] = 1;
      duplicates = true;
    }
  mesh.sourceToKept.assign(size_t(n), -1);
  mesh.keptToSource.clear();
  mesh.faces.clear();
  // Kept faces stay in source order. With face 1 of faces 0 to 3 removed, sourceToKept becomes 0,
  // -1, 1, 2 and keptToSource becomes 0, 2, 3.
  for (int f = 0; f < n; f++) {
    if (removed[size_t(f)]) continue;
    mesh.sourceToKept[size_t(f)] = int(mesh.faces.size());
    mesh.keptToSource.push_back(f);
    mesh.faces.push_back(source[size_t(f)]);
  }
  mesh.numFaces = int(mesh.faces.size());
  if (b.log && duplicates)
    b.log->warning("Some faces of %s were removed because they were duplicates of other faces.\n", b.name);
  if (b.log && zeroArea) b.log->warning("Some faces of %s were removed because they had zero area.\n", b.name);
}

// Steps 5 and 6: edges by unordered vertex pair, then one record per edge of
// one or two faces and one per face of an edge of more.
void buildEdges(SubdivMesh& mesh) {
  // head[v] starts the chain of drafts whose smaller vertex is v, so finding a pair means
  // comparing the larger ends along one short chain.
  std::vector<int> head(size_t(mesh.numVertices), -1);
  std::vector<EdgeDraft> drafts;
  std::vector<Incidence> incidences;
  // In a closed mesh two faces share each side, which makes 3/2 edges per face. An open mesh can
  // have more, and the vector then grows.
  drafts.reserve(size_t(mesh.numFaces) * 3 / 2 + 1);
  incidences.reserve(size_t(mesh.numFaces) * 3);
  for (int f = 0; f < mesh.numFaces; f++) {
    const SubdivMeshFace& face = mesh.faces[size_t(f)];
    for (int k = 0; k < 3; k++) {
      const int a = face.v[k], c = face.v[(k + 1) % 3];
      const int lo = std::min(a, c), hi = std::max(a, c);
      int e = head[size_t(lo)];
      while (e >= 0 && std::max(drafts[size_t(e)].from, drafts[size_t(e)].to) != hi) e = drafts[size_t(e)].chain;
      if (e < 0) {
        EdgeDraft d;
        d.from = a;
        d.to = c;
        d.chain = head[size_t(lo)];
        e = int(drafts.size());
        head[size_t(lo)] = e;
        drafts.push_back(d);
      }
      // Taken only after the push_back above, which may move the drafts and leave an earlier
      // reference dangling.
      EdgeDraft& d = drafts[size_t(e)];
      const int i = int(incidences.size());
      incidences.push_back({f, k, face.v[(k + 2) % 3], -1});
      if (d.last >= 0) incidences[size_t(d.last)].next = i;
      else d.first = i;
      d.last = i;
      d.count++;
      // One visible side is enough to make the whole edge visible, even if the neighbouring face
      // hides it.
      d.visible = d.visible || face.vis[k] > 0;
    }
  }
  mesh.edges.clear();
  mesh.edges.reserve(drafts.size());
  for (const EdgeDraft& d : drafts) {
    auto record = [&]() -> SubdivMeshEdge& {
      SubdivMeshEdge r{};
      r.from = d.from;
      r.to = d.to;
      r.visible = d.visible ? 1 : 0;
      mesh.edges.push_back(r);
      return mesh.edges.back();
    };
    auto add = [&](SubdivMeshEdge& r, const Incidence& in) {
      r.face[r.numFaces] = in.face;
      r.local[r.numFaces] = in.side;
      r.opposite[r.numFaces] = in.opposite;
      r.numFaces++;
      // The number stored is that of the last record in the table, so r must be the record pushed
      // most recently.
      mesh.faces[size_t(in.face)].e[in.side] = int(mesh.edges.size()) - 1;
    };
    // An edge of three faces becomes three records of one face each, with the same ends and
    // visibility. Later passes see each of them as a border, which is why numFaces never exceeds
    // 2.
    if (d.count <= 2) {
      SubdivMeshEdge& r = record();
      for (int i = d.first; i >= 0; i = incidences[size_t(i)].next) add(r, incidences[size_t(i)]);
    } else {
      for (int i = d.first; i >= 0; i = incidences[size_t(i)].next) add(record(), incidences[size_t(i)]);
    }
  }
  mesh.numEdges = int(mesh.edges.size());
}

// Step 7: hidden edges only as the one diagonal of a quad of two faces.
void fixVisibility(SubdivMesh& mesh) {
  // The count uses the face's own flags, while the result goes to the shared edge records, so a
  // neighbour sees the side as visible too. Afterwards no face has more than one hidden edge.
  for (const SubdivMeshFace& f : mesh.faces) {
    const int hidden = (f.vis[0] < 0) + (f.vis[1] < 0) + (f.vis[2] < 0);
    if (hidden > 1)
      for (int k = 0; k < 3; k++) mesh.edges[size_t(f.e[k])].visible = 1;
  }
  for (SubdivMeshEdge& e : mesh.edges)
    if (e.numFaces < 2) e.visible = 1;
}

// The edge of `face` other than `edge` that has vertex c as an end, or -1.
int otherEdgeAt(const SubdivMesh& mesh, int face, int edge, int c) {
  const SubdivMeshFace& f = mesh.faces[size_t(face)];
  for (int k = 0; k < 3; k++) {
    const int e = f.e[k];
    if (e == edge) continue;
    const SubdivMeshEdge& r = mesh.edges[size_t(e)];
    if (r.from == c || r.to == c) return e;
  }
  return -1;
}

// Edges passed walking around vertex c from `face` across `edge`, until the
// walk comes back to `stop` or meets a border; `closed` tells which.
int walkFan(const SubdivMesh& mesh, int face, int edge, int c, int stop, bool& closed) {
  // The starting edge is left for the caller to count. A closed fan of six edges returns 5; a walk
  // that starts at a border edge returns 0 with closed false.
  int passed = 0;
  closed = false;
  // No fan has more edges than the mesh: the bound ends a walk that circles.
  for (int guard = 0; guard <= mesh.numEdges; guard++) {
    const SubdivMeshEdge& r = mesh.edges[size_t(edge)];
    if (r.numFaces != 2) return passed;
    face = otherFace(r, face);
    edge = otherEdgeAt(mesh, face, edge, c);
    if (edge < 0) return passed;
    if (edge == stop) {
      closed = true;
      return passed;
    }
    passed++;
  }
  return passed;
}

// Step 8: a vertex whose edges are not all met by one fan loses its flag.
void flagManifoldVertices(SubdivMesh& mesh) {
  mesh.vertexFlags.setSize(mesh.numVertices);
  mesh.vertexFlags.setAll();
  // Counts edge records rather than vertex pairs, so an edge split among three faces adds three at
  // both of its ends.
  std::vector<int> touching(size_t(mesh.numVertices), 0);
  for (const SubdivMeshEdge& e : mesh.edges) {
    touching[size_t(e.from)]++;
    touching[size_t(e.to)]++;
  }
  std::vector<unsigned char> examined(size_t(mesh.numVertices), 0);
  for (int f = 0; f < mesh.numFaces; f++) {
    const SubdivMeshFace& face = mesh.faces[size_t(f)];
    for (int k = 0; k < 3; k++) {
      const int c = face.v[(k + 1) % 3];  // side k ends at corner k + 1
      if (examined[size_t(c)]) continue;
      examined[size_t(c)] = 1;
      const int start = face.e[k];
      bool closed;
      // An open fan of two faces has three edges. Starting at its border side, this walk gives 1 +
      // 0 and the walk the other way adds 1 + 1, which matches the three records touching c.
      int passed = 1 + walkFan(mesh, f, start, c, start, closed);
      if (!closed) {
        // Needed only for an open fan: a closed walk has already met the fan's edges, and walking
        // back would count them twice.
        const int back = face.e[(k + 1) % 3];  // the face's other side at c
        passed += 1 + walkFan(mesh, f, back, c, back, closed);
      }
      // Two closed cones of six edges each that touch at their tips give 6 against 12, so the tip
      // loses its flag. A vertex used by no face is never examined and keeps it.
      if (passed != touching[size_t(c)]) mesh.vertexFlags.clear(c);
    }
  }
}

}  // namespace

float badFacesThreshold() {
  // The lambda runs on the first call only, and C++ makes other threads wait for it. Text that
  // does not start with a number gives 0, the result of strtod in that case.
  static const float threshold = [] {
    const char* text = std::getenv("TESK_SUBDIV_BAD_FACES_THRESHOLD");
    return text ? float(std::strtod(text, nullptr)) : 0.001f;
  }();
  return threshold;
}

void SubdivMeshBuilder::build(SubdivMesh& mesh) const {
  (void)badFacesThreshold();  // read once per process, as the first build starts
  placeVertices(*this, mesh);
  keepFaces(*this, mesh);
  buildEdges(mesh);
  fixVisibility(mesh);
  flagManifoldVertices(mesh);
}

void buildSubdivMesh(SubdivMesh& mesh, MeshInfo* start, MeshInfo* end, const TraceTransform& startTransform,
                     const TraceTransform& endTransform, int moving, ProgressCallback* log, const char* name) {
  MeshInfoInfoProvider startProvider(start);
  // Without an end mesh the start mesh is used for both samples, and the motion comes from the
  // transforms alone. Both providers live on the stack, which is enough because the builder is
  // done before this function returns.
  MeshInfoInfoProvider endProvider(moving && end ? end : start);
  SubdivMeshBuilder builder{&startProvider, &endProvider, startTransform, moving ? endTransform : startTransform,
                            moving, log, name ? name : ""};
  builder.build(mesh);
  // This has to follow the build, since the seams are found from the kept faces, the edges and the
  // vertex flags.
  if (start->getSmoothUV()) mesh.setupMapChannels(start);
}

void SubdivMesh::setupMapChannels(MeshInfo* mesh) {
  numChannels = mesh->getNumMapChannels();
  channelProviders.clear();
  channelSeams.reset(numChannels > 0 ? new BitArray[size_t(numChannels)] : nullptr);
  const TriMeshInfoProvider self(*this);
  for (int i = 0; i < numChannels; i++) {
    MapChannel* channel = mesh->getMapChannel(i);
    // A null channel still takes a slot, so provider i and mask i belong to map channel i.
    channelProviders.emplace_back(channel ? new MapChannelInfoProvider(channel, mesh, keptToSource.data(), numFaces)
                                          : nullptr);
    if (channel) computeChannelSeams(self, i, mesh->getSmoothUVBorders());
  }
}

void SubdivMesh::computeChannelSeams(const MeshInfoProvider& meshProvider, int channel, int smoothBorders) {
  BitArray& mask = channelSeams[size_t(channel)];
  if (mask.size() > 0) return;
  const MapChannelInfoProvider& uv = *channelProviders[size_t(channel)];
  const int n = uv.getNumVertices();
  mask.setSize(n);
  mask.setAll();
  auto clearUV = [&](int i) {
    if (i >= 0 && i < n) mask.clear(i);
  };
  for (const SubdivMeshEdge& e : edges) {
    if (e.numFaces != 2) continue;
    // Neighbours with matching winding run along their edge in opposite directions, so the start
    // of one side is compared with the end of the other. Uv vertices 10, 11 against 11, 10 are
    // continuous; 10, 11 against 21, 20 form a seam, and all four are cleared.
    const int a = uv.getFaceVertex(e.face[0], e.local[0]);
    const int b = uv.getFaceVertex(e.face[0], (e.local[0] + 1) % 3);
    const int c = uv.getFaceVertex(e.face[1], (e.local[1] + 1) % 3);
    const int d = uv.getFaceVertex(e.face[1], e.local[1]);
    if (a != c || b != d) {
      clearUV(a), clearUV(b), clearUV(c), clearUV(d);
    }
  }
  for (int f = 0; f < numFaces; f++)
    for (int k = 0; k < 3; k++)
      if (!vertexFlags.get(meshProvider.getFaceVertex(f, k))) clearUV(uv.getFaceVertex(f, k));
  // Seams and corners at unflagged vertices are cleared by now. Returning here leaves the uvs
  // along open borders smoothable.
  if (smoothBorders) return;
  // Sides paired by vertex pair in the order last face first: the odd side
  // out of a pair's sides is a border side.
  struct Side {
    long long key;
    int order, face, side;
  };
  std::vector<Side> sides;
  sides.reserve(size_t(numFaces) * 3);
  for (int f = numFaces - 1; f >= 0; f--)
    for (int k = 0; k < 3; k++) {
      const long long a = meshProvider.getFaceVertex(f, k), b = meshProvider.getFaceVertex(f, (k + 1) % 3);
      // The smaller vertex goes above the low 32 bits and the larger into them, so both directions
      // of a side give one key: 3 and 5 make 3 * 2^32 + 5.
      sides.push_back({std::min(a, b) * (1LL << 32) + std::max(a, b), int(sides.size()), f, k});
    }
  std::sort(sides.begin(), sides.end(),
            [](const Side& x, const Side& y) { return x.key != y.key ? x.key < y.key : x.order < y.order; });
  for (size_t i = 0; i < sides.size();) {
    size_t j = i;
    while (j < sides.size() && sides[j].key == sides[i].key) j++;
    // A lone side is a border. Three sides of faces 2, 5 and 9 sort as 9, 5, 2, and only that of
    // face 2 is cleared; an even group clears nothing.
    if ((j - i) % 2 == 1) {
      const Side& s = sides[j - 1];
      clearUV(uv.getFaceVertex(s.face, s.side));
      clearUV(uv.getFaceVertex(s.face, (s.side + 1) % 3));
    }
    i = j;
  }
}

std::vector<int> SubdivMesh::computeEdgeLevels(const TraceTransform& toWorld, TeskRenderer* renderer,
                                               int viewDependent, float edgeLength, int maxSubdivs) const {
  // The mesh's origin is not added here, so toWorld must be a transform for origin-relative
  // positions.
  auto world = [&](int v) {
    const Vector p = toWorld.m * vertices[size_t(v)];
    return Vector(float(p.x + toWorld.offs.x), float(p.y + toWorld.offs.y), float(p.z + toWorld.offs.z));
  };
  std::vector<int> levels(size_t(numEdges), 1);
  for (int i = 0; i < numEdges; i++) {
    const SubdivMeshEdge& e = edges[size_t(i)];
    const float x = edgeSubdivLevel(world(e.from), world(e.to), renderer, viewDependent, edgeLength, maxSubdivs);
    // Converting a float beyond the range of int is undefined, hence the test before the cast.
    // Fractions are dropped and one segment is the least: 3.9 gives 3 and 0.4 gives 1.
    levels[size_t(i)] = x >= float(INT_MAX) ? INT_MAX : std::max(1, int(x));
  }
  // A face with visible sides 2 and 5 and a hidden side 1 ends with 5 on all three. Raises go
  // straight into the shared levels, so the second pass brings those made by later faces to
  // earlier ones. It stops there, without running until nothing changes.
  for (int pass = 0; pass < 2; pass++)
    for (const SubdivMeshFace& f : faces) {
      int m = 0;
      for (int k = 0; k < 3; k++)
        if (edges[size_t(f.e[k])].visible) m = std::max(m, levels[size_t(f.e[k])]);
      for (int k = 0; k < 3; k++) levels[size_t(f.e[k])] = std::max(levels[size_t(f.e[k])], m);
    }
  return levels;
}

void SubdivMesh::release() {
  // Swapping with an empty vector gives the memory back, which clear() need not do. Because the
  // counts keep their values, loops bounded by them must not run after a release.
  auto freeAll = [](auto& v) { std::remove_reference_t<decltype(v)>().swap(v); };
  freeAll(endVertices);
  freeAll(keptToSource);
  freeAll(sourceToKept);
  freeAll(channelProviders);
  channelSeams.reset();
  vertexFlags.freeMem();
  freeAll(vertices);
  freeAll(faces);
  freeAll(edges);
}

}  // namespace TUtils

// The compiled mesh: validation messages, welding, normals, trees and the
// lazily built data, on small fixtures and on the shared meshes.
#include "geometry/staticmesh/tests/MeshTestData.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/core/ThreadManager.h"
#include "platform/meshio/ObjMesh.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

using namespace TUtils;

namespace {

// Texts come back in logged order with their trailing newline. Comparing the result with a full
// expected list therefore also fails on a message that is logged twice or in another order.
std::vector<std::string> warnings(const RecordingProgress& log) {
  std::vector<std::string> out;
  for (const auto& e : log.entries())
    if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) out.push_back(e.text);
  return out;
}

// The unit square in z = 0, cut along the diagonal from vertex 0 to vertex 2. Both faces wind
// counter-clockwise seen from +z, so their unit normal is (0, 0, 1), which the normal tests below
// expect. The good indices are 0 to 3, so 4 is the first one out of range.
const std::vector<Vector> quadVertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<int> quadFaces = {0, 1, 2, 0, 2, 3};

// Every query on every face of a mesh, so that ASan sees any read outside a list.
void queryEverything(DefMeshInfo& mesh) {
  TeskContext ctx;
  for (int f = 0; f < mesh.getNumFaces(); f++) {
    Vector bary(0.2f, 0.3f, 0.5f);
    mesh.getPoint(f, bary);
    mesh.getNormal(f, bary);
    for (int k = 0; k < 3; k++) {
      mesh.getCornerNormal(f, k, 0);
      mesh.getCornerNormal(f, k, 1);
    }
    mesh.getNormalDerivative(f, Vector(1, 0, 0), Matrix::identity());
    mesh.getRoundedNormal(f, bary, 0.5f, 0);
    mesh.getEdgeVisibility(f);
    mesh.getFaceMtlID(f);
    mesh.getFacePolygon(f);
    // The texture queries take the face and the barycentric point from the context, not from
    // arguments, so both are set before the channel loop.
    ctx.rayresult.faceIndex = f;
    ctx.rayresult.bary = bary;
    for (int c = 0; c < mesh.getNumMapChannels(); c++) {
      // The queries go by the channel's own number, not its place in the list: a mesh whose single
      // channel is number 1 holds it at place 0.
      int number = mesh.getMapChannel(c)->channelIndex;
      mesh.getUVW(ctx, number);
      mesh.getUVWTransform(ctx, number, Matrix::identity());
      Vector w;
      mesh.getMapChannel(c)->invertMapping(Vector(0.5f, 0.5f, 0), w, 1.0f);
    }
  }
  for (int p = 0; p < mesh.getNumPolygons(); p++) mesh.getPolygonCenter(p);
  // The ray needs the tree, and the release below balances the use count. That matters because the
  // function runs twice on the same mesh in the next test. The hit result is ignored, so meshes
  // left without faces can go through here too.
  mesh.acquireTree(nullptr);
  MeshRayRecord ray;
  ray.origin[0] = 0.3;
  ray.origin[1] = 0.3;
  ray.origin[2] = 5;
  ray.direction = Vector(0, 0, -1);
  mesh.intersect(ray, 0);
  mesh.releaseTree();
}

// Each case fills a fresh mesh, compares the complete list of warnings, then runs the queries
// twice: on the mesh as compiled and again after makeFaceNormals, so that the state that call
// leaves is read as well.
TEST(DefMeshInfo, BadMeshesAreReportedOnceAndNothingReadsOutside) {
  // Used for one coordinate of vertex 2. Both faces of the square share that vertex, so a single
  // bad number must drop 2 of 2 faces.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The messages are the full expected texts in order. An empty list means the input must pass
  // without a warning, as with missing parameters or a short edge visibility list.
  struct Case {
    const char* what;
    std::function<void(MeshTestData&)> fill;
    std::vector<std::string> messages;
  } cases[] = {
      {"face vertex index out of range",
       [](MeshTestData& d) { d.vertices(quadVertices).faces({0, 1, 4, 0, 9, 3}); },
       {"Face vertex index out of range for mesh \"testMesh\". Dropped 2 of 2 faces.\n"}},
      {"too few normals for per-vertex normals",
       [](MeshTestData& d) { d.vertices(quadVertices).faces(quadFaces).normals({{0, 0, 1}, {0, 0, 1}}); },
       {"There are out of range face normal vertices for mesh \"testMesh\"; those corners take their face's "
        "normal.\n"}},
      {"face normals out of range",
       [](MeshTestData& d) {
         // One normal makes 0 the only good index. The 7 and the -1 of the second face are both
         // bad, yet one message has to cover them.
         d.vertices(quadVertices).faces(quadFaces).normals({{0, 0, 1}}).faceNormals({0, 0, 0, 0, 7, -1});
       },
       {"There are out of range face normal vertices for mesh \"testMesh\"; those corners take their face's "
        "normal.\n"}},
      {"fewer face normals than faces",
       [](MeshTestData& d) { d.vertices(quadVertices).faces(quadFaces).normals({{0, 0, 1}}).faceNormals({0, 0, 0}); },
       {"Face normals count (1) doesn't match face count (2) for mesh \"testMesh\"; faces past the list take their "
        "face's normal.\n"}},
      {"short map channel",
       [](MeshTestData& d) { d.vertices(quadVertices).faces(quadFaces).channels({channel(1, {{0, 0, 0}}, {0, 0, 0})}); },
       {"Texture face count (1) doesn't match face count (2) for mesh \"testMesh\"; map channel 1 is dropped.\n"}},
      {"map channel index out of range",
       [](MeshTestData& d) {
         // With two uvw vertices, index 2 in the first face is out of range. The second face is
         // fine, but the channel is dropped as a whole rather than face by face.
         d.vertices(quadVertices).faces(quadFaces).channels({channel(1, {{0, 0, 0}, {1, 0, 0}}, {0, 1, 2, 0, 1, 1})});
       },
       {"Face texture vertex index out of range for mesh \"testMesh\". Map channel 1 is dropped.\n"}},
      {"short material ids",
       [](MeshTestData& d) { d.vertices(quadVertices).faces(quadFaces).mtlIDs({5}); },
       {"Face mtlIDs count (1) doesn't match face count (2) for mesh \"testMesh\"\n"}},
      {"short edge visibility", [](MeshTestData& d) { d.vertices(quadVertices).faces(quadFaces).edgeVisibility({}); }, {}},
      {"empty lists", [](MeshTestData& d) { d.vertices({}).faces({}).normals({}).channels({}); }, {}},
      {"no parameters at all", [](MeshTestData&) {}, {}},
      {"NaN vertex",
       [nan](MeshTestData& d) { d.vertices({{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}, {0, 1, 0}}).faces(quadFaces); },
       {"Face vertex with non-finite coordinates for mesh \"testMesh\". Dropped 2 of 2 faces.\n"}},
  };
  for (const Case& c : cases) {
    MeshTestData data;
    c.fill(data);
    RecordingProgress log;
    auto mesh = data.compile(&log);
    EXPECT_EQ(warnings(log), c.messages) << c.what;
    queryEverything(*mesh);
    mesh->makeFaceNormals();
    queryEverything(*mesh);
  }
}

// What the checks mark leaves the compiled mesh, and every per-face list keeps
// pace with the faces: what a consumer reads of face i is what the scene gave
// for the i-th good face.
TEST(DefMeshInfo, BadFacesAndChannelsAreDroppedAndPerFaceListsKeepPace) {
  // The normals, uvw indices, material ids and edge bits differ from face to face, so a value read
  // after compiling tells which input face it came from. Survivor i comes from input face 2 * i.
  MeshTestData data;
  // Faces 1 and 3 name vertex 9 and -1; faces 0, 2 and 4 are good.
  data.vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}})
      .faces({0, 1, 2, 0, 9, 3, 2, 3, 0, 1, -1, 2, 1, 4, 2})
      .normals({{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}, {1, 1, 1}})
      .faceNormals({0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4})
      .channels({channel(1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
                         {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}),
                 channel(2, {{0, 0, 0}}, {0, 0, 0, 0, 0, 0}),          // two faces of five
                 channel(3, {{0, 0, 0}}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5})})  // names uvw vertex 5
      .mtlIDs({10, 11, 12, 13, 14})
      // Faces 0..4 of the first entry: edge bits 1, 2, 3, 4, 5.
      .edgeVisibility({1 | 2 << 3 | 3 << 6 | 4 << 9 | 5 << 12});
  RecordingProgress log;
  auto mesh = data.compile(&log);
  // One warning covers both bad faces; the other two are for channel 2, which is too short, and
  // channel 3, which names a missing uvw vertex.
  EXPECT_EQ(warnings(log).size(), 3u);
  ASSERT_EQ(mesh->getNumFaces(), 3);
  const int* f = mesh->getFaces();
  EXPECT_EQ(std::vector<int>(f, f + 9), (std::vector<int>{0, 1, 2, 2, 3, 0, 1, 4, 2}));
  const int* fn = mesh->getFaceNormals();
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(std::vector<int>(fn, fn + 9), (std::vector<int>{0, 0, 0, 2, 2, 2, 4, 4, 4}));
  ASSERT_EQ(mesh->getNumMapChannels(), 1);
  MapChannel* ch = mesh->getMapChannel(0);
  EXPECT_EQ(ch->channelIndex, 1);
  EXPECT_EQ(ch->numFaces, 3);
  EXPECT_EQ(std::vector<int>(ch->faces, ch->faces + 9), (std::vector<int>{0, 0, 0, 2, 2, 2, 4, 4, 4}));
  // Looking up a dropped channel by its number answers -1, not the place of a remaining channel.
  EXPECT_EQ(mesh->getMapChannelIndex(2), -1);
  EXPECT_EQ(mesh->getMapChannelIndex(3), -1);
  for (int i : {0, 1, 2}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(mesh->getFaceMtlID(i), 10 + 2 * i);
    // The input packs three edge bits per face. Survivor 1 was input face 2, whose bits start at
    // bit 6 and hold 3, which is 1 + 2 * 1. The mask limits the comparison to the face's three
    // bits.
    EXPECT_EQ(mesh->getEdgeVisibility(i) & 7, 1 + 2 * i);
    EXPECT_TRUE(mesh->isFaceValid(i));
  }
  queryEverything(*mesh);
}

// A corner whose normal index is out of range, and a face past a short
// face-normal list, read their face's unit normal from the lists themselves;
// the corners that were good keep theirs.
TEST(DefMeshInfo, NormalIndicesOutOfRangeReadTheFacesNormal) {
  // Unit length (0.36 + 0.64 = 1) and unlike the square's own normal (0, 0, 1), so the value found
  // at a corner shows whether the given normal or the fallback was used.
  const Vector tilted(0.6f, 0, 0.8f);
  struct Case {
    const char* what;
    std::vector<int> faceNormals;
    std::vector<std::vector<bool>> own;  // per face and corner: keeps the given normal
  } cases[] = {
      {"a bad corner in each face", {0, 9, 0, -1, 0, 0}, {{true, false, true}, {false, true, true}}},
      {"one face past a short list", {0, 0, 0}, {{true, true, true}, {false, false, false}}},
      {"a longer list", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {{true, true, true}, {true, true, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshTestData data;
    data.vertices(quadVertices).faces(quadFaces).normals({tilted}).faceNormals(c.faceNormals);
    auto mesh = data.compile();
    // A bad normal index costs the corner its normal but not the face its place, unlike a bad
    // vertex index.
    ASSERT_EQ(mesh->getNumFaces(), 2);
    const int* fn = mesh->getFaceNormals();
    ASSERT_NE(fn, nullptr);
    for (int f = 0; f < 2; f++)
      for (int k = 0; k < 3; k++) {
        const int n = fn[3 * f + k];
        // The range is checked against the mesh's own count, not the single normal given. The
        // fallback (0, 0, 1) is not in the given list, so the compiled list has to be longer where
        // a corner needs it.
        ASSERT_GE(n, 0);
        ASSERT_LT(n, mesh->getNumNormals());
        EXPECT_EQ(mesh->getNormals()[n], c.own[size_t(f)][size_t(k)] ? tilted : Vector(0, 0, 1)) << f << " " << k;
      }
  }
}

// The second face names vertex 7 of four and is dropped. Vertex 3 at (50, 50, 50) belongs to that
// face alone, so the box must end at (1, 1, 0) instead of stretching out to it.
TEST(DefMeshInfo, BoundsLeaveOutFacesWithBadIndices) {
  MeshTestData data;
  data.vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {50, 50, 50}}).faces({0, 1, 2, 3, 1, 7});
  auto mesh = data.compile();
  EXPECT_EQ(mesh->getBBox().pmax, Vector(1, 1, 0));
  EXPECT_EQ(mesh->getNumFaces(), 1);
  // One face is left, so index 1 lies past the list and must be answered with false.
  EXPECT_FALSE(mesh->isFaceValid(1));
}

TEST(DefMeshInfo, CompiledOnceAndFacesAsVectors) {
  MeshTestData data;
  data.vertices(quadVertices);
  // Goes round the faces helper to hand over a list of vectors, one per face with three indices in
  // it, where the other tests give a flat list of integers.
  data.params.faces = data.make("faces", TeskParamValue::ofVectorList({{0, 1, 2}, {0, 2, 3}}));
  auto mesh = data.compile(nullptr, 0);
  EXPECT_EQ(mesh->getNumFaces(), 2);
  // The second compile at time 5 must change nothing: the mesh keeps time 0 from the first.
  mesh->compileAt(nullptr, 5);
  EXPECT_EQ(mesh->getTime(), 0);
  MeshTestData remainder;
  remainder.vertices(quadVertices).faces({0, 1, 2, 3, 2});
  EXPECT_EQ(remainder.compile()->getNumFaces(), 1);  // the remainder is dropped
}

TEST(DefMeshInfo, WeldingUsesTheRunsFirstVertex) {
  MeshTestData data;
  // With a threshold of 1, x = 0.6 is within reach of 0 and welds to it. x = 1.2 is within reach
  // of 0.6, but 1.2 away from the run's first vertex, so it stays itself: welding does not chain.
  // The face 0, 1, 3 becomes 0, 0, 3 and still keeps its place in the list.
  data.vertices({{0, 0, 0}, {0.6f, 0, 0}, {1.2f, 0, 0}, {0, 5, 0}}).faces({0, 1, 3, 1, 2, 3, 2, 0, 3}).weld(1.0f);
  auto mesh = data.compile();
  const int* f = mesh->getFaces();
  EXPECT_EQ(std::vector<int>(f, f + 9), (std::vector<int>{0, 0, 3, 0, 2, 3, 2, 0, 3}));

  MeshTestData exact;
  // A threshold of zero still welds equal positions, while a gap of 1e-7 is enough to keep
  // vertices apart.
  exact.vertices({{0, 0, 0}, {0, 0, 0}, {1e-7f, 0, 0}}).faces({0, 1, 2}).weld(0.0f);
  auto exactMesh = exact.compile();
  const int* g = exactMesh->getFaces();
  EXPECT_EQ(g[1], 0);  // equal positions weld to the smallest index
  EXPECT_EQ(g[2], 2);

  MeshTestData none;
  // A negative threshold turns welding off, so the copy at index 1 keeps its own index.
  none.vertices({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}).faces({0, 1, 2}).weld(-1.0f);
  auto noneMesh = none.compile();
  EXPECT_EQ(noneMesh->getFaces()[1], 1);
}

// Walls in an axis plane and copies of one point, where every vertex shares a
// coordinate: each vertex welds to the smallest index of its position (a brute
// force over all pairs is the reference), and a mesh of 200,000 copies of one
// point welds to its first vertex.
TEST(DefMeshInfo, WeldingSharedCoordinatesKeepsTheSmallestIndex) {
  // A grid of side * side vertices one unit apart is repeated copies times: 40 * 40 * 3 gives 4800
  // vertices with three at each position. A side of 1 puts all 2000 copies on one point.
  struct Case {
    const char* what;
    int side, copies;
    bool tilted;
  } cases[] = {{"wall in x = 0", 40, 3, false}, {"tilted wall", 40, 3, true}, {"one point", 1, 2000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Vector> v;
    for (int k = 0; k < c.copies; k++)
      for (int i = 0; i < c.side; i++)
        for (int j = 0; j < c.side; j++)
          v.push_back(c.tilted ? Vector(0.3f * float(i) + 0.2f * float(j), float(i), float(j)) : Vector(0, float(i), float(j)));
    // Shuffling separates the order of indices from the order of positions, so the smallest index
    // has to be found rather than met first by luck. The fixed seed keeps a failure repeatable.
    std::shuffle(v.begin(), v.end(), std::mt19937(7));
    std::vector<int> f;
    for (int i = 0; i + 2 < int(v.size()); i += 3) f.insert(f.end(), {i, i + 1, i + 2});
    MeshTestData data;
    // The threshold is far below the grid spacing of 1, so exact copies weld and neighbours do
    // not.
    data.vertices(v).faces(f).weld(0.01f);
    auto mesh = data.compile();
    const int* welded = mesh->getFaces();
    for (size_t k = 0; k < f.size(); k++) {
      // The scan needs no end check: it stops at vertex f[k] itself at the latest.
      int first = 0;
      while (!(v[size_t(first)] == v[size_t(f[k])])) first++;
      ASSERT_EQ(welded[k], first) << k;
    }
  }
  // This gives 66,666 faces and 199,998 corners, each of which must read 0. Comparing all pairs
  // would take about 2e10 steps, so a weld that degrades on equal positions shows up in the run
  // time.
  std::vector<Vector> same(200000, Vector(1, 2, 3));
  std::vector<int> f;
  for (int i = 0; i + 2 < int(same.size()); i += 3) f.insert(f.end(), {i, i + 1, i + 2});
  MeshTestData data;
  data.vertices(same).faces(f).weld(0.0f);
  auto mesh = data.compile();
  const int* welded = mesh->getFaces();
  EXPECT_EQ(std::count(welded, welded + f.size(), 0), std::ptrdiff_t(f.size()));
}

// A latitude-longitude sphere of radius 2 around (1, 2, 3); answers its
// faces as given (before the poles weld).
std::vector<int> makeSphere(MeshTestData& data, int rings, int segments) {
  std::vector<Vector> v;
  std::vector<int> f;
  for (int r = 0; r <= rings; r++)
    for (int s = 0; s < segments; s++) {
      // Rows run from pole to pole inclusive, so there are rings + 1 of them, while the columns
      // stop short of the full turn and repeat no seam vertex. 16 rings of 24 segments give 17 *
      // 24 = 408 vertices and 768 faces.
      double theta = M_PI * r / rings, phi = 2 * M_PI * s / segments;
      v.push_back(Vector(float(1 + 2 * std::sin(theta) * std::cos(phi)), float(2 + 2 * std::sin(theta) * std::sin(phi)),
                         float(3 + 2 * std::cos(theta))));
    }
  for (int r = 0; r < rings; r++)
    for (int s = 0; s < segments; s++) {
      // The remainder closes the seam: the last column's right neighbour is column 0 of the same
      // row. Stopping at r < rings keeps c and d, one row further on, inside the list.
      int a = r * segments + s, b = r * segments + (s + 1) % segments;
      int c = a + segments, d = b + segments;
      // Both triangles wind outward. In the first and last row one triangle of each pair has two
      // corners on the pole, so it has no area.
      f.insert(f.end(), {a, c, b, b, c, d});
    }
  data.vertices(v).faces(f).weld(1e-5f);  // the poles' rings weld to one vertex
  return f;
}

TEST(DefMeshInfo, SmoothedVertexNormalsOfASphereAreUnitAndOutward) {
  MeshTestData data;
  makeSphere(data, 16, 24);
  auto mesh = data.compile();
  for (int f = 0; f < mesh->getNumFaces(); f++) {
    for (int k = 0; k < 3; k++) {
      Vector n = mesh->getCornerNormal(f, k, 1);
      Vector p = mesh->getVertices()[mesh->getFaces()[3 * f + k]];
      Vector outward = normalize(p - Vector(1, 2, 3));
      // The flat triangles at the poles have a zero geometric normal and give no direction to
      // check.
      if (mesh->getGeometricNormal(f).length() == 0) continue;
      EXPECT_NEAR(n.length(), 1.0f, 1e-5f);
      // The dot product limit allows the smoothed normal to lean about 8 degrees from the true
      // radius, which leaves room for the coarse facets.
      EXPECT_GT(dotf(n, outward), 0.99f) << f << " " << k;
    }
  }
}

// The first user gets the positive amount that was built, and later users get 0. The last release
// answers the same amount, and releases beyond that answer 0 without driving the count below zero.
TEST(DefMeshInfo, TreeUseCounts) {
  MeshTestData data;
  data.vertices(quadVertices).faces(quadFaces);
  auto mesh = data.compile();
  int64_t first = mesh->acquireTree(nullptr);
  EXPECT_GT(first, 0);
  EXPECT_EQ(mesh->acquireTree(nullptr), 0);
  EXPECT_EQ(mesh->releaseTree(), 0);
  EXPECT_EQ(mesh->releaseTree(), first);
  EXPECT_EQ(mesh->releaseTree(), 0);
  EXPECT_EQ(mesh->releaseTree(), 0);
  EXPECT_GT(mesh->acquireTree(nullptr), 0);  // a stray release does not make the next user share a dead tree
  MeshRayRecord ray;
  // The ray meets the diagonal that both faces share, so either may answer; the check asks just
  // for a hit.
  ray.origin[0] = ray.origin[1] = 0.75;
  ray.origin[2] = 1;
  ray.direction = Vector(0, 0, -1);
  EXPECT_EQ(mesh->intersect(ray, 0), 1);
  EXPECT_EQ(mesh->releaseTree(), first);
}

TEST(DefMeshInfo, LazyDataFromManyThreads) {
  // A channel with one uvw vertex per mesh vertex, laid out as the sphere's chart.
  MeshTestData withChannel;
  // The face list from before welding serves as the channel's uvw faces: it names separate pole
  // vertices, one for each column, and each needs its own place in the chart.
  std::vector<int> faces = makeSphere(withChannel, 24, 32);
  std::vector<Vector> uvw;
  // 24 rings make 25 rows of 32 vertices. u is the column / 32 and v the row / 25, so v ends at
  // 0.96 and the point (0.5, 0.5) asked for below lies well inside.
  for (int i = 0; i < 25 * 32; i++) uvw.push_back(Vector(float(i % 32) / 32, float(i / 32) / 25, 0));
  withChannel.channels({channel(1, uvw, faces)});
  auto shared = withChannel.compile();
  ThreadManager threads(8);
  std::vector<std::thread> workers;
  std::atomic<int> hits{0};
  for (int t = 0; t < 8; t++)
    workers.emplace_back([&, t] {
      TeskContext ctx;
      ctx.rayresult.faceIndex = t;
      ctx.rayresult.bary = Vector(0.3f, 0.3f, 0.4f);
      // Nothing is warmed up beforehand, so the threads may meet in the first build of each kind
      // of data: normals, rounding, polygons, uvw transforms, the inverse mapping and the tree.
      shared->getCornerNormal(t, 0, 1);
      shared->getRoundedNormal(t, Vector(0.3f, 0.3f, 0.4f), 0.1f, 0);
      shared->getNumPolygons();
      shared->getUVWTransform(ctx, 1, Matrix::identity());
      Vector w;
      if (shared->getMapChannel(0)->invertMapping(Vector(0.5f, 0.5f, 0), w, 0.1f) >= 0) hits++;
      shared->acquireTree(&threads);
      MeshRayRecord ray;
      ray.origin[0] = 1;
      ray.origin[1] = 2;
      ray.origin[2] = 3;
      // t - 3.5 runs from -3.5 to 3.5, so each thread shoots its own way from the centre. The y
      // part of 1 keeps the vector from being zero.
      ray.direction = normalize(Vector(float(t) - 3.5f, 1, 0.5f));
      if (shared->intersect(ray, 0)) hits++;
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(hits.load(), 16);  // every ray from the centre hits; the uv point lies on the sphere's chart
  // The workers acquire the tree without releasing it, and their eight uses are given back here
  // after the joins, so no thread loses the tree while casting. A ninth release must find nothing
  // to free.
  for (int t = 0; t < 8; t++) shared->releaseTree();
  EXPECT_EQ(shared->releaseTree(), 0);
}

// The oracle's face test and scan over every face, unchecked by the
// sanitizers: their checks of its loads were most of the test's time (the
// tree under test keeps them).
#define TESK_SCAN_ORACLE __attribute__((no_sanitize("address", "undefined")))

// Solves for the ray parameter and the two edge weights in double, though the vertices are float.
// It takes both sides of a face, because the sign of det is not tested. The result is a distance
// when d has unit length. It is -1 for a miss and may also be negative for a face behind the
// origin, so callers must reject negative values.
TESK_SCAN_ORACLE inline double rayTriangle(const double o[3], const Vector& d, const Vector& a, const Vector& b,
                                           const Vector& c) {
  double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
  double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
  double p[3] = {d.y * e2[2] - d.z * e2[1], d.z * e2[0] - d.x * e2[2], d.x * e2[1] - d.y * e2[0]};
  double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
  // A ray parallel to the face, or a face without area, would otherwise divide by nearly zero.
  if (std::fabs(det) < 1e-20) return -1;
  double tv[3] = {o[0] - a.x, o[1] - a.y, o[2] - a.z};
  double u = (tv[0] * p[0] + tv[1] * p[1] + tv[2] * p[2]) / det;
  if (u < 0 || u > 1) return -1;
  double q[3] = {tv[1] * e1[2] - tv[2] * e1[1], tv[2] * e1[0] - tv[0] * e1[2], tv[0] * e1[1] - tv[1] * e1[0]};
  double v = (d.x * q[0] + d.y * q[1] + d.z * q[2]) / det;
  if (v < 0 || u + v > 1) return -1;
  return (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
}

// The nearest face the ray hits (-1 for none) and its distance in best.
TESK_SCAN_ORACLE int nearestFaceByScan(const double o[3], const Vector& d, const Vector* vertices, const int* faces,
                                       int count, double& best) {
  int bestFace = -1;
  for (int f = 0; f < count; f++) {
    const int* v = faces + 3 * f;
    const double t = rayTriangle(o, d, vertices[v[0]], vertices[v[1]], vertices[v[2]]);
    // best comes in as the far limit and shrinks with each nearer hit. The strict comparison keeps
    // the lower face index when two faces are equally far.
    if (t >= 0 && t < best) {
      best = t;
      bestFace = f;
    }
  }
  return bestFace;
}

TEST(DefMeshInfo, OwnTreeEqualsBruteForceOnTheBunny) {
  TESK_REQUIRE_TEST_DATA();
  ObjMesh obj;
  std::string error;
  ASSERT_TRUE(readObjMesh(std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj", obj, error)) << error;
  MeshTestData data;
  data.vertices(obj.vertices).faces(obj.faces);
  auto mesh = data.compile();
  ThreadManager threads;
  mesh->acquireTree(&threads);
  StaticBox box = mesh->getBBox();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0, 1);
  // Picks a point in the box scaled by grow about its centre: unit - 0.5 runs from -0.5 to 0.5 of
  // the scaled size.
  auto inBox = [&](float grow) {
    Vector s = box.size() * grow;
    Vector c = box.center();
    return Vector(c.x + (unit(rng) - 0.5f) * s.x, c.y + (unit(rng) - 0.5f) * s.y, c.z + (unit(rng) - 0.5f) * s.z);
  };
  int mismatches = 0, hits = 0;
  const int rays = 2000;
  for (int r = 0; r < rays; r++) {
    // The start comes from a box three times as large and the target from the mesh's own box, so
    // rays arrive from outside and from within, and a good share of them hit.
    Vector from = inBox(3), to = inBox(1);
    MeshRayRecord ray;
    ray.origin[0] = from.x;
    ray.origin[1] = from.y;
    ray.origin[2] = from.z;
    ray.direction = normalize(to - from);
    double best = 1e30;
    const int bestFace =
        nearestFaceByScan(ray.origin, ray.direction, mesh->getVertices(), mesh->getFaces(), mesh->getNumFaces(), best);
    int hit = mesh->intersect(ray, 0);
    if (bestFace >= 0) hits++;
    // Hit or miss must agree, and then the distance within a relative tolerance. The face index is
    // not compared, since on a shared edge either neighbour is a right answer.
    if (hit != (bestFace >= 0)) {
      mismatches++;
    } else if (hit && std::fabs(ray.distance - best) > 1e-4 * (1 + best)) {
      mismatches++;
    }
  }
  mesh->releaseTree();
  // More than 500 of the 2000 rays must hit, or agreement on misses alone could pass the test.
  EXPECT_GT(hits, rays / 4);
  EXPECT_EQ(mismatches, 0);
}

}  // namespace

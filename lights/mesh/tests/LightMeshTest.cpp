// The mesh light of the loaded library over GeomStaticMesh meshes of the
// loaded mesh library: which faces and points its samples take (chi-square
// against the face areas), the motion records, the cutoff test, the
// messages of unusable geometry, photons, the visible mesh in a ray server,
// the texture's grid and the real-time record.
#include "framework/BaseInstance.h"
#include "framework/DefaultTeskShadeData.h"
#include "framework/Shadeable.h"
#include "framework/TeskShadeData.h"
#include "lights/framework/tests/LightTestFixture.h"
#include "lights/mesh/MeshLight.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskCamera.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskTexture.h"
#include "platform/testing/StaticMeshPlugins.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// Builds small emitter meshes in memory, gives them to the light as its geometry, and compares
// what the light returns with values worked out by hand. MeshLightAt holds the mesh, the light and
// a log of its messages; a test sets parameters first and then calls begin(), which starts the
// mesh's frame and then the light's, so that samples, photons and records reflect those
// parameters. RampLight adds map coordinates and a texture on top of it. The statistical tests
// draw from Numbers with a fixed seed, so their draws are the same on each run. Some tests also
// write the light's fields after begin() to reach a single branch.
constexpr double pi = 3.14159265358979323846;

// A triangle facing -z (e1 x e2 down) at height z: (x, 0) (x, 2) (x + w, 0), area w.
void addDownTriangle(std::vector<Vector>& v, std::vector<int>& f, float x, float w, float z = 1) {
  // Indices start at the current vertex count, so several triangles can share one pair of lists:
  // the second triangle added gets indices 3, 4, 5.
  const int b = int(v.size());
  v.push_back(Vector(x, 0, z));
  v.push_back(Vector(x, 2, z));
  v.push_back(Vector(x + w, 0, z));
  // This winding gives e1 = (0, 2, 0) and e2 = (w, 0, 0), so e1 x e2 = (0, 0, -2w); half its
  // length is the area w. Swapping two indices would turn the emitting side away from the points
  // at z = 0.
  f.insert(f.end(), {b, b + 1, b + 2});
}

// Faces of areas 1, 2, 3 (x in [0, 1], [2, 4], [5, 8]) and a degenerate one at x = 10.
void fourFaces(std::vector<Vector>& v, std::vector<int>& f) {
  addDownTriangle(v, f, 0, 1);
  addDownTriangle(v, f, 2, 2);
  addDownTriangle(v, f, 5, 3);
  const int b = int(v.size());
  // Three distinct points on one line: the cross product of the edges is zero, so the face has no
  // area although no two vertices coincide.
  v.insert(v.end(), {Vector(10, 0, 1), Vector(11, 0, 1), Vector(12, 0, 1)});
  f.insert(f.end(), {b, b + 1, b + 2});
}

// The limits 1.5, 4.5 and 9 lie in the gaps between the faces of fourFaces, so rounding in a
// sampled x cannot move a point to a neighbouring face. Changing those triangles means changing
// these limits too.
int faceOfX(float x) { return x < 1.5f ? 0 : (x < 4.5f ? 1 : (x < 9 ? 2 : 3)); }

// A seeded stream of numbers in [0, 1).
struct Numbers {
  // A linear congruential generator that relies on unsigned wrap-around at 64 bits.
  uint64_t state = 12345;
  float next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps the top 24 bits, which a float holds exactly, and scales by 2^-24. The largest result
    // is therefore 1 - 2^-24, so rounding cannot produce 1.
    return float(state >> 40) * (1.0f / 16777216.0f);
  }
};

// Sums (count - expected)^2 / expected over the cells. Counts {1100, 1900, 3000} against {1000,
// 2000, 3000} give 10 + 5 + 0 = 15. An expected count of 0 would divide by zero, so such cells
// must be removed first, and expected must be at least as long as counts.
double chiSquare(const std::vector<int>& counts, const std::vector<double>& expected) {
  double x = 0;
  for (size_t i = 0; i < counts.size(); i++) x += (counts[i] - expected[i]) * (counts[i] - expected[i]) / expected[i];
  return x;
}

// A texture of a fixed colour and alpha, as a plug-in the light's parameter can name.
class AlphaTexture : public PluginBase, public TextureInterface {
public:
  AlphaTexture(const Color& c, float a) : value(c, a) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    // The cast picks the TextureInterface base of this object, the type that a caller asking for
    // EXT_TEXTURE uses the result as; other ids are left to PluginBase.
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    return PluginBase::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  AColor getTexColor(TeskContext&) override { return value; }
  // The colour is constant, so both bounds equal it.
  void getTexColorBounds(AColor& lo, AColor& hi) override { lo = hi = value; }
  AColor value;
};

// Records the geometry manager's calls in order.
class RecordingGeometryManager : public GeometryManager {
public:
  void getSceneBox(float box[6]) override {
    for (int i = 0; i < 6; i++) box[i] = 0;
  }
  // Forwards to the base class before logging, so the manager still behaves as usual while the
  // calls are recorded. setCurrentLight works the same way.
  void setLightGeometry(int on) override {
    GeometryManager::setLightGeometry(on);
    calls.push_back(on ? "light geometry on" : "light geometry off");
  }
  void setCurrentLight(LightInterface* light) override {
    GeometryManager::setCurrentLight(light);
    calls.push_back(light ? "current light set" : "current light cleared");
  }
  std::vector<std::string> calls;
};

// A light with a mesh as its geometry, ready for more parameters but not yet begun. Members are
// destroyed in reverse order, so L, whose light refers to the mesh, goes before meshes, which made
// it.
struct MeshLightAt {
  StaticMeshPlugins meshes;
  Plugin* mesh = nullptr;
  LoadedLight L{"LightMesh", "tesk_LightMesh"};
  RecordingProgress log;

  MeshLightAt(const std::vector<Vector>& v, const std::vector<int>& f) {
    // If a library fails to load, mesh stays null and ok() is false; tests must assert ok() before
    // they touch the light.
    if (!meshes.ok() || !L.ok()) return;
    mesh = meshes.make("emitter");
    setMesh(v, f);
    // The expected error and warning texts quote this name.
    L.plugin->setPluginName("meshLight");
    L.set("geometry", TeskParamValue::ofPlugin(mesh));
    // A threshold of 0 turns the cutoff test off, so distance alone does not suppress light unless
    // a test sets its own threshold.
    L.set("cutoffThreshold", TeskParamValue::ofFloat(0));
    L.renderer.getSequenceData().progress = &log;
  }
  bool ok() const { return mesh && L.ok(); }
  // Faces are a flat list of vertex indices, three to a face. The lists are set as parameters on
  // the mesh plugin, so they must be in place before begin().
  void setMesh(const std::vector<Vector>& v, const std::vector<int>& f) {
    auto* t = static_cast<TeskPluginInterface*>(mesh->getInterface(EXT_TESK_PLUGIN));
    t->setParameter(new TeskPluginParameter("vertices", TeskParamValue::ofVectorList(v)));
    t->setParameter(new TeskPluginParameter("faces", TeskParamValue::ofIntList(f)));
  }
  void begin() {
    // The mesh goes first, so its vertices and faces are ready when the light builds its records
    // from them.
    static_cast<TeskPluginInterface*>(mesh->getInterface(EXT_TESK_PLUGIN))->frameBegin(&L.renderer);
    L.begin();
  }
  // Unchecked downcasts, valid because L was made from the mesh light plugin. They give the tests
  // direct access to the light's fields and records.
  MeshLight& light() { return *static_cast<MeshLight*>(static_cast<TeskPlugin*>(L.plugin)); }
  // One sample of the light seen from `from` (facing +z) at the time.
  bool sample(float u, float v, AreaLightSample& out, double time = 0, const Vector& from = Vector(4, 1, 0)) {
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.at(TracePoint(from), Vector(0, 0, 1));
    // The ray time decides where between the motion records the light is sampled.
    rc.rayTime = time;
    PhotoAreaLightSampler* s = light().newSurfaceSampler(rc);
    // A light that hands out no sampler counts as giving no sample, and there is nothing to
    // release.
    if (!s) return false;
    s->point = TracePoint(from);
    const bool ok = s->sampleSurface(rc, u, v, out);
    // The sampler goes back to the light that gave it whether or not sampling succeeded, so the
    // result is kept in ok first.
    light().releaseSurfaceSampler(rc, s);
    return ok;
  }
  // Filters the log down to whole lines of one kind, in the order they were reported, so that
  // errors and warnings can be compared separately.
  std::vector<std::string> lines(ProgressCallback::LineKind kind) const {
    std::vector<std::string> out;
    for (const RecordingProgress::Entry& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.kind == kind) out.push_back(e.text);
    return out;
  }
  // Direct light on a cosine surface at p facing +z, toward the downward faces. Only red is
  // returned, which is enough to tell light from no light.
  double illuminateAt(const TracePoint& p) {
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.at(p, Vector(0, 0, 1));
    CosineBRDF brdf;
    return L.light->illuminate(rc, brdf, nullptr).r;
  }
};

// Face sampling ------------------------------------------------------------------

TEST(LightMesh, FacesArePickedByAreaAndTheZeroAreaFaceNever) {
  std::vector<Vector> v;
  std::vector<int> f;
  fourFaces(v, f);
  MeshLightAt m(v, f);
  ASSERT_TRUE(m.ok());
  m.begin();
  ASSERT_EQ(m.light().records.count(), 1);
  const MeshLightAtTimeTree& r = *m.light().records[0];
  EXPECT_NEAR(r.totalArea, 6, 1e-6);
  // Running sums of the areas 1, 2, 3, 0, with the total as a fifth entry. Faces 0 to 2 cover [0,
  // 1), [1, 3) and [3, 6); the degenerate face starts and ends at 6 and so has no width to be
  // picked from.
  const double starts[] = {0, 1, 3, 6, 6};
  for (int k = 0; k < 5; k++) EXPECT_NEAR(r.areaTable[k].start, starts[k], 1e-6) << "entry " << k;
  // The tree holds the three faces with area.
  std::vector<int> inTree;
  MeshLightTree& tree = m.light().records[0]->tree;
  tree.faces.resetIterator();
  while (MeshLightAtTimeFace* face = tree.faces.next()) inTree.push_back(face->index);
  EXPECT_EQ(inTree.size(), 3u);
  for (int i : inTree) EXPECT_NE(i, 3);

  Numbers numbers;
  std::vector<int> counts(4, 0);
  const int N = 6000;
  for (int i = 0; i < N; i++) {
    AreaLightSample s;
    // Declared one after the other, so u takes the earlier draw and w the later; as two calls in
    // one argument list their order would be unspecified.
    const float u = numbers.next(), w = numbers.next();
    ASSERT_TRUE(m.sample(u, w, s));
    counts[faceOfX(s.point.x)]++;
    EXPECT_NEAR(s.point.z, 1, 1e-6f);
    EXPECT_NEAR(s.normal.z, -1, 1e-6f);
  }
  EXPECT_EQ(counts[3], 0) << "the zero-area face";
  // The zero-area face has an expected count of 0, which chiSquare would divide by.
  counts.pop_back();
  // Expected counts are 1000, 2000 and 3000. With three cells and a fixed total there are 2
  // degrees of freedom, where 13.8 is about the 0.1 % point.
  EXPECT_LT(chiSquare(counts, {N / 6.0, N / 3.0, N / 2.0}), 13.8) << counts[0] << " " << counts[1] << " " << counts[2];

  const struct {
    const char* label;
    float u;
    // The generator cannot produce u = 1, so the end is tested by hand. There u S = 6 is also
    // where the zero-area face starts, yet the sample must stay on face 2.
    int face;
  } ends[] = {{"u = 0: the first face", 0.0f, 0}, {"u S = S: the last face with area", 1.0f, 2}};
  for (const auto& e : ends) {
    SCOPED_TRACE(e.label);
    AreaLightSample s;
    ASSERT_TRUE(m.sample(e.u, 0.5f, s));
    EXPECT_EQ(faceOfX(s.point.x), e.face);
  }
}

TEST(LightMesh, PointsInsideAFaceAreUniform) {
  // One face: the x coordinate of a uniform point of the triangle (0,0) (0,2)
  // (1,0) has density 2 (1 - x); binned in quarters.
  std::vector<Vector> v;
  std::vector<int> f;
  addDownTriangle(v, f, 0, 1);
  MeshLightAt m(v, f);
  ASSERT_TRUE(m.ok());
  m.begin();
  Numbers numbers;
  std::vector<int> counts(4, 0);
  const int N = 4000;
  for (int i = 0; i < N; i++) {
    AreaLightSample s;
    const float a = numbers.next(), b = numbers.next();
    ASSERT_TRUE(m.sample(a, b, s, 0, Vector(0.3f, 0.5f, 0)));
    // The min keeps x = 1, or a value rounded just above it, in the last bin; int(1 * 4) would
    // index past the end.
    counts[std::min(3, int(s.point.x * 4))]++;
  }
  std::vector<double> expected;
  for (int k = 0; k < 4; k++) {
    const double x0 = k / 4.0, x1 = (k + 1) / 4.0;
    // The share of the triangle beyond x is (1 - x)^2, so a bin holds the difference at its two
    // ends: 1750, 1250, 750 and 250 of the 4000 points.
    expected.push_back(N * ((1 - x0) * (1 - x0) - (1 - x1) * (1 - x1)));
  }
  // Four bins leave 3 degrees of freedom, where 16.3 is about the 0.1 % point.
  EXPECT_LT(chiSquare(counts, expected), 16.3);
}

TEST(LightMesh, MotionSamplesOfTheLight) {
  std::vector<Vector> v;
  std::vector<int> f;
  addDownTriangle(v, f, 0, 1);
  MeshLightAt m(v, f);
  ASSERT_TRUE(m.ok());
  m.L.shutter(true);
  m.L.set("nsamples", TeskParamValue::ofInt(2));
  // The light slides 10 along x between times 0 and 1, and two motion samples give one record at
  // each end.
  m.L.setKeys("transform", {{0.0, TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(0, 0, 0)))},
                            {1.0, TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(10, 0, 0)))}});
  m.begin();
  ASSERT_EQ(m.light().records.count(), 2);
  // a is the reference at time 0. Later samples use the same pair of numbers, so they pick the
  // same spot on the triangle and differ only by the motion.
  AreaLightSample a, b;
  ASSERT_TRUE(m.sample(0.3f, 0.6f, a, 0.0, Vector(0.3f, 0.5f, 0)));
  const struct {
    const char* label;
    double time;
    float shift;
  } cases[] = {{"halfway", 0.5, 5}, {"time 1: the last segment at fraction 1", 1.0, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The viewpoint moves along with the light, so the view of the triangle is the same at each
    // time.
    ASSERT_TRUE(m.sample(0.3f, 0.6f, b, c.time, Vector(0.3f + c.shift, 0.5f, 0)));
    EXPECT_NEAR(b.point.x, a.point.x + c.shift, 1e-4f);
    EXPECT_NEAR(b.point.y, a.point.y, 1e-5f);
  }
  // A record of another face count: the first record's triangle, unmoved.
  MeshLightAtTimeTree& second = *m.light().records[1];
  const int faces = second.faceCount;
  // Fakes a mismatch by changing only the count. Without a matching face to blend with, the sample
  // at time 0.5 must stay at the unmoved x, not move by 5. The real count is restored before
  // anything else uses the record.
  second.faceCount = faces + 1;
  ASSERT_TRUE(m.sample(0.3f, 0.6f, b, 0.5, Vector(0.3f, 0.5f, 0)));
  second.faceCount = faces;
  EXPECT_NEAR(b.point.x, a.point.x, 1e-5f);
}

// Cutoff -------------------------------------------------------------------------

TEST(LightMesh, CutoffSkipsOnlyPointsFarFromEveryVertexAndEdge) {
  // A sliver of area 5 along x; at threshold 0.01 and intensity 1 the reach is
  // sqrt(5 / (0.01 pi)) = 12.6.
  MeshLightAt m({Vector(-50, 0, 0), Vector(-50, 0.1f, 0), Vector(50, 0, 0)}, {0, 1, 2});
  ASSERT_TRUE(m.ok());
  m.L.set("cutoffThreshold", TeskParamValue::ofFloat(0.01f));
  m.begin();
  const struct {
    const char* label;
    // The first point is 10 from the long edge but about 51 from the nearest vertex, so only a
    // distance to edges keeps it within the reach of 12.6. The second is about 5.8 from a vertex,
    // and the third is 30 away from the whole sliver.
    Vector p;
    bool skipped;
  } cases[] = {{"near the long edge, far from the vertices", Vector(0, 0, 10), false},
               {"near a vertex", Vector(-55, 0, 3), false},
               {"far above", Vector(0, 0, 30), true},
               {"far away", Vector(500, 500, 500), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LightTestContext rc;
    rc.at(TracePoint(c.p), Vector(0, 0, 1));
    EXPECT_EQ(m.light().isBelowCutoff(rc, 1), c.skipped);
  }
  // Written straight to the field after begin(); isBelowCutoff reads it at the time of the call.
  // Even a tiny intensity at a distant point must then not be skipped.
  m.light().cutoffThreshold = 0;
  LightTestContext rc;
  rc.at(TracePoint(500, 500, 500), Vector(0, 0, 1));
  EXPECT_FALSE(m.light().isBelowCutoff(rc, 1e-9f)) << "threshold 0 never skips";
}

TEST(LightMesh, APointInsideALargeTriangleButFarFromItsEdgesIsSkipped) {
  MeshLightAt m({Vector(-1000, -1000, 0), Vector(1000, -1000, 0), Vector(0, 1000, 0)}, {0, 1, 2});
  ASSERT_TRUE(m.ok());
  m.L.set("cutoffThreshold", TeskParamValue::ofFloat(1e4f));
  m.begin();
  // Reach sqrt(2e6 / (1e4 pi)) = 8: a point 5 above the middle is far from every edge.
  LightTestContext rc;
  // The plane is 5 away, less than the reach, but the nearest edge is about 447 away. Distance is
  // measured to edges and vertices, not to the interior of a face.
  rc.at(TracePoint(0, 0, 5), Vector(0, 0, 1));
  EXPECT_TRUE(m.light().isBelowCutoff(rc, 1));
}

// Errors -------------------------------------------------------------------------

TEST(LightMesh, UnusableGeometryIsReportedAndTheLightIsOff) {
  // Declared outside the loop so that the plugin used as wrong geometry outlives each light that
  // refers to it.
  LightTestPlugins plugins;
  ASSERT_TRUE(plugins.ok());
  Plugin* notAMesh = plugins.make("TestLightTex");
  const struct {
    const char* label;
    PluginBase* geometry;
    // The exact lines expected, in order; a case with an extra or a missing error fails.
    std::vector<std::string> errors;
  } cases[] = {
      {"no geometry", nullptr, {"\"geometry\" parameter missing for mesh light \"meshLight\" !\n"}},
      {"a geometry without EXT_MESH_INFO",
       notAMesh,
       {"Invalid geometry source for mesh light \"meshLight\" !\n",
        "Only GeomStaticMesh or another plugin with the EXT_MESH_INFO interface are supported.\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<Vector> v;
    std::vector<int> f;
    addDownTriangle(v, f, 0, 1);
    MeshLightAt m(v, f);
    ASSERT_TRUE(m.ok());
    // Replaces the usable mesh that the constructor had set, so the geometry is the only thing
    // wrong with the light.
    m.L.set("geometry", TeskParamValue::ofPlugin(c.geometry));
    m.begin();
    EXPECT_EQ(m.lines(ProgressCallback::lineError), c.errors);
    EXPECT_EQ(m.light().enabled, 0);
    EXPECT_EQ(m.illuminateAt(TracePoint(0.3, 0.5, 0)), 0);
    // A disabled light still gets the calls of a normal frame: adding geometry, removing it and
    // ending the frame must all pass without a usable mesh.
    auto* g = static_cast<GeomGenInterface*>(m.L.plugin->getInterface(EXT_GEOM_GEN));
    g->addGeometry(&m.L.renderer);
    g->removeGeometry(&m.L.renderer);
    m.L.frameEnd();
  }
}

// Faces that name vertices the mesh does not have give no light and take
// no sample; the face beside them lights the scene alone.
TEST(LightMesh, FacesOutOfTheVertexRangeGiveNoLight) {
  // With three vertices the valid indices are 0 to 2. The first face names 7 and the last names
  // -1; only the middle one, 0 2 1, is usable. It faces down and has area 0.5, which must be the
  // whole total.
  MeshLightAt m({Vector(0, 0, 1), Vector(1, 0, 1), Vector(0, 1, 1)}, {0, 1, 7, 0, 2, 1, -1, 1, 2});
  ASSERT_TRUE(m.ok());
  m.begin();
  EXPECT_EQ(m.light().enabled, 1);
  ASSERT_EQ(m.light().records.count(), 1);
  EXPECT_NEAR(m.light().records[0]->totalArea, 0.5, 1e-6);
  Numbers numbers;
  for (int i = 0; i < 200; i++) {
    AreaLightSample s;
    ASSERT_TRUE(m.sample(numbers.next(), numbers.next(), s));
    // Inside the valid triangle x and y are at least 0 and x + y is at most 1; the small margins
    // allow for float rounding.
    EXPECT_TRUE(s.point.x >= -1e-6 && s.point.y >= -1e-6 && s.point.x + s.point.y <= 1 + 1e-5)
        << s.point.x << ", " << s.point.y;
  }
  EXPECT_GT(m.illuminateAt(TracePoint(0.25, 0.25, 0)), 0);
}

TEST(LightMesh, AMeshOfDegenerateFacesGivesNoLightAndNoNaN) {
  // Three ways to have no area: vertices on one line, two different vertices at the same place,
  // and one vertex named three times.
  MeshLightAt m({Vector(0, 0, 1), Vector(1, 0, 1), Vector(2, 0, 1), Vector(0, 0, 1)}, {0, 1, 2, 0, 3, 1, 2, 2, 2});
  ASSERT_TRUE(m.ok());
  // With these units the intensity is divided by a multiple of the area, as in the lumens test
  // below, so a total area of 0 is where a division could give infinity or NaN.
  m.L.set("units", TeskParamValue::ofInt(1));
  m.begin();
  EXPECT_EQ(m.light().enabled, 0);
  const std::vector<std::string> warnings = m.lines(ProgressCallback::lineWarning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Mesh light \"meshLight\" has no faces with area; it gives no light\n");
  EXPECT_EQ(m.illuminateAt(TracePoint(0.5, 0.5, 0)), 0);
  AreaLightSample s;
  EXPECT_FALSE(m.sample(0.5f, 0.5f, s)) << "a record without area gives no sample";
  TeskPhotonContext pc(3);
  // Starts from a known finite power, so the check below also holds for a light that leaves the
  // power alone.
  pc.power = Color(0.0f);
  m.L.light->emitPhoton(pc, 0, 1);
  EXPECT_TRUE(std::isfinite(pc.power.r) && std::isfinite(pc.rayOrigin.x));
  // A threshold above 0 makes the distance test run. With no area the reach is 0, so the point
  // must be skipped.
  m.light().cutoffThreshold = 0.01f;
  LightTestContext rc;
  rc.at(TracePoint(0.5, 0.5, 0), Vector(0, 0, 1));
  EXPECT_TRUE(m.light().isBelowCutoff(rc, 1));
  // Said once: a second frame is quiet.
  m.L.frameEnd();
  m.L.tesk->frameBegin(&m.L.renderer);
  EXPECT_EQ(m.lines(ProgressCallback::lineWarning).size(), 1u);
}

// Densities and photons --------------------------------------------------------------

TEST(LightMesh, PhotonsStartByAreaWithCosineDirections) {
  std::vector<Vector> v;
  std::vector<int> f;
  fourFaces(v, f);
  MeshLightAt m(v, f);
  ASSERT_TRUE(m.ok());
  m.L.set("color", TeskParamValue::ofColor(Color(0.5f, 1, 2)));
  m.L.set("diffuseMult", TeskParamValue::ofFloat(3));
  m.begin();
  std::vector<int> faces(3, 0), bins(10, 0);
  const int N = 5000;
  for (int i = 0; i < N; i++) {
    // A different seed for each photon; one shared seed would repeat the same start and direction.
    TeskPhotonContext pc(100 + i);
    pc.rayFlags = rayFlagDiffusePhoton | rayFlagPhotonDensities;
    pc.shadeStamp = 40 + i;
    m.L.light->emitPhoton(pc, 0, 2);
    ASSERT_NEAR(pc.rayOrigin.z, 1, 1e-6);
    const int face = faceOfX(float(pc.rayOrigin.x));
    // Stops before a photon from the zero-area face, index 3, could write past the three counters.
    ASSERT_LT(face, 3);
    faces[face]++;
    const float c = -pc.rayDir.z;  // against the normal (0, 0, -1)
    ASSERT_GE(c, 0);
    // c can be exactly 1 when the photon leaves along the normal, so the bin index is limited to
    // 9.
    bins[std::min(9, int(c * c * 10))]++;
    if (i == 0) {
      // C powerScale A / (2 pi), powerScale = energy x diffuseMult.
      const float k = float(2 * 3 * 6 / (2 * pi));
      EXPECT_NEAR(pc.power.r, 0.5f * k, 1e-4f);
      EXPECT_NEAR(pc.power.b, 2 * k, 1e-4f);
      EXPECT_NEAR(pc.emissionWeight, 1 / 6.0f, 1e-6f);
      // A cosine-weighted direction has density c / pi. Measured against the uniform hemisphere
      // density 1 / (2 pi), this is 2 c.
      EXPECT_NEAR(pc.emissionDensity, 2 * c, 1e-5f);
      EXPECT_NEAR(pc.emitterNormal.z, -1, 1e-6f);
      const CacheTable<LightStampEntry>* t = m.light().stampTable(pc.threadIndex);
      ASSERT_NE(t, nullptr);
      // The table must already reach this depth before the entry is read by index.
      ASSERT_GT(t->count(), pc.rayDepth);
      EXPECT_EQ((*t)[pc.rayDepth].stamp, pc.shadeStamp);
      EXPECT_EQ((*t)[pc.rayDepth].active, 1);
    }
  }
  EXPECT_LT(chiSquare(faces, {N / 6.0, N / 3.0, N / 2.0}), 13.8);
  // Cosine-weighted: cos^2 is uniform.
  EXPECT_LT(chiSquare(bins, std::vector<double>(10, N / 10.0)), 27.9);
}

TEST(LightMesh, DensitiesOfAHitAndOfEmission) {
  // A 2 x 2 quad at height 1 facing down (area 4).
  MeshLightAt m({Vector(-1, -1, 1), Vector(-1, 1, 1), Vector(1, 1, 1), Vector(1, -1, 1)}, {0, 1, 2, 0, 2, 3});
  ASSERT_TRUE(m.ok());
  m.begin();
  LightTestContext hit;
  // The ray runs 2 units straight up onto the quad's lit side, so dist^2 = 4 and the cosine is 1.
  hit.rayOrigin = TracePoint(0, 0, -1);
  hit.rayDir = Vector(0, 0, 1);
  hit.rayresult.hitPoint = TracePoint(0, 0, 1);
  hit.rayresult.gnormal = Vector(0, 0, -1);
  hit.rayresult.faceIndex = 0;
  // 2 pi dist^2 / (cos area) = 2 pi 4 / 4.
  PhotoAreaLight& area = m.light();
  EXPECT_NEAR(area.getPdfForRay(hit), float(2 * pi), 1e-4f);
  EXPECT_NEAR(area.getPdf(0, Vector(0, 0, 1), Vector(0, 0, 1), hit), float(2 * pi), 1e-4f);
  // Seen from behind: nothing for a one-sided light, 1e18 for a double-sided one.
  hit.rayOrigin = TracePoint(0, 0, 3);
  EXPECT_EQ(area.getPdf(0, Vector(0, 0, 1), Vector(0, 0, -1), hit), 0);
  // Set on the field after begin(); the density functions read it on each call. It is put back to
  // 0 before the one-sided checks that follow.
  m.light().doubleSided = 1;
  EXPECT_EQ(area.getPdf(0, Vector(0, 0, 1), Vector(0, 0, -1), hit), 1e18f);
  m.light().doubleSided = 0;
  float position = 0, direction = 0;
  m.L.light->getEmissionPdfs(hit, position, direction);
  // The position density is one over the area, 1 / 4. The direction density is twice the cosine,
  // so 2 along the normal and 2 x 0.8 = 1.6 for the tilted direction below.
  EXPECT_NEAR(position, 0.25f, 1e-6f);
  EXPECT_NEAR(direction, 2, 1e-6f);
  m.L.light->getEmissionDirPdf(hit, Vector(0, 0.6f, -0.8f), direction);
  EXPECT_NEAR(direction, 1.6f, 1e-6f);
  m.L.light->getEmissionDirPdf(hit, Vector(0, 0.6f, 0.8f), direction);
  EXPECT_EQ(direction, 0) << "behind a one-sided light";
  // pi times the area of 4; a double-sided light emits from both sides, which doubles it.
  EXPECT_FLOAT_EQ(m.light().getPowerDivisor(false, 0), float(4 * pi));
  m.light().doubleSided = 1;
  EXPECT_FLOAT_EQ(m.light().getPowerDivisor(false, 0), float(8 * pi));
}

TEST(LightMesh, LumensSpreadOverPiTimesTheArea) {
  const struct {
    const char* label;
    bool doubleSided;
    double divisor;
  } cases[] = {{"one-sided", false, 4 * pi}, {"double-sided", true, 8 * pi}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MeshLightAt m({Vector(-1, -1, 1), Vector(-1, 1, 1), Vector(1, 1, 1), Vector(1, -1, 1)}, {0, 1, 2, 0, 2, 3});
    ASSERT_TRUE(m.ok());
    m.L.set("units", TeskParamValue::ofInt(1));
    m.L.set("intensity", TeskParamValue::ofFloat(1000));
    m.L.set("doubleSided", TeskParamValue::ofBool(c.doubleSided));
    m.begin();
    // The intensity of 1000 becomes about 79.6 one-sided and 39.8 double-sided, since the same
    // lumens are spread over twice the surface.
    EXPECT_NEAR(m.light().color.r, 1000 / c.divisor, 1e-3);
  }
}

// The visible mesh -------------------------------------------------------------------

TEST(LightMesh, TheVisibleMeshInARayServerShadesAsTheLight) {
  TeskRaycast::DefaultRayServer server;
  RecordingGeometryManager manager;
  MeshLightAt m({Vector(-1, -1, 1), Vector(-1, 1, 1), Vector(1, 1, 1), Vector(1, -1, 1)}, {0, 1, 2, 0, 2, 3});
  ASSERT_TRUE(m.ok());
  m.L.set("color", TeskParamValue::ofColor(Color(2, 3, 4)));
  m.L.set("objectID", TeskParamValue::ofInt(6));
  // The server and the manager must be in the sequence data before addGeometry(), which uses both.
  // They are declared before m and so outlive the light.
  m.L.renderer.getSequenceData().rayServer = &server;
  m.L.renderer.getSequenceData().geometryManager = &manager;
  m.begin();
  auto* g = static_cast<GeomGenInterface*>(m.L.plugin->getInterface(EXT_GEOM_GEN));
  g->addGeometry(&m.L.renderer);
  // The two settings are nested: the one made last is undone first, so neither stays on for
  // geometry added afterwards.
  const std::vector<std::string> calls = {"light geometry on", "current light set", "current light cleared",
                                          "light geometry off"};
  EXPECT_EQ(manager.calls, calls);
  // The server is built after the mesh was added and before the first intersect(), so the ray can
  // find the quad.
  ASSERT_EQ(server.build(1, nullptr, nullptr, nullptr), 1);
  RayRecord ray;
  const double origin[3] = {0.2, 0.3, -5};
  ray.setRay(origin, Vector(0, 0, 1), 0, 1e18);
  NearestHitRecorder hit;
  ASSERT_GT(server.intersect(ray, 0, &hit, 0), 0);
  ASSERT_TRUE(hit.filled);
  ASSERT_NE(hit.data.shadeData, nullptr);
  auto* d = static_cast<DefaultTeskShadeData*>(hit.data.shadeData->getInterface(EXT_DEFAULT_SHADE_DATA));
  // A static_cast of a null pointer stays null, so this also catches shade data without the
  // requested interface.
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->getInstanceID(), g->getGeometryFlags()) << "the light's renderId";
  EXPECT_EQ(d->getObjectID(), 6);
  LightTestContext rc;
  rc.renderer = &m.L.renderer;
  rc.rayOrigin = TracePoint(0.2, 0.3, -5);
  rc.rayDir = Vector(0, 0, 1);
  rc.sampleProbability = 1e18f;
  // Copies the hit into the context; shade() works from the context and not from the recorder.
  rc.setRayResult(1, hit.data, 0);
  Shadeable* shade = hit.data.shadeData->getShadeable();
  ASSERT_NE(shade, nullptr);
  shade->shade(rc);
  EXPECT_NEAR(rc.mtlresult.color.r, 2, 1e-5f);
  EXPECT_NEAR(rc.mtlresult.color.b, 4, 1e-5f);
  EXPECT_EQ(rc.mtlresult.transparency, Color(0.0f));
  // The light takes its mesh out while the server still exists, and only then is the server's
  // memory released.
  g->removeGeometry(&m.L.renderer);
  server.freeMem();
}

TEST(LightMesh, ATextureAlphaMakesTheSurfacePartlyTransparent) {
  MeshLightAt m({Vector(-1, -1, 1), Vector(-1, 1, 1), Vector(1, 1, 1), Vector(1, -1, 1)}, {0, 1, 2, 0, 2, 3});
  ASSERT_TRUE(m.ok());
  AlphaTexture texture(Color(1, 0.5f, 0.25f), 0.25f);
  m.L.set("tex", TeskParamValue::ofPlugin(&texture));
  m.L.set("use_tex", TeskParamValue::ofBool(true));
  m.L.set("tex_resolution", TeskParamValue::ofInt(4));
  m.L.set("intensity", TeskParamValue::ofFloat(2));
  m.begin();
  EXPECT_NEAR(m.light().color.g, 0.5f * 2, 1e-5f) << "the texture's mean, times the intensity";
  LightTestContext hit;
  hit.renderer = &m.L.renderer;
  Color t;
  const Color c = m.light().getEmission(hit, t);
  // Alpha does not dim the emission: red is 1 x 2 = 2, while the transparency is 1 - 0.25 = 0.75.
  EXPECT_NEAR(c.r, 2, 1e-5f);
  EXPECT_NEAR(t.r, 0.75f, 1e-6f);
}

// Texture and cache -------------------------------------------------------------------

// A quad whose map channel 0 is its x, y in [0, 1]^2, with a ramp of u as texture.
struct RampLight {
  // Declared before m so that it is destroyed after it: the light refers to a texture made here. v
  // must likewise come before m, whose initializer reads it.
  LightTestPlugins plugins;
  std::vector<Vector> v{Vector(0, 0, 1), Vector(0, 1, 1), Vector(1, 1, 1), Vector(1, 0, 1)};
  MeshLightAt m{v, {0, 1, 2, 0, 2, 3}};
  Plugin* ramp = nullptr;
  RampLight() {
    if (!m.ok() || !plugins.ok()) return;
    auto* t = static_cast<TeskPluginInterface*>(m.mesh->getInterface(EXT_TESK_PLUGIN));
    std::vector<Vector> uvw;
    for (const Vector& p : v) uvw.push_back(Vector(p.x, p.y, 0));
    t->setParameter(new TeskPluginParameter(
        "map_channels",
        TeskParamValue::ofList({TeskParamValue::ofList({TeskParamValue::ofInt(0), TeskParamValue::ofVectorList(uvw),
                                                        TeskParamValue::ofIntList({0, 1, 2, 0, 2, 3})})})));
    ramp = plugins.make("TestLightTex");
    LightTestPlugins::set(ramp, "mode", TeskParamValue::ofInt(4));
    LightTestPlugins::set(ramp, "color_a", TeskParamValue::ofColor(Color(0, 0, 0)));
    // From black to (1, 2, 3), so the colour at u is (u, 2u, 3u) and each channel can be checked
    // against x.
    LightTestPlugins::set(ramp, "color_b", TeskParamValue::ofColor(Color(1, 2, 3)));
    // MeshLightAt::begin() starts only the mesh and the light, so the texture is started by hand.
    // A test that changes the texture's parameters later has to repeat this.
    static_cast<TeskPluginInterface*>(ramp->getInterface(EXT_TESK_PLUGIN))->frameBegin(nullptr);
    m.L.set("tex", TeskParamValue::ofPlugin(ramp));
    m.L.set("use_tex", TeskParamValue::ofBool(true));
    // Without decay a sample's colour does not depend on its distance from the viewpoint and can
    // be compared with the texture directly.
    m.L.set("noDecay", TeskParamValue::ofBool(true));
  }
  bool ok() const { return ramp != nullptr; }
};

TEST(LightMesh, ResolutionOneGivesTheWholeMeshTheColourAtTheMiddleOfSamplingSpace) {
  RampLight r;
  ASSERT_TRUE(r.ok());
  r.m.L.set("tex_resolution", TeskParamValue::ofInt(1));
  r.m.begin();
  // (0.5, 0.5): u S = 1 starts face 1 (0 2 3), t = 0: weights (sqrt .5, 0, 1 - sqrt .5) of (0,0) (1,1) (1,0).
  const float s = std::sqrt(0.5f), x = (1 - s) * 1;
  EXPECT_NEAR(r.m.light().color.r, x, 1e-4f);
  EXPECT_NEAR(r.m.light().color.b, 3 * x, 1e-4f);
  const struct {
    // Points on both faces, far apart in the sampling square; with a single grid cell they must
    // all get the same colour.
    float u, v;
  } points[] = {{0.1f, 0.1f}, {0.9f, 0.3f}, {0.5f, 0.99f}};
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p.u << ", " << p.v);
    AreaLightSample a;
    ASSERT_TRUE(r.m.sample(p.u, p.v, a, 0, Vector(0.5f, 0.5f, 0)));
    EXPECT_NEAR(a.color.g, 2 * x, 1e-4f);
  }
}

TEST(LightMesh, TheCachedAndTheLiveTextureAgreeAndTheColourIsItsMean) {
  const struct {
    const char* label;
    bool cache;
  } cases[] = {{"cached", true}, {"live", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RampLight r;
    ASSERT_TRUE(r.ok());
    r.m.L.set("cache_tex", TeskParamValue::ofBool(c.cache));
    r.m.L.set("tex_resolution", TeskParamValue::ofInt(64));
    r.m.begin();
    // The mean of u over the unit square is 1/2.
    EXPECT_NEAR(r.m.light().color.b, 1.5f, 0.02f);
    EXPECT_EQ(r.m.light().useCachedTexture, c.cache ? 1 : 0);
    AreaLightSample a;
    ASSERT_TRUE(r.m.sample(0.3f, 0.7f, a, 0, Vector(0.5f, 0.5f, 0)));
    // The live texture is evaluated at the sampled point, so blue is 3 x there. The cached one
    // comes from a grid of 64 and may differ by the spread within a cell, hence the wider
    // tolerance.
    EXPECT_NEAR(a.color.b, 3 * a.point.x, c.cache ? 0.06f : 1e-4f);
  }
}

// Normal indices the normal list does not hold take their face's normal: a
// texture of the shading normal on a quad whose one valid normal is tilted
// averages to the tilted normal on the face that names it at every corner
// and to (tilted + 2 face normals) / 3 on the face with two bad indices.
TEST(LightMesh, NormalIndicesOutOfRangeTakeTheFacesNormal) {
  RampLight r;
  ASSERT_TRUE(r.ok());
  auto* t = static_cast<TeskPluginInterface*>(r.m.mesh->getInterface(EXT_TESK_PLUGIN));
  t->setParameter(new TeskPluginParameter("normals", TeskParamValue::ofVectorList({Vector(0.6f, 0, 0.8f)})));
  // The list holds a single normal, so only index 0 is valid. The first face has 9 and -1 at two
  // corners; the second names the tilted normal three times.
  t->setParameter(new TeskPluginParameter("faceNormals", TeskParamValue::ofIntList({0, 9, -1, 0, 0, 0})));
  LightTestPlugins::set(r.ramp, "mode", TeskParamValue::ofInt(6));
  // Ends of -1 and 1 make the colour equal to the normal's components, negative ones included.
  LightTestPlugins::set(r.ramp, "color_a", TeskParamValue::ofColor(Color(-1, -1, -1)));
  LightTestPlugins::set(r.ramp, "color_b", TeskParamValue::ofColor(Color(1, 1, 1)));
  static_cast<TeskPluginInterface*>(r.ramp->getInterface(EXT_TESK_PLUGIN))->frameBegin(nullptr);
  r.m.L.set("cache_tex", TeskParamValue::ofBool(false));
  r.m.L.set("tex_resolution", TeskParamValue::ofInt(64));
  r.m.begin();
  EXPECT_EQ(r.m.light().enabled, 1);
  // Both faces have area 1/2; wound as they are, their face normal is (0, 0, -1).
  const Color c = r.m.light().color;
  // Each corner's weight averages 1/3 over a triangle. Red is 0.6 on one face and 0.2 on the
  // other, mean 0.4; blue is 0.8 and -0.4, mean 0.2. This needs the blended normal to reach the
  // texture without being scaled back to unit length.
  EXPECT_NEAR(c.r, 0.5f * 0.6f + 0.5f * 0.6f / 3, 0.01f);
  EXPECT_NEAR(c.g, 0, 1e-4f);
  EXPECT_NEAR(c.b, 0.5f * 0.8f + 0.5f * (0.8f - 2) / 3, 0.01f);
  std::printf("  mean normal: %.4f %.4f %.4f\n", c.r, c.g, c.b);
}

TEST(LightMesh, APortalIgnoresTheTexture) {
  RampLight r;
  ASSERT_TRUE(r.ok());
  r.m.L.set("lightPortal", TeskParamValue::ofInt(1));
  r.m.begin();
  // No grid is built, and the colour stays white instead of the ramp's mean of about (0.5, 1,
  // 1.5).
  EXPECT_EQ(r.m.light().cachedTextures.count(), 0);
  EXPECT_EQ(r.m.light().color, Color(1, 1, 1));
}

TEST(LightMesh, AResolutionOutsideTheRangeIsReportedAndBroughtIn) {
  const struct {
    int asked, used;
  } cases[] = {{0, 1}, {-5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    RampLight r;
    ASSERT_TRUE(r.ok());
    r.m.L.set("tex_resolution", TeskParamValue::ofInt(c.asked));
    r.m.begin();
    ASSERT_EQ(r.m.light().cachedTextures.count(), 1);
    EXPECT_EQ(r.m.light().cachedTextures[0]->resolution, c.used);
    const std::vector<std::string> w = r.m.lines(ProgressCallback::lineWarning);
    // Exactly one warning for each value out of range, even though the light goes on with the
    // corrected one.
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], "Light \"meshLight\": tex_resolution " + std::to_string(c.asked) + " is outside [1, 8192]; 1 is used\n");
  }
}

// The real-time record -----------------------------------------------------------------

TEST(LightMesh, TheRealTimeRecord) {
  MeshLightAt m({Vector(-1, -1, 1), Vector(-1, 1, 1), Vector(1, 1, 1), Vector(1, -1, 1)}, {0, 1, 2, 0, 2, 3});
  ASSERT_TRUE(m.ok());
  m.L.set("color", TeskParamValue::ofColor(Color(0.1f, 0.2f, 0.3f)));
  m.L.set("doubleSided", TeskParamValue::ofBool(true));
  m.L.set("shadowBias", TeskParamValue::ofFloat(0.05f));
  m.L.set("diffuse_contribution", TeskParamValue::ofFloat(0.5f));
  // The position comes back as entries 2 to 4 of the record.
  m.L.at(Vector(1, 2, 3));
  m.begin();
  auto* rt = static_cast<RTLightInterface*>(m.L.plugin->getInterface(EXT_RTLIGHT));
  ASSERT_NE(rt, nullptr);
  ASSERT_NE(m.L.plugin->getInterface(EXT_INFINITE_GEOM_GEN), nullptr);
  RTLightData* d = rt->getRTLightData();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->kind, 64);
  const int k = 1;
  // 25 entries of four bytes, 100 bytes in all.
  ASSERT_EQ(d->size, (k + 24) * 4);
  const float* f = static_cast<const float*>(d->data);
  int kind = 0;
  // The first entry holds the bits of an int inside a float array, so they are copied out;
  // comparing it as a float would give another number.
  std::memcpy(&kind, &f[0], sizeof kind);
  EXPECT_EQ(kind, 64);
  const float expected[] = {0, 11, 1, 2, 3, 0.1f, 0.2f, 0.3f, 0.05f, 0, 9, 1, 0, -1, 0, 0, 0, -1, 1, 1, 1, 0.5f, 1, 0, 0};
  // Starts at 1 because entry 0 is the int checked above. Entries 5 to 7 are the colour, 8 the
  // shadow bias and 21 the diffuse contribution set at the top.
  for (int i = 1; i < k + 24; i++) EXPECT_FLOAT_EQ(f[i], expected[i]) << "entry " << i;
  // The record goes back through the interface that handed it out, after the last read of f, which
  // points into it.
  rt->freeRTLightData(d);
}

}  // namespace

// The distance map through the host's loader: hostprobe's dump and dialog
// of it, distances at random points over a host scene against a brute-force
// scan (the sphere and the bunny), the fade and zone rules as one table on
// small scenes of the test's own, particles with and without the particle
// module, a deleted node, clones, saving, and eight threads building the
// tree once.
#include "host/textures/distance/TeskDistanceTex.h"
#include "host/textures/distance/tests/DistanceTestSupport.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/HostMtlEditor.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/ParamDlg.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/testplugins/particleflow/TestParticleFlow.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/host/tests/PlainShadeContext.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <fstream>
#include <random>
#include <set>
#include <thread>

using namespace distancetest;
using TUtils::TempFolder;

namespace {

// The plugin is reached through the host's loader, as a host would do it, and the tests look its
// class up by name in the registry.
HostPluginManager& library() {
  return loadedHostLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/teskdistancetex2011.so");
}

const std::string sphereObj = std::string(TESK_SOURCE_DIR) + "/scenes/sphere.obj";

// A map of the built library, deleted with the test.
struct Map {
  // Stays null when the class is not registered, which is why tests assert on it before use.
  TeskDistanceTex* map = nullptr;
  Map() {
    // Create returns an untyped pointer, so it is first turned back into a Texmap and only then
    // cast down to the map's own type.
    if (const HostClass* c = library().registry().find("TeskDistanceTex"))
      map = static_cast<TeskDistanceTex*>(static_cast<Texmap*>(c->desc->Create(FALSE)));
  }
  ~Map() {
    // Host objects are ended through DeleteMe and not with delete.
    if (map) map->DeleteMe();
  }
  // A copy would call DeleteMe on the same map a second time.
  Map(const Map&) = delete;
  Map& operator=(const Map&) = delete;
  IParamBlock2* pb() const { return map->pblock; }
  // Gathers the faces of the listed nodes if something has changed. The tree over them is not
  // built here but by the next evaluation, which is what the treeBuilds checks rely on.
  void update(TimeValue t = 0) {
    Interval valid = FOREVER;
    map->Update(t, valid);
  }
  // Sets the table's size before filling it, so that each index exists. Null nodes are allowed and
  // leave an empty entry, and an empty vector clears the table.
  void list(std::vector<INode*> nodes) {
    pb()->SetCount(dist_objects, int(nodes.size()));
    for (size_t i = 0; i < nodes.size(); i++) pb()->SetValue(dist_objects, 0, static_cast<ReferenceTarget*>(nodes[i]), int(i));
  }
};

// The host's own shade context at a world point.
class PointContext : public PlainShadeContext {
public:
  explicit PointContext(const Point3& p) : p(p) {}
  Point3 P() override { return p; }
  Point3 p;
};

// Evaluates with a context of its own per call, so several threads can call it at once. The alpha
// value is dropped.
Color colorAt(TeskDistanceTex* m, const Point3& p) {
  PointContext sc(p);
  const AColor c = m->EvalColor(sc);
  return Color(c.r, c.g, c.b);
}

// A macro and not a function, so that a failure is reported at the line of the test. It evaluates
// its arguments three times: a colorAt call passed as got runs once per channel, which leaves the
// count of tree builds right because only the first evaluation after a gathering builds.
#define EXPECT_COLOR_NEAR(got, want, tol)   \
  do {                                      \
    EXPECT_NEAR((got).r, (want).r, (tol));  \
    EXPECT_NEAR((got).g, (want).g, (tol));  \
    EXPECT_NEAR((got).b, (want).b, (tol));  \
  } while (0)

// The side colours use one channel each, so a wrong side shows at once. kFar is the map's default
// far colour; the rule table relies on that and does not set it.
const Color kFar(1, 1, 1), kNear(0, 1, 0), kInside(0, 0, 1), kOutside(1, 0, 0);

// Runs the hostprobe program in a process of its own, returns its output and puts the exit status
// into the second argument.
std::string hostprobeRun(const std::string& args, int& status) {
  return runCommand(std::string(TESK_BIN_DIR) + "/hostprobe -plugindir " + TESK_HOST_PLUGIN_DIR + " " + args, status);
}

// --- the block and the rollouts ---

TEST(DistanceTexBlock, DumpShowsTheBlockInItsOrder) {
  int status = 0;
  const std::string dump = hostprobeRun("TeskDistanceTex -dump", status);
  ASSERT_EQ(status, 0) << dump;
  // The parameters appear in the order in which the block describes them, with their identifiers
  // in front, so 4 precedes 0 and 23 follows 8. Since the whole text is compared, a changed
  // default, name, type or position fails the test.
  const char* expected =
      "TeskDistanceTex (texture map, 0x0b9e201e, 0x16a87d9b): 1 references, 1 parameter blocks\n"
      "  block 0 id 0 \"TeskDistanceTex parameters\" (25 parameters)\n"
      "    4 \"distance\" world = 10\n"
      "    0 \"far_color\" rgba = 1,1,1\n"
      "    1 \"texmap_far\" texmap = none\n"
      "    2 \"texmap_far_on\" bool = true\n"
      "    3 \"texmap_far_multiplier\" float = 100\n"
      "    5 \"near_color\" rgba = 0,0,0\n"
      "    6 \"texmap_near\" texmap = none\n"
      "    7 \"texmap_near_on\" bool = true\n"
      "    8 \"texmap_near_multiplier\" float = 100\n"
      "    23 \"tex_inside_separate_on\" bool = true\n"
      "    17 \"inside solid\" bool = false\n"
      "    9 \"inside_color\" rgba = 0,0,0\n"
      "    10 \"texmap_inside\" texmap = none\n"
      "    11 \"texmap_inside_on\" bool = true\n"
      "    12 \"texmap_inside_multiplier\" float = 100\n"
      "    13 \"objects\" node[] = []\n"
      "    24 \"tex_outside_separate_on\" bool = false\n"
      "    18 \"outside solid\" bool = false\n"
      "    19 \"outside_color\" rgba = 0,0,0\n"
      "    20 \"texmap_outside\" texmap = none\n"
      "    21 \"texmap_outside_on\" bool = true\n"
      "    22 \"texmap_outside_multiplier\" float = 100\n"
      "    14 \"texmap_distance\" texmap = none\n"
      "    15 \"texmap_distance_on\" bool = true\n"
      "    16 \"texmap_distance_multiplier\" float = 100\n";
  EXPECT_EQ(dump, expected);
}

TEST(DistanceTexBlock, ThreeRolloutMapsAndEachControlInItsMap) {
  Map m;
  ASSERT_NE(m.map, nullptr);
  ParamBlockDesc2* d = m.pb()->GetDesc();
  // The description reports its own faults as text; an empty text means it was accepted.
  ASSERT_EQ(d->problem(), "");
  ASSERT_EQ(d->rollouts.size(), 3u);
  // The string identifiers of the titles for basic parameters, objects and textures, in the order
  // of the map identifiers 0, 1 and 2. The dialog creates its rollouts in another order, with the
  // objects last.
  const int titles[3] = {105, 106, 112};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d->rollouts[size_t(i)].mapID, i);
    EXPECT_EQ(d->rollouts[size_t(i)].title, titles[i]);
  }
  // The parameters expected in the basic rollout. Everything else belongs to the textures rollout,
  // except the object list, which has its own.
  const std::set<ParamID> basic = {dist_distance, dist_far_color, dist_near_color, dist_tex_inside_separate_on,
                                   dist_inside_solid, dist_inside_color, dist_tex_outside_separate_on,
                                   dist_outside_solid, dist_outside_color};
  std::set<int> generatedIds;
  for (int i = 0; i < d->Count(); i++) {
    const ParamDef& p = d->paramDef(i);
    SCOPED_TRACE(p.int_name);
    const int want = p.ID == dist_objects ? distObjectsMap : basic.count(p.ID) ? distBasicMap : distTexturesMap;
    EXPECT_EQ(p.mapID, want);
    // The object list is left out because its controls have the fixed identifiers of dialog 108
    // and do not come from the counter.
    if (p.ID != dist_objects) generatedIds.insert(p.ctrlIDs.begin(), p.ctrlIDs.end());
  }
  // Thirty consecutive identifiers from the library's counter, which starts at 100.
  ASSERT_EQ(generatedIds.size(), 30u);
  // Thirty different numbers with 100 as the lowest and 129 as the highest leave no gap, so
  // together the three checks also rule out an identifier used twice.
  EXPECT_EQ(*generatedIds.begin(), 100);
  EXPECT_EQ(*generatedIds.rbegin(), 129);
}

// The rollouts through hostprobe: their titles in creation order, the
// objects rollout's dialog with the listed nodes.
TEST(DistanceTexBlock, DialogShowsTheGeneratedRolloutsAndTheObjectsRollout) {
  TempFolder dir;
  // Both nodes use the same mesh file; only their names matter here.
  const std::string scene = dir.write("s.json", R"({"host_nodes": [
      {"name": "ball", "obj": ")" + sphereObj + R"("}, {"name": "other", "obj": ")" + sphereObj + R"("}]})");
  int status = 0;
  const std::string out = hostprobeRun("-scene " + scene + " TeskDistanceTex -set objects=ball,other -dialog", status);
  ASSERT_EQ(status, 0) << out;
  const size_t basic = out.find("rollout 0 \"TeskDistanceTex Parameters\"");
  const size_t textures = out.find("rollout 1 \"TeskDistanceTex Textures\"");
  const size_t objects = out.find("rollout 2 \"TeskDistanceTex Objects\"");
  ASSERT_NE(basic, std::string::npos) << out;
  ASSERT_NE(textures, std::string::npos) << out;
  ASSERT_NE(objects, std::string::npos) << out;
  // The positions in the output stand for the order of creation.
  EXPECT_LT(basic, textures);
  EXPECT_LT(textures, objects);
  // Cut off at the objects rollout, the last one, so that the strings searched for cannot be found
  // in the other two.
  const std::string objectsPart = out.substr(objects);
  for (const char* s : {"1001 ListBox", "at 6,15 138x75", "items 2 \"ball\" \"other\" -> objects\n", "1002 CustButton",
                        "\"Add\"", "1003 CustButton", "\"Remove\"", "\"Objects:\""})
    EXPECT_NE(objectsPart.find(s), std::string::npos) << s << "\n" << objectsPart;
  // A name the scene lacks is refused, naming it.
  EXPECT_EQ(hostprobeRun("-scene " + scene + " TeskDistanceTex -set objects=ball,nobody -dump", status),
            "hostprobe: TeskDistanceTex: \"nobody\" is no node of the scene\n");
  // The refusal also has to reach the exit status, not only the message.
  EXPECT_EQ(status, 1);
  // The outside controls start disabled (the separate switch is off).
  EXPECT_NE(out.find("color 0,0,0 disabled -> outside_color"), std::string::npos) << out;
  EXPECT_NE(out.find("\"None\" disabled -> texmap_outside"), std::string::npos) << out;
}

// The enable rule of the two separate switches on open rollouts.
TEST(DistanceTexBlock, TheSeparateSwitchesEnableTheirControls) {
  Map m;
  ASSERT_NE(m.map, nullptr);
  // Stands in for the host's material editor within the test process, so the controls can be
  // inspected directly while the block changes.
  HostMtlEditor editor;
  ParamDlg* dlg = m.map->CreateParamDlg(editor.window(), &editor);
  ASSERT_NE(dlg, nullptr);
  ASSERT_EQ(editor.rollouts().size(), 3u);
  // These sets restate the enable rule independently of the map: the first follows the inside
  // switch, the second the outside switch, and the third depends on both.
  const std::set<ParamID> insideOnes = {dist_inside_solid, dist_inside_color, dist_texmap_inside, dist_texmap_inside_on,
                                        dist_texmap_inside_multiplier};
  const std::set<ParamID> outsideOnes = {dist_outside_solid, dist_outside_color, dist_texmap_outside,
                                         dist_texmap_outside_on, dist_texmap_outside_multiplier};
  const std::set<ParamID> sharedOnes = {dist_far_color, dist_near_color, dist_texmap_far, dist_texmap_far_on,
                                        dist_texmap_far_multiplier, dist_texmap_near, dist_texmap_near_on,
                                        dist_texmap_near_multiplier};
  // The four combinations of the two switches; the third set is told apart only by the last one.
  struct Case {
    int i, o;
  } cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "inside " << c.i << " outside " << c.o);
    // Only the block is written, with no update and no reopening of the dialog: the open rollouts
    // have to follow the switches on their own.
    m.pb()->SetValue(dist_tex_inside_separate_on, 0, c.i);
    m.pb()->SetValue(dist_tex_outside_separate_on, 0, c.o);
    int checked = 0;
    for (const HostMtlEditor::Rollout& r : editor.rollouts()) {
      IParamMap2* pm = GetParamMapOfRollout(r.window);
      ASSERT_NE(pm, nullptr);
      for (HWND control : r.window->children) {
        int element = -1;
        const ParamID p = pm->BoundParam(control->id, element);
        // Controls without a parameter, such as the caption of the object list, give a negative
        // identifier and are skipped.
        if (p < 0) continue;
        // The shared near and far controls go off only when both switches are on, so for 1 and 1
        // they are expected disabled and for the other three cases enabled. What is in none of the
        // sets, such as the distance and the switches themselves, stays enabled.
        const bool want = insideOnes.count(p) ? c.i : outsideOnes.count(p) ? c.o : sharedOnes.count(p) ? !(c.i && c.o) : true;
        EXPECT_EQ(control->enabled, want) << "control " << control->id << " of parameter " << p;
        checked++;
      }
    }
    // Guards against a loop that checks too little, for instance when a rollout has lost controls.
    EXPECT_EQ(checked, 31);  // 30 generated controls and the node list
  }
  dlg->DeleteThis();
  // Closing the dialog must withdraw its rollouts from the map, which outlives it here.
  EXPECT_EQ(m.map->basicRollout, nullptr);
}

// The objects rollout's list shows the table's nodes as it changes.
TEST(DistanceTexBlock, TheObjectsListFollowsTheTable) {
  HostScene scene;
  HostSceneNode* a = scene.newNode("a");
  HostSceneNode* b = scene.newNode("b");
  Map m;
  ASSERT_NE(m.map, nullptr);
  HostMtlEditor editor;
  ParamDlg* dlg = m.map->CreateParamDlg(editor.window(), &editor);
  ASSERT_EQ(editor.rollouts().size(), 3u);
  // Index 2 is the objects rollout, since the editor lists rollouts in creation order.
  HWND list = GetDlgItem(editor.rollouts()[2].window, 1001);
  ASSERT_NE(list, nullptr);
  // Reads the list box afresh at each call, so the same expression can be compared before and
  // after a change.
  auto names = [&] {
    std::string s;
    for (const ComboItem& item : list->items) s += item.text + ";";
    return s;
  };
  EXPECT_EQ(names(), "");
  // The empty entry in the middle gets no line in the list, while the table still holds three
  // entries.
  m.list({a, nullptr, b});
  EXPECT_EQ(names(), "a;b;");
  m.list({});
  EXPECT_EQ(names(), "");
  dlg->DeleteThis();
}

// --- distances against the brute-force scan ---

// Points in a box, and the map at them through hostprobe over a host scene.
std::vector<Vec> randomPoints(int n, double half, unsigned seed) {
  // A fixed seed gives the same points on each run, so a failing point number can be looked up
  // again. The braces below fix the order of the three draws.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-half, half);
  std::vector<Vec> pts;
  for (int i = 0; i < n; i++) pts.push_back({u(rng), u(rng), u(rng)});
  return pts;
}

// Evaluates the map in a hostprobe process at the given points and returns one colour per point.
// The points go through a text file, and the answers come back as an image one pixel high, in
// which pixel i belongs to point i.
std::vector<Color> evalThroughHostprobe(const std::string& objPath, const std::vector<Vec>& pts,
                                        const std::string& sets, TempFolder& dir) {
  const std::string scene = dir.write("scene.json", R"({"host_nodes": [{"name": "mesh", "obj": ")" + objPath + R"("}]})");
  std::ofstream points(dir.file("points.txt"));
  // Nine significant digits are enough for a float to survive being written as text and read back.
  points.precision(9);
  // Rounds to float as the host's points are; the callers round the same way before they compute
  // the true distance.
  for (const Vec& p : pts) points << float(p[0]) << " " << float(p[1]) << " " << float(p[2]) << "\n";
  // Closing writes out what is still buffered, which has to happen before the other process reads
  // the file.
  points.close();
  int status = 0;
  const std::string out = hostprobeRun("-scene " + scene + " TeskDistanceTex -set objects=mesh " + sets +
                                           " -sc points=" + dir.file("points.txt") + " -eval " +
                                           std::to_string(pts.size()) + "x1 " + dir.file("d.exr"),
                                       status);
  EXPECT_EQ(status, 0) << out;
  TUtils::Image image;
  std::string why;
  std::vector<Color> colors;
  // When the picture cannot be read the result is empty, so the callers compare its size with the
  // number of points before they index it.
  if (!TUtils::readEXR(dir.file("d.exr"), image, why)) {
    ADD_FAILURE() << why;
    return colors;
  }
  for (size_t i = 0; i < pts.size(); i++) {
    const float* p = image.pixel(int(i), 0);
    colors.emplace_back(p[0], p[1], p[2]);
  }
  return colors;
}

// Far red, near green, inside blue: red is the faded distance, the other
// two the side.
const std::string kSideColors = "-set far_color=1,0,0 -set near_color=0,1,0 -set inside_color=0,0,1";
// Must stay equal to the far_color in kSideColors.
const Color kRed(1, 0, 0);

TEST(DistanceTexEval, SphereDistancesAgreeWithTheBruteForceScan) {
  TempFolder dir;
  const std::vector<Triangle> tris = objTriangles(sphereObj);
  // Guards against a missing or empty file, for which objTriangles returns no triangles.
  ASSERT_GT(tris.size(), 2000u);
  const TriangleScan scan(tris);
  // Most points within the fade distance 2 of the sphere, some beyond (the far value).
  const std::vector<Vec> pts = randomPoints(1000, 2.5, 7);
  const std::vector<Color> got = evalThroughHostprobe(sphereObj, pts, kSideColors + " -set distance=2", dir);
  ASSERT_EQ(got.size(), pts.size());
  int inside = 0, faded = 0;
  for (size_t i = 0; i < pts.size(); i++) {
    SCOPED_TRACE(testing::Message() << "point " << i << " (" << pts[i][0] << ", " << pts[i][1] << ", " << pts[i][2] << ")");
    // The true distance is taken at the rounded point, the one the map really received.
    const Vec p = {double(float(pts[i][0])), double(float(pts[i][1])), double(float(pts[i][2]))};
    const double d = scan.distance(p);
    if (d >= 2) {
      // Beyond the fade distance the far colour is returned unmixed, hence the tolerance of zero.
      EXPECT_COLOR_NEAR(got[i], kRed, 0.0f);
      continue;
    }
    // Within the fade, far contributes red 1 and either side red 0, so red is d / 2: a distance of
    // 0.5 gives 0.25, and doubling it gives the distance back.
    faded++;
    // r is the faded distance itself: d / D.
    EXPECT_NEAR(2.0 * got[i].r, d, 1e-5 * d + 1e-6);
    // The convex sphere: inside when behind every face's plane.
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // The mesh only approximates the sphere, so close to radius 1 the radius does not tell on
    // which side of a facet a point lies. Those points have had their distance checked but not
    // their side.
    if (std::fabs(r - 1) < 0.02) continue;  // near the facets: the side is the nearest face's
    const bool in = r < 1;
    inside += in;
    const Color want = fade(d, 2, kRed, in ? kInside : kNear);
    EXPECT_COLOR_NEAR(got[i], want, 2e-6f);
  }
  // The sphere fills about 4.19 of the cube's volume of 125, so some 30 of the 1000 points fall
  // inside; the limit of 15 leaves room for chance.
  EXPECT_GT(inside, 15);
  EXPECT_GT(faded, 500);
}

TEST(DistanceTexEval, BunnyDistancesAgreeWithTheBruteForceScan) {
  // The bunny belongs to the separate test data and is not part of the source folder.
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  const std::string bunny = std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj";
  const std::vector<Triangle> tris = objTriangles(bunny);
  ASSERT_FALSE(tris.empty());
  const TriangleScan scan(tris);
  // Starts the box from a real corner, so it needs no infinite start value; the assertion above
  // guarantees that there is a first triangle.
  Vec lo = tris[0].a, hi = tris[0].a;
  for (const Triangle& t : tris)
    for (const Vec& v : {t.a, t.b, t.c})
      for (int k = 0; k < 3; k++) lo[size_t(k)] = std::min(lo[size_t(k)], v[size_t(k)]), hi[size_t(k)] = std::max(hi[size_t(k)], v[size_t(k)]);
  // Points about the model's box, with a fade distance of its size.
  std::mt19937 rng(11);
  std::vector<Vec> pts;
  for (int i = 0; i < 200; i++) {
    Vec p;
    for (int k = 0; k < 3; k++) {
      const double size = hi[size_t(k)] - lo[size_t(k)];
      // Widens the model's box by a fifth of its size at both ends, axis by axis, so the points
      // fall both in and around the model.
      p[size_t(k)] = std::uniform_real_distribution<double>(lo[size_t(k)] - 0.2 * size, hi[size_t(k)] + 0.2 * size)(rng);
    }
    pts.push_back(p);
  }
  // Has to match the distance given to hostprobe below.
  const double D = 0.2;
  const std::vector<Color> got = evalThroughHostprobe(bunny, pts, kSideColors + " -set distance=0.2", dir);
  ASSERT_EQ(got.size(), pts.size());
  for (size_t i = 0; i < pts.size(); i++) {
    SCOPED_TRACE(testing::Message() << "point " << i);
    const Vec p = {double(float(pts[i][0])), double(float(pts[i][1])), double(float(pts[i][2]))};
    const double d = scan.distance(p);
    if (d >= D) {
      // The far colour must come back exactly here too, with no trace of a side colour.
      EXPECT_COLOR_NEAR(got[i], kRed, 0.0f);
      continue;
    }
    // Red times the fade distance gives the distance back, as for the sphere; the allowed error
    // grows with the distance.
    EXPECT_NEAR(D * got[i].r, d, 1e-5 * d + 1e-7);
    // One side's colour, as much as the fade leaves.
    EXPECT_NEAR(got[i].g + got[i].b, 1 - got[i].r, 1e-6);
    // The scan yields no side for this mesh, so the test only demands that one side was chosen and
    // that the two colours are not mixed.
    EXPECT_TRUE(got[i].g == 0 || got[i].b == 0);
  }
}

// --- the fade and zone rules ---

// A scene of the test's own: a closed unit sphere, a square facing +z, two
// small triangles 100 apart, and a square beside a degenerate face; the
// map's constant textures are empty distance maps (their far colour).
struct RuleScene {
  HostScene scene;
  HostSceneNode* ball;
  HostSceneNode* square;
  HostSceneNode* apart;
  HostSceneNode* withDegenerate;

  RuleScene() {
    // The nodes keep their identity transform, so the corners given here are world positions.
    ball = scene.newNode("ball");
    ball->object = triObjectOf(facesOf(objTriangles(sphereObj)));
    // Two triangles with counter-clockwise corners seen from +z, so points with positive z are in
    // front of the square and points with negative z behind it.
    square = scene.newNode("square");
    square->object = triObjectOf({{Point3(-1, -1, 0), Point3(1, -1, 0), Point3(1, 1, 0)},
                                  {Point3(-1, -1, 0), Point3(1, 1, 0), Point3(-1, 1, 0)}});
    // The common box of these faces reaches from x = 0 to 101 and up to y = 1, with nothing in the
    // middle. The point (50, 5, 0) is therefore 4 from the box but about 50 from either face.
    apart = scene.newNode("apart");
    apart->object = triObjectOf({{Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)},
                                 {Point3(100, 0, 0), Point3(101, 0, 0), Point3(100, 1, 0)}});
    withDegenerate = scene.newNode("withDegenerate");
    // A corner that is not a number spoils each comparison it takes part in, which is why such a
    // face has to be rejected when the faces are gathered.
    const float nan = std::nanf("");
    withDegenerate->object = triObjectOf({{Point3(0, 0, 0), Point3(1, 0, 0), Point3(2, 0, 0)},      // collinear
                                          {Point3(0, 0, 0), Point3(0, 0, 0), Point3(0, 1, 0)},      // a repeated corner
                                          {Point3(nan, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)},    // not finite
                                          {Point3(0, 0, 3), Point3(1, 0, 3), Point3(0, 1, 3)}});    // the real one
  }
};

// A map whose colour is `c` everywhere (an empty distance map's far value).
Texmap* constantTexture(const Color& c) {
  const HostClass* cls = library().registry().find("TeskDistanceTex");
  // With no objects the distance is 1.01 * (1 + 10) = 11.11, which is beyond the default fade
  // distance of 10, so the far colour comes back at each point.
  auto* m = static_cast<TeskDistanceTex*>(static_cast<Texmap*>(cls->desc->Create(FALSE)));
  m->pblock->SetValue(dist_far_color, 0, c);
  return m;
}

// Each case starts from a fresh map with default values, lists some nodes, changes parameters and
// compares the colour at one point. The expected colours come from the brute-force distance or a
// number worked out by hand, put through the fade helper.
TEST(DistanceTexRules, FadeZonesAndRadiusAsOneTable) {
  RuleScene s;
  const std::vector<Triangle> ballTris = objTriangles(sphereObj);
  // Taken from the triangles and not from the ideal radius, because the facets lie slightly inside
  // the sphere.
  const double dIn = bruteDistance(ballTris, {0, 0, 0.5});    // a point inside the ball
  const double dOut = bruteDistance(ballTris, {0, 3, 0});     // 2: the pole is a corner
  const double dFar = bruteDistance(ballTris, {0, 50, 0});
  struct Case {
    const char* name;
    std::vector<const char*> nodes;
    // Applied after the nodes are listed and before the update, so the update sees the finished
    // parameters.
    std::function<void(IParamBlock2*)> set;
    Point3 p;
    Color expected;
  };
  const Color grey(0.5f, 0.5f, 0.5f);
  // Leaves the far colour alone, so it stays at the default white that kFar stands for. The
  // outside colour is set but shows only where its separate switch is on.
  auto base = [&](IParamBlock2* pb) {
    pb->SetValue(dist_near_color, 0, kNear);
    pb->SetValue(dist_inside_color, 0, kInside);
    pb->SetValue(dist_outside_color, 0, kOutside);
  };
  // A distance texture of value v makes the fade distance 10 v.
  auto fadeDistance = [&](float v) {
    // Returns a setter that copies v, since it runs long after this call. A value of 2 gives a
    // fade distance of 20. With a multiplier of 50 percent the same texture counts by half, 0.5 +
    // 0.5 * 2 = 1.5, which gives the 15 of a later case.
    return [=](IParamBlock2* pb) {
      base(pb);
      pb->SetValue(dist_texmap_distance, 0, static_cast<ReferenceTarget*>(constantTexture(Color(v, v, v))));
    };
  };
  // The cases that return no more than 1 + distance need a fade distance above 11 to be visible:
  // with 10, 11 / 10 exceeds 1 and only the far colour appears. With 20, 11 / 20 = 0.55 of the far
  // colour remains.
  const Case cases[] = {
      {"an empty list: the far value", {}, base, Point3(0, 0, 0), kFar},
      // d = 1.01 x 11 = 11.11 against a fade distance of 20.
      {"an empty list: d is 1.01 (1 + distance)", {}, fadeDistance(2), Point3(0, 0, 0), fade(11.11, 20, kFar, kNear)},
      // The box is 4 away, the nearest face 50: d = 1 + distance = 11.
      {"beyond 1 + distance near the box: d is 1 + distance", {"apart"}, fadeDistance(2), Point3(50, 5, 0),
       fade(11, 20, kFar, kNear)},
      {"beyond 1 + distance: the far value", {"apart"}, base, Point3(50, 5, 0), kFar},
      {"on a face: the inside value alone", {"square"}, base, Point3(0.25f, 0.5f, 0), kInside},
      {"on a face without inside separate: the near value", {"square"},
       [&](IParamBlock2* pb) { base(pb), pb->SetValue(dist_tex_inside_separate_on, 0, 0); }, Point3(0.25f, 0.5f, 0), kNear},
      {"behind a plane is inside", {"square"}, base, Point3(0.2f, 0.1f, -2), fade(2, 10, kFar, kInside)},
      {"in front of a plane is outside (near, separate off)", {"square"}, base, Point3(0.2f, 0.1f, 2),
       fade(2, 10, kFar, kNear)},
      {"outside separate on: the outside value", {"square"},
       [&](IParamBlock2* pb) { base(pb), pb->SetValue(dist_tex_outside_separate_on, 0, 1); }, Point3(0.2f, 0.1f, 2),
       fade(2, 10, kFar, kOutside)},
      {"defaults: inside a closed object fades from the inside colour", {"ball"}, base, Point3(0, 0, 0.5f),
       fade(dIn, 10, kFar, kInside)},
      {"defaults: outside a closed object fades from the near colour", {"ball"}, base, Point3(0, 3, 0),
       fade(dOut, 10, kFar, kNear)},
      {"inside solid with separate: the inside value at any depth", {"ball"},
       [&](IParamBlock2* pb) { base(pb), pb->SetValue(dist_inside_solid, 0, 1); }, Point3(0, 0.1f, 0), kInside},
      {"inside solid without separate: no fill", {"ball"},
       [&](IParamBlock2* pb) {
         // Without the separate switch inside solid does not fill the ball: the point still fades,
         // and from the near colour.
         base(pb), pb->SetValue(dist_inside_solid, 0, 1), pb->SetValue(dist_tex_inside_separate_on, 0, 0);
       },
       Point3(0, 0, 0.5f), fade(dIn, 10, kFar, kNear)},
      // Radius 1e17: a point 49 from the sphere gets its true distance, not 11.
      {"inside solid without separate: the radius is everything", {"ball"},
       [&](IParamBlock2* pb) {
         // The fade distance of 100 is needed to show the effect: the true distance of about 49
         // gives a mix of about half, while a search that stopped at 1 + distance would report 11.
         fadeDistance(10)(pb), pb->SetValue(dist_inside_solid, 0, 1), pb->SetValue(dist_tex_inside_separate_on, 0, 0);
       },
       Point3(0, 50, 0), fade(dFar, 100, kFar, kNear)},
      {"outside solid with separate: the outside value far away", {"ball"},
       [&](IParamBlock2* pb) {
         // Both switches are needed. The point is 39 from the ball, far beyond the fade distance
         // of 10, and would otherwise have the far colour.
         base(pb), pb->SetValue(dist_outside_solid, 0, 1), pb->SetValue(dist_tex_outside_separate_on, 0, 1);
       },
       Point3(0, 40, 0), kOutside},
      {"a zone multiplier of 0.09 percent ignores the texture", {"ball"},
       [&](IParamBlock2* pb) {
         base(pb), pb->SetValue(dist_texmap_inside, 0, static_cast<ReferenceTarget*>(constantTexture(grey)));
         // Just below a tenth of a percent. Mixing in even that little grey would move the colour
         // by more than the tolerance of this table, so the texture has to be skipped altogether.
         pb->SetValue(dist_texmap_inside_multiplier, 0, 0.09f);
       },
       Point3(0, 0, 0.5f), fade(dIn, 10, kFar, kInside)},
      {"a zone multiplier of 50 percent mixes it in", {"ball"},
       [&](IParamBlock2* pb) {
         base(pb), pb->SetValue(dist_texmap_inside, 0, static_cast<ReferenceTarget*>(constantTexture(grey)));
         // Half of the blue (0, 0, 1) and half of the grey give (0.25, 0.25, 0.75), which then
         // fades as the side colour.
         pb->SetValue(dist_texmap_inside_multiplier, 0, 50.0f);
       },
       Point3(0, 0, 0.5f), fade(dIn, 10, kFar, Color(0.25f, 0.25f, 0.75f))},
      {"a switched-off zone texture is ignored", {"ball"},
       [&](IParamBlock2* pb) {
         base(pb), pb->SetValue(dist_texmap_inside, 0, static_cast<ReferenceTarget*>(constantTexture(grey)));
         // The texture stays assigned at full strength, so only the switch can keep it out.
         pb->SetValue(dist_texmap_inside_on, 0, 0);
       },
       Point3(0, 0, 0.5f), fade(dIn, 10, kFar, kInside)},
      {"a distance multiplier of 0.01 percent ignores the distance texture", {"ball"},
       [&](IParamBlock2* pb) { fadeDistance(2)(pb), pb->SetValue(dist_texmap_distance_multiplier, 0, 0.01f); },
       Point3(0, 3, 0), fade(dOut, 10, kFar, kNear)},
      {"a distance multiplier of 50 percent scales by half the texture", {"ball"},
       [&](IParamBlock2* pb) { fadeDistance(2)(pb), pb->SetValue(dist_texmap_distance_multiplier, 0, 50.0f); },
       Point3(0, 3, 0), fade(dOut, 15, kFar, kNear)},
      {"a far texture: the far value mixes it in", {},
       [&](IParamBlock2* pb) { base(pb), pb->SetValue(dist_texmap_far, 0, static_cast<ReferenceTarget*>(constantTexture(grey))); },
       Point3(0, 0, 0), grey},
      {"degenerate faces are never the nearest", {"withDegenerate"}, base, Point3(0.2f, 0.2f, 1),
       fade(2, 10, kFar, kInside)},
      {"a distance of 0: the far value", {"ball"}, [&](IParamBlock2* pb) { base(pb), pb->SetValue(dist_distance, 0, 0.0f); },
       Point3(0, 0, 0.5f), kFar},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new map for each case, so no parameter carries over from the one before.
    Map m;
    ASSERT_NE(m.map, nullptr);
    std::vector<INode*> nodes;
    // Looks the nodes up by the names given in RuleScene; a name missing there would become an
    // empty entry.
    for (const char* n : c.nodes) nodes.push_back(s.scene.find(n));
    m.list(nodes);
    c.set(m.pb());
    m.update();
    EXPECT_COLOR_NEAR(colorAt(m.map, c.p), c.expected, 2e-6f);
  }
}

// The rule table shows that the degenerate faces are not found; this shows that they do not even
// enter the store.
TEST(DistanceTexRules, DegenerateFacesAreNotStored) {
  RuleScene s;
  Map m;
  m.list({s.withDegenerate, s.square});
  m.update();
  EXPECT_EQ(m.map->faces.faceCount(), 3);  // the real triangle and the square's two
}

// --- the list, updates, clones, files ---

TEST(DistanceTexList, ADeletedNodeLeavesAnEmptyEntry) {
  RuleScene s;
  Map m;
  m.list({s.square, s.ball});
  m.update();
  // The two triangles of the square and those of the sphere file, none of which may be dropped.
  EXPECT_EQ(m.map->faces.faceCount(), 2 + int(objTriangles(sphereObj).size()));
  ASSERT_EQ(s.scene.DeleteNode(s.ball, FALSE), 1);
  // Deleting the node empties its entry but does not shorten the table, so the indices of the
  // other entries stay as they were.
  EXPECT_EQ(m.pb()->Count(dist_objects), 2);
  EXPECT_EQ(m.pb()->GetINode(dist_objects, 0, 1), nullptr);
  // The value equals the default. It is the act of setting it that counts as a change.
  m.pb()->SetValue(dist_distance, 0, 10.0f);  // a change: the next update regathers
  m.update();
  EXPECT_EQ(m.map->faces.faceCount(), 2);
  // The point is 0.5 in front of the square, so a twentieth of the white far colour remains over
  // the default black near colour: 0.05 in each channel.
  EXPECT_COLOR_NEAR(colorAt(m.map, Point3(0.2f, 0.1f, 0.5f)), fade(0.5, 10, kFar, Color(0, 0, 0)), 2e-6f);
}

TEST(DistanceTexList, ObjectsThatAreNeitherMeshesNorParticlesAddNothing) {
  RuleScene s;
  HostSceneNode* empty = s.scene.newNode("empty");
  HostSceneNode* system = s.scene.newNode("system");
  // A particle system that is in the scene but not listed below, so it must not raise the particle
  // flag.
  system->object = new TestPFSystem;
  HostSceneNode* other = s.scene.newNode("other");
  other->object = new TestPFGroupNode;  // converts to no mesh and is no particle system
  Map m;
  // One node without an object, one empty entry, one object that cannot become a mesh and finally
  // the square, whose two faces show that gathering goes on past the others.
  m.list({empty, nullptr, other, s.square});
  m.update();
  EXPECT_EQ(m.map->faces.faceCount(), 2);
  EXPECT_EQ(m.map->particleFlag, 0);
}

TEST(DistanceTexList, AnUnchangedMapDoesNotRegather) {
  RuleScene s;
  Map m;
  m.list({s.ball});
  m.update();
  // The evaluation is what builds the tree; without it the count would stay at 0.
  colorAt(m.map, Point3(0, 0, 0));
  m.update();
  colorAt(m.map, Point3(0, 0, 0));
  EXPECT_EQ(m.map->treeBuilds.load(), 1);
  // The far colour has no bearing on the faces, yet a change to any parameter makes the next
  // update gather again and the next evaluation build again.
  m.pb()->SetValue(dist_far_color, 0, Color(0.5f, 0.5f, 0.5f));
  m.update();
  colorAt(m.map, Point3(0, 0, 0));
  EXPECT_EQ(m.map->treeBuilds.load(), 2);
}

TEST(DistanceTexList, AClonesParametersAndGathersItsOwnFaces) {
  RuleScene s;
  Map m;
  m.list({s.ball});
  m.pb()->SetValue(dist_distance, 0, 3.0f);
  m.update();
  // Carries the record of what has been copied during one clone operation.
  RemapDir remap;
  auto* copy = static_cast<TeskDistanceTex*>(m.map->Clone(remap));
  ASSERT_NE(copy, nullptr);
  // The gathered faces are not copied with the parameters, so the clone is empty until its own
  // first update.
  EXPECT_EQ(copy->faces.faceCount(), 0);
  EXPECT_EQ(copy->pblock->GetFloat(dist_distance), 3.0f);
  // The clone lists the same node, not a copy of it.
  EXPECT_EQ(copy->pblock->GetINode(dist_objects, 0, 0), s.ball);
  Interval valid = FOREVER;
  copy->Update(0, valid);
  EXPECT_EQ(copy->faces.faceCount(), m.map->faces.faceCount());
  // No Map holds the clone, so the test has to end it itself.
  copy->DeleteMe();
}

TEST(DistanceTexList, SavedMapsLoadBack) {
  TempFolder dir;
  int status = 0;
  const std::string file = dir.file("map.thost");
  // Covers a number, a nested texture map and a parameter whose name contains a space and
  // therefore needs the quotes.
  const std::string saved =
      hostprobeRun("TeskDistanceTex -set distance=3 -set texmap_near=TeskDistanceTex -set \"inside solid=true\" -save " +
                       file + " -dump",
                   status);
  ASSERT_EQ(status, 0) << saved;
  // A second process, so the values can only have come from the file.
  const std::string loaded = hostprobeRun("-load " + file + " -dump", status);
  ASSERT_EQ(status, 0) << loaded;
  EXPECT_EQ(loaded, saved);
  // Equal dumps alone would also pass if both showed defaults; this checks a value that was
  // changed.
  EXPECT_NE(loaded.find("17 \"inside solid\" bool = true"), std::string::npos) << loaded;
}

// --- particles ---

// A particle system with two groups (one without container), and a group
// of another system.
struct ParticleScene {
  HostScene scene;
  HostSceneNode* system;
  // Points into the object of the node "first", which lets a test move particles after the scene
  // is set up.
  TestPFGroup* first;
  ParticleScene() {
    system = scene.newNode("system");
    system->object = new TestPFSystem;
    HostSceneNode* otherSystem = scene.newNode("otherSystem");
    otherSystem->object = new TestPFSystem;
    // Creates a node for one particle group and returns the group inside its object. The system it
    // names decides which listed node it belongs to.
    auto group = [&](const char* name, INode* of, std::vector<Point3> positions, bool container = true) {
      HostSceneNode* n = scene.newNode(name);
      auto* o = new TestPFGroupNode;
      o->group.system = of;
      o->group.channels.positions = std::move(positions);
      o->group.hasContainer = container;
      n->object = o;
      return &o->group;
    };
    first = group("first", system, {Point3(0, 0, 0), Point3(5, 0, 0), Point3(0, 5, 0)});
    group("second", system, {Point3(0, 0, 5), Point3(5, 5, 5)});
    // It has a position but no container, so its particle must not be counted.
    group("empty", system, {Point3(9, 9, 9)}, false);
    // Belongs to the other system, which the tests do not list, so it must not be counted either.
    group("foreign", otherSystem, {Point3(-5, 0, 0)});
  }
};

// The next test opens the particle module and does not close it, so when both run in one process
// this one has to come first, as it does in the order of definition.
TEST(DistanceTexParticles, WithoutTheParticleModuleNothingIsAddedButEveryUpdateRegathers) {
  ParticleScene s;
  Map m;
  m.list({s.system});
  m.update();
  EXPECT_EQ(m.map->particleFlag, 1);
  EXPECT_EQ(m.map->faces.faceCount(), 0);
  // The point lies right beside a particle, so the plain far colour shows that no tetrahedron was
  // made there.
  EXPECT_COLOR_NEAR(colorAt(m.map, Point3(0.0005f, 0.0005f, 0.0005f)), Color(1, 1, 1), 0.0f);
  m.update();
  colorAt(m.map, Point3(0, 0, 0));
  // Nothing was changed between the two updates, unlike the mesh case above, where the count stays
  // at 1: listed particles may have moved without the map being told.
  EXPECT_EQ(m.map->treeBuilds.load(), 2);
}

TEST(DistanceTexParticles, WithTheParticleModuleEachParticleIsATetrahedron) {
  // Loading the module into the process is all the setup there is; the plugin finds it from there.
  void* module = dlopen(TESK_PARTICLE_FLOW_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  ParticleScene s;
  Map m;
  m.list({s.system});
  m.update();
  EXPECT_EQ(m.map->particleFlag, 1);
  // Four faces for each particle: three in the first group and two in the second make 20.
  EXPECT_EQ(m.map->faces.faceCount(), 4 * 5);  // the two groups with containers
  // Inside a tetrahedron, and 1 from one (its faces point outwards).
  EXPECT_COLOR_NEAR(colorAt(m.map, Point3(5.0001f, 0.0001f, 0.0001f)), Color(0, 0, 0), 1e-3f);
  const Color beside = colorAt(m.map, Point3(5, -1, 0));
  // The point is 1 from the particle at (5, 0, 0). With the default fade distance of 10 and the
  // near colour black, a tenth of the white far colour is left.
  EXPECT_NEAR(beside.r, 0.1f, 1e-6f);
  // The particles move: every update regathers, and the next evaluation builds again.
  s.first->channels.positions[1] = Point3(5, 3, 0);
  // The first build came from the evaluations above, so after round k there have been k + 1.
  for (int k = 1; k <= 3; k++) {
    m.update();
    colorAt(m.map, Point3(0, 0, 0));
    EXPECT_EQ(m.map->treeBuilds.load(), k + 1);
  }
  // The moved particle's corner is 4 away now.
  EXPECT_NEAR(colorAt(m.map, Point3(5, -1, 0)).r, 0.4f, 1e-6f);
  // Gathering again replaces the old tetrahedra and does not add to them.
  EXPECT_EQ(m.map->faces.faceCount(), 4 * 5);
}

// --- threads ---

TEST(DistanceTexThreads, EightThreadsBuildTheTreeOnce) {
  RuleScene s;
  Map m;
  m.list({s.ball, s.square});
  m.update();
  // The reference colour, computed on one thread; it also causes the first build.
  const Color want = colorAt(m.map, Point3(0, 3, 0));
  // Again the same value, set only to force a new gathering, so the colour must not change.
  m.pb()->SetValue(dist_distance, 0, 10.0f);
  m.update();
  // The update has gathered the faces but not built the tree, so the threads below meet a map
  // whose build is still due.
  ASSERT_EQ(m.map->treeBuilds.load(), 1);
  std::vector<std::thread> threads;
  // One slot per thread, allocated beforehand, so the threads write without sharing an element.
  std::vector<Color> seen(8);
  for (int i = 0; i < 8; i++)
    threads.emplace_back([&, i] { seen[size_t(i)] = colorAt(m.map, Point3(0, 3, 0)); });
  for (std::thread& t : threads) t.join();
  // One build more than before: one thread did the work and the other seven used its tree.
  EXPECT_EQ(m.map->treeBuilds.load(), 2);
  // No tolerance, because a thread that read a half-built tree could be off by only a little.
  for (const Color& c : seen) EXPECT_COLOR_NEAR(c, want, 0.0f);
}

}  // namespace

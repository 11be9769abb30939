// The fur's viewport preview in process: which faces get a hair, each
// hair the very hair the render grows on that face (hair 0, point for
// point), the box, the cache per time with automatic update and "Manual
// update", the switch and an empty source. (Through hostprobe -draw:
// TeskFurViewportTest.cpp.)
#include "host/hair/fur/tests/FurTestMeshes.h"
#include "host/hair/fur/tests/TeskFurFixture.h"
#include "platform/host/HostCreateProbe.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/HostMtlEditor.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/ShadeContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace TUtils;

namespace {

// A strip of n triangles along x (face i over x = i .. i + 1), each with
// its own corners; texture channel 1 holds u = i + 0.5 over face i.
SourceMesh stripOf(int n) {
  SourceMesh s;
  for (int i = 0; i < n; i++) {
    const float x = float(i);
    s.verts.insert(s.verts.end(), {Point3(x, 0, 0), Point3(x + 1, 0, 0), Point3(x, 1, 0)});
    s.uvs.insert(s.uvs.end(), 3, Point3(x + 0.5f, 0.5f, 0));
    s.faces.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  return s;
}

constexpr int cullNone = -1, cullEvery = -2;

// A density map that culls the hairs of one face (or of all), read by the
// face's u; it counts how often it is brought up to date.
class CullingMap : public Texmap {
public:
  explicit CullingMap(int face) : face(face) {}
  ::AColor EvalColor(ShadeContext& sc) override {
    const bool culled = face == cullEvery || int(std::floor(sc.UVW(1).x)) == face;
    const float d = culled ? 0.0f : 1.0f;
    return ::AColor(d, d, d, 1);
  }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
  void Update(TimeValue, Interval&) override { updates++; }
  int face;
  int updates = 0;
};

using Hair = std::vector<Point3>;

// A fur on a strip of faces whose node moves and turns between 0 and 160.
struct PreviewScene {
  HostScene scene;
  Fur fur;
  HostSceneNode* source = nullptr;
  HostSceneNode* furNode = nullptr;
  int faces;

  explicit PreviewScene(int n) : faces(n) {
    addProbeViewports(scene);
    source = scene.newNode("source");
    source->setObject(triObjectOf(stripOf(n)));
    source->keys = {{0, TransMatrix(Point3(1, 2, 3))}, {160, RotateZMatrix(0.5f) * TransMatrix(Point3(1, 2, 13))}};
    furNode = scene.newNode("fur");
    fur.params()->SetValue(fp_sourceNode, 0, static_cast<INode*>(source));
    fur.params()->SetValue(fp_numKnots, 0, 6);
    fur.params()->SetValue(fp_length, 0, 2.0f);
  }
  ViewExp* view() { return scene.GetActiveViewport(); }
  const FurPreview& preview() const { return fur.fur->preview; }
  void show(TimeValue t) { fur.fur->Display(t, furNode, view(), 0); }
  std::vector<Hair> previewHairs() const {
    std::vector<Hair> out;
    for (int h = 0; h < preview().hairCount; h++) out.push_back(preview().hairs[size_t(h)].points);
    return out;
  }

  // Hair 0 of each face as the render grows it at t (empty: culled).
  std::vector<Hair> renderHairs(TimeValue t) { return renderedHairZero(*fur.fur, furNode, t, faces); }
};

void expectSameHair(const Hair& preview, const Hair& render) {
  ASSERT_EQ(preview.size(), render.size());
  for (size_t i = 0; i < preview.size(); i++) {
    SCOPED_TRACE(testing::Message() << "point " << i);
    EXPECT_EQ(preview[i].x, render[i].x);
    EXPECT_EQ(preview[i].y, render[i].y);
    EXPECT_EQ(preview[i].z, render[i].z);
  }
}

void expectHairsOfFaces(const std::vector<Hair>& preview, const std::vector<Hair>& render,
                        const std::vector<int>& faces) {
  ASSERT_EQ(preview.size(), faces.size());
  for (size_t k = 0; k < faces.size(); k++) {
    SCOPED_TRACE(testing::Message() << "preview hair " << k << ", face " << faces[k]);
    ASSERT_FALSE(render[size_t(faces[k])].empty());
    expectSameHair(preview[k], render[size_t(faces[k])]);
  }
}

}  // namespace

TEST(FurPreview, GrowsTheRendersHairZeroOnEvenlySpreadFaces) {
  struct Case {
    const char* label;
    int faces, maxHairs, culled;
    std::vector<int> expected;
  } cases[] = {
      {"10 faces, at most 4: faces 2, 4, 7 and 9", 10, 4, cullNone, {2, 4, 7, 9}},
      {"at most 1: the last face", 10, 1, cullNone, {9}},
      {"more hairs than faces: one a face", 3, 50, cullNone, {0, 1, 2}},
      {"face 4 culled by the density map: its record goes to face 7", 10, 4, 4, {2, 7, 9}},
      {"every hair culled: none, and an empty box", 10, 4, cullEvery, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PreviewScene s(c.faces);
    ASSERT_TRUE(s.fur.fur);
    s.fur.display()->SetValue(fp_viewport_maxHairs, 0, c.maxHairs);
    if (c.culled != cullNone) s.fur.maps()->SetValue(fp_map_density, 0, new CullingMap(c.culled));
    s.show(80);
    const std::vector<Hair> render = s.renderHairs(80);
    if (c.culled != cullNone && c.culled != cullEvery) EXPECT_TRUE(render[size_t(c.culled)].empty());
    expectHairsOfFaces(s.previewHairs(), render, c.expected);
    EXPECT_EQ(s.preview().cachedTime, 80);
    // The box is that of every point of the hairs in use.
    Box3 box;
    for (const Hair& h : s.previewHairs())
      for (const Point3& p : h) box += p;
    EXPECT_EQ(s.preview().box.IsEmpty(), c.expected.empty());
    if (!c.expected.empty()) {
      EXPECT_EQ(s.preview().box.pmin, box.pmin);
      EXPECT_EQ(s.preview().box.pmax, box.pmax);
    }
  }
}

// The cache holds per time: rebuilt when the time changes with automatic
// update on, held with it off until "Manual update", reset by a change of
// any block; switched off the hairs go and the box stays; an empty source
// leaves the cache to the next display; a source without a mesh has none.
TEST(FurPreview, CacheFollowsTheTimeAutomaticUpdateAndManualUpdate) {
  PreviewScene s(4);
  ASSERT_TRUE(s.fur.fur);
  auto* map = new CullingMap(cullNone);
  s.fur.maps()->SetValue(fp_map_density, 0, map);
  const std::vector<int> all = {0, 1, 2, 3};
  const std::vector<Hair> at0 = s.renderHairs(0), at160 = s.renderHairs(160);
  ASSERT_NE(at0[0][0].z, at160[0][0].z);
  {
    SCOPED_TRACE("built once per time, the map brought up to date once");
    const int updates = map->updates;
    s.show(0);
    s.show(0);
    EXPECT_EQ(map->updates, updates + 1);
    expectHairsOfFaces(s.previewHairs(), at0, all);
    s.show(160);
    EXPECT_EQ(map->updates, updates + 2);
    expectHairsOfFaces(s.previewHairs(), at160, all);
  }
  HostMtlEditor panel;
  s.fur.fur->BeginEditParams(&panel, BEGIN_EDIT_CREATE, nullptr);
  ASSERT_EQ(panel.rollouts().size(), 3u);
  HWND rollout = panel.rollouts()[2].window;
  auto manualUpdate = [&](TimeValue t) {
    panel.setTime(t);
    const LPARAM button = reinterpret_cast<LPARAM>(GetDlgItem(rollout, 1060));
    SendMessageA(rollout, WM_COMMAND, MAKEWPARAM(1060, BN_CLICKED), button);
  };
  {
    SCOPED_TRACE("automatic update off: scrubbing holds the last build until Manual update");
    s.fur.display()->SetValue(fp_viewport_autoUpdate, 0, 0);
    EXPECT_EQ(s.preview().cachedTime, TIME_NegInfinity);
    s.show(0);
    expectHairsOfFaces(s.previewHairs(), at160, all);
    manualUpdate(0);
    EXPECT_EQ(s.preview().cachedTime, 0);
    expectHairsOfFaces(s.previewHairs(), at0, all);
    s.show(160);
    expectHairsOfFaces(s.previewHairs(), at0, all);
    manualUpdate(160);
    expectHairsOfFaces(s.previewHairs(), at160, all);
  }
  s.fur.fur->EndEditParams(&panel, END_EDIT_REMOVEUI, nullptr);
  s.fur.display()->SetValue(fp_viewport_autoUpdate, 0, 1);
  struct Change {
    const char* label;
    std::function<void()> change;
    std::vector<int> faces;
  } changes[] = {
      {"a parameter", [&] { s.fur.params()->SetValue(fp_length, 0, 3.0f); }, all},
      {"a map switch", [&] { s.fur.maps()->SetValue(fp_map_density_on, 0, 0); }, all},
      {"a display setting: at most 2 of 4, faces 1 and 3",
       [&] { s.fur.display()->SetValue(fp_viewport_maxHairs, 0, 2); }, {1, 3}},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.label);
    s.show(160);
    c.change();
    EXPECT_EQ(s.preview().cachedTime, TIME_NegInfinity);
    s.show(160);
    EXPECT_EQ(s.preview().cachedTime, 160);
    expectHairsOfFaces(s.previewHairs(), s.renderHairs(160), c.faces);
  }
  {
    SCOPED_TRACE("switched off: no hairs, the icon alone, the box kept");
    const Box3 kept = s.preview().box;
    s.fur.display()->SetValue(fp_viewport_preview, 0, 0);
    GraphicsWindow* gw = s.view()->getGW();
    gw->clearRecords();
    s.show(160);
    EXPECT_EQ(s.preview().hairCount, 0);
    EXPECT_TRUE(s.preview().hairs.empty());
    int lines = 0;
    for (const GWRecord& r : gw->records()) lines += r.kind == GWRecord::Line;
    EXPECT_EQ(lines, 11);
    EXPECT_EQ(s.preview().box.pmin, kept.pmin);
    EXPECT_EQ(s.preview().box.pmax, kept.pmax);
  }
  {
    SCOPED_TRACE("an empty source: no hairs, and the next display tries again");
    s.fur.display()->SetValue(fp_viewport_preview, 0, 1);
    s.fur.params()->SetValue(fp_sourceNode, 0, static_cast<INode*>(nullptr));
    s.show(160);
    EXPECT_EQ(s.preview().hairCount, 0);
    EXPECT_EQ(s.preview().cachedTime, TIME_NegInfinity);
  }
  {
    SCOPED_TRACE("a source without a mesh: no hairs, an empty box");
    s.fur.params()->SetValue(fp_sourceNode, 0, static_cast<INode*>(s.scene.newNode("empty")));
    s.show(160);
    EXPECT_EQ(s.preview().hairCount, 0);
    EXPECT_TRUE(s.preview().box.IsEmpty());
    EXPECT_EQ(s.preview().cachedTime, 160);
  }
}

// The preview's hairs are part of what HitTest picks and of the world box.
TEST(FurPreview, HitTestAndWorldBoxTakeTheHairs) {
  PreviewScene s(4);
  ASSERT_TRUE(s.fur.fur);
  // The icon far to the side, out of the hairs' way on the screen.
  s.furNode->keys = {{0, TransMatrix(Point3(-2000, 0, 0))}};
  s.show(0);
  ASSERT_EQ(s.preview().hairCount, 4);
  Box3 world;
  s.fur.fur->GetWorldBoundBox(0, s.furNode, s.view(), world);
  for (const Hair& h : s.previewHairs())
    for (const Point3& p : h) EXPECT_TRUE(world.Contains(p));
  const Hair tip = s.previewHairs()[2];
  const Point3 at = s.view()->getGW()->worldToScreen((tip[tip.size() - 1] + tip[tip.size() - 2]) * 0.5f);
  IPoint2 onHair(int(std::lround(at.x)), int(std::lround(at.y)));
  EXPECT_EQ(s.fur.fur->HitTest(0, s.furNode, HITTYPE_POINT, 0, 0, &onHair, s.view()), 1);
  s.fur.display()->SetValue(fp_viewport_preview, 0, 0);
  s.show(0);
  EXPECT_EQ(s.fur.fur->HitTest(0, s.furNode, HITTYPE_POINT, 0, 0, &onHair, s.view()), 0);
}

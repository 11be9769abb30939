// The physical camera in the host's viewports, in process over the host
// scene and through hostprobe: its camera queries and world state, its
// drawing, hit tests and boxes in a recording graphics window, the lens
// surfaces against the hyperfocal distance, creation by a scripted mouse,
// and the switch between targeted and free.
#include "cameras/physical/host/TeskCamera.h"
#include "cameras/physical/host/tests/TeskCameraFixture.h"
#include "host/framework/OwnerNode.h"
#include "host/framework/tests/HostLibraryTest.h"
#include "platform/host/HostCreateMode.h"
#include "platform/host/HostCreateProbe.h"
#include "platform/host/sdk/CommandMode.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/ViewExp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <tuple>

namespace {

// A host scene with the probe's viewports and one camera node at `position` (identity orientation).
struct CameraScene {
  HostScene scene{&cameraLibrary().registry()};
  TeskCamera* cam = nullptr;
  HostSceneNode* node = nullptr;
  // The targeted value is written while the camera has no node yet. The scenes in this file all
  // start free, and the switch is tried later, with the node in place.
  explicit CameraScene(bool targeted = false, Point3 position = {0, 0, 0}) {
    addProbeViewports(scene);
    cam = static_cast<TeskCamera*>(scene.CreateInstance(CAMERA_CLASS_ID, Class_ID(0x405e3fee, 0x4f6513be)));
    cam->pblock->SetValue(pc_targeted, 0, targeted ? 1 : 0);
    node = static_cast<HostSceneNode*>(scene.CreateObjectNode(cam));
    node->SetNodeTM(0, TransMatrix(position));
  }
  IParamBlock2* pb() { return cam->pblock; }
  ViewExp* view() { return scene.GetActiveViewport(); }
  // Draws into an emptied recording window and returns the window's own list, not a copy. The next
  // call clears that list, so pointers from linesIn or iconLines must be used, or their points
  // copied, before drawing again.
  const std::vector<GWRecord>& draw() {
    view()->getGW()->clearRecords();
    cam->Display(0, node, view(), 0);
    return view()->getGW()->records();
  }
};

void expectNear(const Point3& a, const Point3& b, float tolerance, const char* what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// The segments drawn in a colour.
std::vector<const GWRecord*> linesIn(const std::vector<GWRecord>& records, const Point3& colour) {
  // The result points into `records` and lasts only as long as that list stays unchanged. The
  // colour test is exact, so callers pass the same GetUIColor value that the drawing uses.
  std::vector<const GWRecord*> out;
  for (const GWRecord& r : records)
    if (r.kind == GWRecord::Line && r.color == colour) out.push_back(&r);
  return out;
}

// The icon's segments: those drawn before the first change of the render limits.
std::vector<const GWRecord*> iconLines(const std::vector<GWRecord>& records) {
  std::vector<const GWRecord*> out;
  for (const GWRecord& r : records) {
    if (r.kind == GWRecord::Limits) break;
    if (r.kind == GWRecord::Line) out.push_back(&r);
  }
  return out;
}

}  // namespace

TEST(TeskCameraViewport, CameraQueriesAndWorldState) {
  CameraScene s;
  Interval valid = FOREVER;
  const float lensFov = s.cam->GetFOV(0, valid);
  CameraState cs;
  ASSERT_EQ(s.cam->EvalCameraState(0, valid, &cs), REF_SUCCEED);
  EXPECT_NEAR(cs.fov, lensFov, 1e-6f) << "no offsets: the lens's field of view";
  Matrix3 tm = s.cam->Eval(0).tm;
  expectNear(tm.GetRow(2), {0, 0, 1}, 1e-7f, "no offsets: no shear");

  s.pb()->SetValue(pc_lens_shift, 0, 0.5f);
  // Row 1 becomes (0, 1, -0.5) scaled to unit length: the length is sqrt(1.25) = 1.118034, which
  // gives 0.894427 and -0.447214.
  expectNear(s.cam->Eval(0).tm.GetRow(1), {0, 0.894427f, -0.447214f}, 1e-6f, "lens shift 0.5");
  // While the flag is set, Eval must return the row untouched, checked with tolerance 0. Clearing
  // it must bring the shear back without any parameter being written again.
  s.cam->rendering = 1;
  expectNear(s.cam->Eval(0).tm.GetRow(1), {0, 1, 0}, 0, "while rendering: the identity");
  s.cam->rendering = 0;
  expectNear(s.cam->Eval(0).tm.GetRow(1), {0, 0.894427f, -0.447214f}, 1e-6f, "after rendering");

  // The field of view of the state encloses the frame moved by the offsets.
  struct Offsets {
    float h, v;
  } cases[] = {{0.1f, 0.05f}, {-0.3f, 0}, {0, 0.4f}};
  // The lens shift of 0.5 stays set during these cases. It does not disturb the check on row 2,
  // which a shift alone leaves at (0, 0, 1), as the probe's output below shows.
  for (const Offsets& o : cases) {
    SCOPED_TRACE(testing::Message() << "offsets " << o.h << ", " << o.v);
    s.pb()->SetValue(pc_horizontal_offset, 0, o.h);
    s.pb()->SetValue(pc_vertical_offset, 0, o.v);
    // T is the tangent of half the lens's angle and c the offset's length in frame widths. For h =
    // -0.3 and v = 0, c is 0.3 and the moved frame reaches from -0.4T to 1.6T. Below, a is the
    // angle to its centre and w the tangent of the whole angle between its edges.
    const double T = std::tan(s.cam->GetFOV(0, valid) / 2.0), c = std::hypot(o.h, o.v);
    const double a = std::atan(2 * T * c), w = std::tan(std::atan((1 + 2 * c) * T) - std::atan((2 * c - 1) * T));
    const double A = w / std::pow(std::cos(a), 2), B = 2 / std::cos(a);
    const double D = std::sqrt(B * B + 4 * A * w * (1 + std::pow(std::tan(a), 2)));
    // u is the tangent of half the enclosing angle, a root of A*u*u + B*u = w*(1 + tan(a)^2). With
    // no offset, a is 0 and the root is T itself, the lens's own angle.
    double u = (D - B) / (2 * A);
    // When the angle between the edges passes 90 degrees, its tangent w turns negative and A with
    // it. The first root is then negative, and the other one is the positive tangent wanted.
    if (u < 0) u = -(B + D) / (2 * A);
    ASSERT_EQ(s.cam->EvalCameraState(0, valid, &cs), REF_SUCCEED);
    EXPECT_NEAR(cs.fov, 2 * std::atan(u), 1e-5);
    tm = s.cam->Eval(0).tm;
    EXPECT_NEAR(tm.GetRow(2).x, 2 * o.h * T, 1e-5) << "the horizontal offset shears x";
  }

  // A target distance within a millionth writes nothing but is cached.
  s.pb()->SetValue(pc_target_distance, 0, 100.0f);
  // The step is 5e-7 of the distance, under the millionth, yet several float steps wide, so the
  // two checks can still tell 100 from 100.00005.
  s.cam->SetTDist(0, 100.00005f);
  EXPECT_EQ(s.pb()->GetFloat(pc_target_distance, 0), 100.0f);
  EXPECT_EQ(s.cam->cachedTargetDistance, 100.00005f);
  s.cam->SetTDist(0, 120.0f);
  EXPECT_EQ(s.pb()->GetFloat(pc_target_distance, 0), 120.0f);
  EXPECT_EQ(s.cam->Type(), FREE_CAMERA);
  EXPECT_EQ(hostkit::findOwnerNode(s.cam->pblock), s.node) << "the block's owner's node";

  int status = 0;
  const std::string out = hostprobe("TeskPhysicalCamera -set lens_shift=0.5 -camera", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("world state transform (1,0,0) (0,0.894427,-0.447214) (0,0,1) (0,0,0)"), std::string::npos)
      << out;
}

TEST(TeskCameraViewport, DrawsTheIconAndKeepsItsScreenSize) {
  CameraScene s(false, {0, 0, 20});
  const auto& records = s.draw();
  const auto icon = iconLines(records);
  ASSERT_EQ(icon.size(), 48u) << "24 triangles, edges 0 and 1 each";
  // The drawn corners, back in the icon's frame: 16 distinct vertices, never a face's diagonal.
  const auto shown = std::find_if(records.begin(), records.end(), [](const GWRecord& r) { return r.kind == GWRecord::Transform; });
  ASSERT_NE(shown, records.end());
  const Matrix3 back = Inverse(shown->transform);
  std::set<std::tuple<int, int, int>> corners;
  for (const GWRecord* r : icon)
    for (const Point3& p : r->world) {
      const Point3 q = p * back;
      // Rounding to hundredths makes equal corners compare equal in spite of float error: -6.4
      // becomes -640. The 48 edges have 96 ends, which fall together to 16 entries.
      corners.insert({int(std::lround(q.x * 100)), int(std::lround(q.y * 100)), int(std::lround(q.z * 100))});
    }
  EXPECT_EQ(corners.size(), 16u);
  EXPECT_TRUE(corners.count({-640, 640, 500})) << "the body's corner turned half a turn about x";
  EXPECT_TRUE(corners.count({512, -512, -1140})) << "the lens points along -z";

  // Zooming (a narrower view, then the eye moved away) keeps the icon's size on the screen.
  auto screenWidth = [&] {
    // Each call draws again and so empties the list that `records` and `icon` refer to. Neither
    // may be read after the first call.
    float lo = 1e9f, hi = -1e9f;
    for (const GWRecord* r : iconLines(s.draw()))
      for (const Point3& p : r->screen) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
    return hi - lo;
  };
  const float wide = screenWidth();
  // Both new eyes lie in the same direction from the origin, at 250 and then 750 units, so the
  // icon is seen from the same side and only its scaling is tested.
  s.view()->setEye({0, -200, 150}, {0, 0, 0}, 0.3f);
  EXPECT_NEAR(screenWidth(), wide, wide * 0.02f);
  s.view()->setEye({0, -600, 450}, {0, 0, 0}, 0.785398f);
  EXPECT_NEAR(screenWidth(), wide, wide * 0.02f);
}

TEST(TeskCameraViewport, ConeDisplayHitTestsAndBoxes) {
  CameraScene s(false, {0, 0, 20});
  const Point3 cone = GetUIColor(COLOR_CAMERA_CONE);
  Box3 plain;
  s.pb()->SetValue(pc_show_camera_cone, 0, 2);
  // Value 2 draws no surfaces even for a selected camera, so this box is the base the cases are
  // compared with.
  s.cam->GetWorldBoundBox(0, s.node, s.view(), plain);
  struct Case {
    int show;
    bool selected;
    bool surfaces;
  } cases[] = {{2, true, false}, {1, false, true}, {3, true, true}, {3, false, false}, {0, true, true}, {0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "show_camera_cone " << c.show << (c.selected ? " selected" : ""));
    s.pb()->SetValue(pc_show_camera_cone, 0, c.show);
    s.node->selected = c.selected;
    // A 9 x 9 net has 9 rows of 8 segments and as many in its columns, 144 in all.
    EXPECT_EQ(linesIn(s.draw(), cone).size(), c.surfaces ? 2u * 144 : 0u) << "near and far nets of 9 x 9";
    Box3 box;
    s.cam->GetWorldBoundBox(0, s.node, s.view(), box);
    // Value 3 draws the surfaces of a selected camera just as 0 does, but its box stays small, so
    // drawing and box need separate expectations.
    const bool grows = c.show == 1 || (c.show == 0 && c.selected);
    EXPECT_EQ(box.pmax.x > plain.pmax.x + 1, grows) << "the lens box only for 'Always' and a selected 'Selected'";
  }

  // A targeted camera with an unselected target: with bit 0 only the icon can be hit.
  s.node->selected = false;
  HostSceneNode* target = s.scene.newNode("aim");
  target->SetNodeTM(0, TransMatrix({0, 0, -100}));
  s.scene.BindToTarget(s.node, target);
  // 120 is the distance from the camera at z = 20 to the target at z = -100. The point clicked on
  // the line, z = -50, lies between them.
  s.cam->cachedTargetDistance = 120;
  GraphicsWindow* gw = s.view()->getGW();
  gw->setRndLimits(GW_WIREFRAME | GW_ILLUM);
  const Point3 onLine = gw->worldToScreen({0, 0, -50});
  const Point3 onIcon = iconLines(s.draw())[0]->screen[0];
  IPoint2 lineClick(int(std::lround(onLine.x)), int(std::lround(onLine.y)));
  IPoint2 iconClick(int(std::lround(onIcon.x)), int(std::lround(onIcon.y)));
  // The target is unselected, so under HIT_SELONLY a click on the line must miss, while the icon
  // answers below although its node is unselected too.
  EXPECT_EQ(s.cam->HitTest(0, s.node, HITTYPE_POINT, 0, HIT_SELONLY, &lineClick, s.view()), 0);
  EXPECT_EQ(gw->getRndLimits(), GW_WIREFRAME | GW_ILLUM) << "restored";
  EXPECT_EQ(s.cam->HitTest(0, s.node, HITTYPE_POINT, 0, HIT_SELONLY, &iconClick, s.view()), 1);
  // The flag tells the two hits apart: 0 after a hit on the icon, 1 after one on the target line.
  EXPECT_EQ(s.node->GetTargetNodePair(), 0);
  EXPECT_EQ(s.cam->HitTest(0, s.node, HITTYPE_POINT, 0, 0, &lineClick, s.view()), 1) << "the target line";
  EXPECT_EQ(s.node->GetTargetNodePair(), 1);
  EXPECT_EQ(gw->getRndLimits(), GW_WIREFRAME | GW_ILLUM);

  // The zoom-extents box: the camera's position and its target point.
  s.pb()->SetValue(pc_show_camera_cone, 0, 2);
  s.cam->SetExtendedDisplay(EXT_DISP_ZOOM_EXT);
  Box3 extents;
  s.cam->GetWorldBoundBox(0, s.node, s.view(), extents);
  // The aim is 120 units down the camera's -z axis; from z = 20 that is z = -100, the target's
  // place. The corners are taken per axis, so it does not matter which point is the lower.
  const Point3 position = s.node->GetNodeTM(0).GetTrans(), aim = Point3(0, 0, -120) * s.node->GetNodeTM(0);
  expectNear(extents.pmin, {std::min(position.x, aim.x), std::min(position.y, aim.y), std::min(position.z, aim.z)},
             1e-3f, "min");
  expectNear(extents.pmax, {std::max(position.x, aim.x), std::max(position.y, aim.y), std::max(position.z, aim.z)},
             1e-3f, "max");
}

TEST(TeskCameraViewport, LensSurfacesFollowTheHyperfocalDistance) {
  CameraScene s(false, {0, 0, 0});
  s.pb()->SetValue(pc_focal_length, 0, 40.0f);
  s.pb()->SetValue(pc_f_number, 0, 8.0f);
  s.pb()->SetValue(pc_specify_focus, 0, 1);
  s.pb()->SetValue(pc_show_camera_cone, 0, 1);
  // 40 mm at f/8 with a 0.025 mm circle: the hyperfocal distance is 8 metres (one metre a unit).
  const double f = 0.04, H = f * f / (0.000025 * 8);
  for (double focus : {2.0, 5.0, 12.0}) {
    SCOPED_TRACE(testing::Message() << "focus " << focus);
    s.pb()->SetValue(pc_focus_distance, 0, float(focus));
    const auto& records = s.draw();
    const auto nets = linesIn(records, GetUIColor(COLOR_CAMERA_CONE));
    // The focus net shares its colour with the target line, so this list has one segment more than
    // a net, and the net starts at index 1.
    const auto focusNet = linesIn(records, GetUIColor(COLOR_TARGET_LINE));
    ASSERT_EQ(nets.size(), 288u);
    ASSERT_EQ(focusNet.size(), 1u + 144) << "the target line, then the focus net";
    // Row 4 of the 9 x 9 grid, segment 4, starts at the film's centre.
    const size_t centre = 2 * (4 * 8 + 4);
    // At focus 2 the factors are 8/10 and 8/6, which puts the nets 1.6 and 2.667 in front. At 12,
    // beyond H, there is no finite far limit, and the far net is expected at the near distance, 12
    // * 8/20 = 4.8.
    const double nearFactor = H / (focus + H), farFactor = focus < H ? H / (H - focus) : nearFactor;
    EXPECT_NEAR(nets[centre]->world[0].z, -nearFactor * focus, 1e-4 * focus);
    EXPECT_NEAR(nets[144 + centre]->world[0].z, -farFactor * focus, 1e-4 * focus * farFactor);
    EXPECT_NEAR(focusNet[1 + centre]->world[0].z, -focus, 1e-4 * focus);
  }
}

TEST(TeskCameraViewport, SwitchingTargetedMakesAndRemovesTheTarget) {
  CameraScene s(false, {10, 0, 0});
  s.pb()->SetValue(pc_target_distance, 0, 150.0f);
  // Counted before both switches, so the comparison at the end covers making the target as well as
  // removing it.
  const size_t steps = theHold.Steps().size();
  s.pb()->SetValue(pc_targeted, 0, 1);
  INode* target = s.node->GetTarget();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(std::string(target->GetName()), std::string(s.node->GetName()) + ".Target");
  EXPECT_TRUE(target->IsTarget());
  expectNear(target->GetNodeTM(0).GetTrans(), {10, 0, -150}, 1e-4f, "in front at target_distance");

  // The target moves; the drawing updates the cached distance; off keeps the aim at frame 0.
  target->SetNodeTM(0, TransMatrix({60, 50, -80}));
  s.draw();
  // Read before the switch, because turning targeted off deletes the node the camera aims at. The
  // orientation that remains must equal this one.
  const Matrix3 aimed = s.node->GetNodeTM(0);
  // The target at (60, 50, -80) less the camera at (10, 0, 0) gives (50, 50, -80), a length of
  // about 106.77. It later replaces the 150 in the parameter.
  const float distance = Point3(50, 50, -80).Length();
  EXPECT_NEAR(s.cam->cachedTargetDistance, distance, 1e-3f);
  s.pb()->SetValue(pc_targeted, 0, 0);
  EXPECT_EQ(s.node->GetTarget(), nullptr);
  EXPECT_EQ(s.scene.nodes().size(), 1u) << "the target node is deleted";
  for (int r = 0; r < 4; r++) expectNear(s.node->GetNodeTM(0).GetRow(r), aimed.GetRow(r), 1e-5f, "orientation kept");
  EXPECT_NEAR(s.pb()->GetFloat(pc_target_distance, 0), distance, 1e-3f);
  EXPECT_EQ(theHold.Steps().size(), steps) << "the switch records no undo step";
}

TEST(TeskCameraViewport, CreatesCamerasFromScriptedMice) {
  const Point3 c = GetUIColor(COLOR_CAMERA_OBJ);
  const std::string wire = "wire " + std::to_string(int(c.x * 255)) + "," + std::to_string(int(c.y * 255)) + "," +
                           std::to_string(int(c.z * 255));
  // `present` texts must occur in the probe's output and `absent` ones must not. "nodes:\nundo
  // steps:\nmacro" matches only when both lists are empty, as each heading directly follows the
  // last. One pixel of movement, 160 to 161, counts as no drag and cancels the creation.
  struct Case {
    const char* label;
    const char* script;
    int status;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"a drag", "move 100 100\npress 160 120\nmove 170 125\nrelease 200 140\n", 0,
       {"\"TeskPhysicalCamera1\" TeskPhysicalCamera", "target \"TeskPhysicalCamera1.Target\"",
        "\"TeskPhysicalCamera1.Target\" Target", "  \"Create TeskPhysicalCamera\"\n", "selected " + wire, "cursor 6"},
       {}},
      {"a click without a drag", "press 160 120\nrelease 161 120\n", 0, {"nodes:\nundo steps:\nmacro", "Cancel"},
       {"\"TeskPhysicalCamera1\""}},
      {"a free camera by one click", "default targeted=false\npress 160 120\n", 0,
       {"\"TeskPhysicalCamera1\" TeskPhysicalCamera", "  \"Create TeskPhysicalCamera\"\n"}, {".Target"}},
      {"an edge-on construction plane", "view Front\npress 160 120\npress 160 120\nrelease 200 150\n", 0,
       {"nodes:\nundo steps:\nmacro"}, {"\"TeskPhysicalCamera1\""}},
      {"a click that activates a viewport", "view Top\npress 160 120\nrelease 200 150\n", 0,
       {"active viewport Top", "nodes:\nundo steps:\nmacro"}, {"\"TeskPhysicalCamera1\""}},
      {"a line that does not parse", "press 160\n", 1, {"s.txt:1: press takes a screen point x y"}, {"nodes:"}},
  };
  const std::string dir = testing::TempDir() + "physcam-create";
  std::filesystem::create_directories(dir);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // One case expects "s.txt:1:" in its message, so the file name is part of the test.
    const std::string script = dir + "/s.txt";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the probe opens it.
    std::ofstream(script) << k.script;
    int status = 0;
    const std::string out = hostprobe("TeskPhysicalCamera -create -script " + script, status);
    EXPECT_EQ(status, k.status) << out;
    for (const std::string& p : k.present) EXPECT_NE(out.find(p), std::string::npos) << p << "\n" << out;
    for (const std::string& a : k.absent) EXPECT_EQ(out.find(a), std::string::npos) << a << "\n" << out;
  }
}

TEST(TeskCameraViewport, TheHostsOwnCreationPlacesTheCameraByItsCallback) {
  HostScene scene{&cameraLibrary().registry()};
  addProbeViewports(scene);
  const HostClass* c = cameraLibrary().registry().find("TeskPhysicalCamera");
  ASSERT_NE(c, nullptr);
  HostCreateMode mode(scene, c->desc);
  // The mode is a local object, so RemoveMode has to take it off again before it goes out of
  // scope, or the scene would keep a pointer to a dead mode.
  scene.PushCommandMode(&mode);
  ViewExp* v = scene.GetActiveViewport();
  const HWND w = v->GetHWnd();
  const size_t steps = theHold.Steps().size();
  // A free move returns 1 and only shows the snap preview; the first point returns 0 and finishes
  // the creation.
  EXPECT_EQ(mode.proc(w, MOUSE_FREEMOVE, 0, 0, {100, 100}), 1);
  EXPECT_EQ(v->events.back(), "snap preview at 100,100");
  EXPECT_EQ(mode.proc(w, MOUSE_POINT, 0, 0, {160, 120}), 0) << "one click places it";
  ASSERT_EQ(scene.nodes().size(), 1u);
  expectNear(scene.nodes()[0]->GetNodeTM(0).GetTrans(), {0, 0, 0}, 1e-3f, "at the snapped point");
  ASSERT_EQ(theHold.Steps().size(), steps + 1);
  EXPECT_EQ(theHold.Steps().back().label, "Create TeskPhysicalCamera");
  EXPECT_EQ(mode.proc(w, MOUSE_ABORT, 0, 0, {}), 0);
  EXPECT_EQ(scene.nodes().size(), 1u) << "an abort outside a creation keeps the placed camera";
  scene.RemoveMode(&mode);

  // hostprobe's drawing of a created camera (selected, so with its cone): the icon's 48 edges, the
  // target line and the near, far and focus nets, then its box.
  const std::string dir = testing::TempDir() + "physcam-draw";
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/drag.txt") << "press 160 120\nmove 180 130\nrelease 200 140\n";
  int status = 0;
  const std::string out = hostprobe("TeskPhysicalCamera -create -script " + dir + "/drag.txt -draw TeskPhysicalCamera1", status);
  ASSERT_EQ(status, 0) << out;
  size_t lines = 0;
  // Going on one character after each match keeps the search from finding the same line again. The
  // expected total is 48 + 1 + 432 = 481.
  for (size_t at = out.find("\n  line "); at != std::string::npos; at = out.find("\n  line ", at + 1)) lines++;
  EXPECT_EQ(lines, 48u + 1 + 3 * 144) << out;
  EXPECT_NE(out.find("world box ("), std::string::npos) << out;
}

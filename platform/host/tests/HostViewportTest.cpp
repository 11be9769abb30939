// The host's viewports and command modes, in process: the recording
// graphics window's screen points and hit regions, snapping onto the
// construction plane and its edge-on test, the command-mode stack, and the
// look-at controller with its target node deleted under it.
#include "platform/host/HostScene.h"
#include "platform/host/sdk/CommandMode.h"
#include "platform/host/sdk/Control.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/ViewExp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A window of 200 x 100 pixels whose eye sits at the origin looking along
// -z with a 90-degree view: 100 pixels per unit of slope.
GraphicsWindow window() {
  GraphicsWindow gw(200, 100);
  gw.setView(Matrix3(), 1.5707964f);
  return gw;
}

// A mode that writes what it is told.
class LoggingMode : public CommandMode {
public:
  LoggingMode(std::string name, std::vector<std::string>& log) : name(std::move(name)), log(log) {}
  int Class() override { return CREATE_COMMAND; }
  int ID() override { return 1; }
  MouseCallBack* MouseProc(int* n) override { return *n = 1, nullptr; }
  ChangeForegroundCallback* ChangeFGProc() override { return nullptr; }
  BOOL ChangeFG(CommandMode*) override { return TRUE; }
  void EnterMode() override { log.push_back("enter " + name); }
  void ExitMode() override { log.push_back("exit " + name); }

private:
  std::string name;
  std::vector<std::string>& log;
};

}  // namespace

TEST(HostViewport, HitRegionsMeetDrawnSegments) {
  // The segment lies across the window's middle, from pixel (90, 50) to (110, 50).
  const Point3 segment[2] = {{-1, 0, -10}, {1, 0, -10}};
  struct Case {
    const char* label;
    int type, crossing;
    IPoint2 a, b;
    bool hit;
  } cases[] = {
      {"a point within the margin", HITTYPE_POINT, 0, {100, 53}, {}, true},
      {"a point beyond it", HITTYPE_POINT, 0, {100, 56}, {}, false},
      {"a box crossing the segment", HITTYPE_BOX, 1, {98, 40}, {102, 60}, true},
      {"a window that holds part of it", HITTYPE_BOX, 0, {98, 40}, {102, 60}, false},
      {"a window that holds all of it", HITTYPE_BOX, 0, {85, 40}, {115, 60}, true},
      {"a box beside it", HITTYPE_BOX, 1, {120, 40}, {130, 60}, false},
      {"a circle crossing it", HITTYPE_CIRCLE, 1, {100, 58}, {100, 62}, true},
      {"a circle window short of its ends", HITTYPE_CIRCLE, 0, {100, 50}, {105, 50}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GraphicsWindow gw = window();
    const IPoint2 p[2] = {c.a, c.b};
    HitRegion region;
    MakeHitRegion(region, c.type, c.crossing, 4, p);
    gw.setHitRegion(region);
    gw.segment(segment, 1);
    EXPECT_FALSE(gw.checkHitCode()) << "nothing is tested outside picking";
    gw.setRndLimits(GW_PICK);
    gw.segment(segment, 1);
    EXPECT_EQ(bool(gw.checkHitCode()), c.hit);
  }
  GraphicsWindow gw = window();
  gw.setRndLimits(GW_PICK);
  const IPoint2 p(100, 53);
  HitRegion region;
  MakeHitRegion(region, HITTYPE_POINT, 0, 4, &p);
  gw.setHitRegion(region);
  gw.segment(segment, 1);
  EXPECT_EQ(gw.getHitDistance(), 3u);
  const GWRecord& r = gw.records().back();
  EXPECT_NEAR(r.screen[0].x, 90, 1e-4);
  EXPECT_NEAR(r.screen[1].x, 110, 1e-4);
  EXPECT_NEAR(r.screen[0].y, 50, 1e-4);
  EXPECT_EQ(GraphicsWindow::format(r), "line (-1,0,-10)-(1,0,-10) screen (90,50)-(110,50) color 1,1,1 limits 0x1000");
  // Behind the eye nothing is hit.
  gw.clearHitCode();
  const Point3 behind[2] = {{-1, 0, 10}, {1, 0, 10}};
  gw.segment(behind, 1);
  EXPECT_FALSE(gw.checkHitCode());
}

TEST(HostViewport, SnapsOntoTheConstructionPlane) {
  ViewExp view("Perspective", 320, 240);
  view.setEye({0, -200, 150}, {0, 0, 0}, 0.785398f);
  IPoint2 out;
  const Point3 centre = view.SnapPoint({160, 120}, out);
  EXPECT_NEAR(centre.x, 0, 1e-3);
  EXPECT_NEAR(centre.y, 0, 1e-3);
  EXPECT_EQ(out, IPoint2(160, 120));
  for (const IPoint2 in : {IPoint2(30, 200), IPoint2(300, 150), IPoint2(100, 100)}) {
    SCOPED_TRACE(testing::Message() << in.x << "," << in.y);
    const Point3 p = view.SnapPoint(in, out);
    EXPECT_EQ(p.z, 0);
    const Point3 s = view.getGW()->worldToScreen(p);
    EXPECT_NEAR(s.x, in.x, 0.01);
    EXPECT_NEAR(s.y, in.y, 0.01);
  }
  // A plane lifted by 10: the snapped point is in the plane's own frame.
  view.setConstructionTM(TransMatrix({0, 0, 10}));
  const Point3 lifted = view.SnapPoint({160, 120}, out);
  EXPECT_EQ(lifted.z, 0);
  EXPECT_NEAR((Point3(lifted.x, lifted.y, 10) - Point3(0, -200, 150)).Length() / 250, 1 - 10.0f / 150, 1e-3);
  EXPECT_FALSE(view.constructionPlaneEdgeOn());
  view.setConstructionTM(Matrix3());
  EXPECT_NEAR(view.GetVPWorldWidth({0, 0, 0}), 2 * 250 * std::tan(0.785398f / 2), 1e-3);
  view.setEye({0, -300, 0}, {0, 0, 0}, 0.785398f);
  EXPECT_TRUE(view.constructionPlaneEdgeOn());
}

TEST(HostViewport, CommandModesAndLookAtTargets) {
  HostScene scene;
  std::vector<std::string> log;
  LoggingMode a("a", log), b("b", log);
  scene.PushCommandMode(&a);
  scene.PushCommandMode(&b);
  EXPECT_EQ(scene.GetCommandMode(), &b);
  scene.RemoveMode(&b);
  scene.SetStdCommandMode(CID_OBJSELECT);
  EXPECT_EQ(scene.GetCommandMode(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"enter a", "exit a", "enter b", "exit b", "enter a", "exit a"}));

  HostSceneNode* eye = scene.newNode("eye");
  HostSceneNode* aim = scene.newNode("aim");
  eye->SetNodeTM(0, TransMatrix({0, -100, 0}));
  aim->SetNodeTM(0, TransMatrix({0, 0, 0}));
  scene.BindToTarget(eye, aim);
  EXPECT_EQ(eye->GetTarget(), aim);
  EXPECT_TRUE(aim->IsTarget());
  const Matrix3 aimed = eye->GetNodeTM(0);
  EXPECT_NEAR(aimed.GetRow(2).y, -1, 1e-6) << "-z looks at the target";
  EXPECT_NEAR(aimed.GetTrans().y, -100, 1e-6);
  aim->SetNodeTM(0, TransMatrix({100, -100, 0}));
  EXPECT_NEAR(eye->GetNodeTM(0).GetRow(2).x, -1, 1e-6) << "it follows the target";
  // Deleting the target leaves the controller without one.
  EXPECT_EQ(scene.DeleteNode(aim), 1);
  EXPECT_EQ(eye->GetTarget(), nullptr);
  ASSERT_NE(eye->GetTMController(), nullptr);
  EXPECT_EQ(eye->GetTMController()->GetTarget(), nullptr);
}

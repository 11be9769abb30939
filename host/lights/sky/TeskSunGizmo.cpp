// The sun in the host's viewports: its gizmo drawn and hit tested in the
// node's space (where -z points from the sun to its target), the photon
// cylinder of a selected sun, and the boxes. Nothing is kept between calls.
#include "host/lights/sky/TeskSun.h"

#include "host/framework/IconTransform.h"
#include "platform/host/sdk/Box3.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ViewExp.h"

#include <cmath>
#include <numbers>

namespace {

// The sun's radius and its distance from the earth (km): the disc's angular size.
constexpr float kSunRadius = 6.95e5f, kSunDistance = 1.4914e8f;
// The disc is drawn this many times larger than the sun looks from the target.
constexpr float kDiscEnlargement = 10;
constexpr int kDiscSegments = 20, kCylinderSegments = 40;
// The arrow head's half width and its base, as parts of the arrow's length.
constexpr float kHeadWidth = 0.2f, kHeadBase = 0.8f;
// The target line stops short of the target in hit tests.
constexpr float kHitLineLength = 0.9f;
// A disabled sun is drawn at this part of the light colour, its target line at half.
constexpr float kDisabledShade = 0.25f, kDisabledLineShade = 0.5f;
// The hit region's margin in pixels.
constexpr int kHitMargin = 4;
// Shorter distances to the target draw no photon cylinder.
constexpr float kMinCylinderLength = 1e-6f;
const Point3 kCylinderColour(0.5f, 0.8f, 0.5f);

// What one call of the gizmo needs, at t.
struct Gizmo {
  bool enabled = true;
  float targetDistance = 0;  // D, world units
  float discRadius = 0;      // r
  float arrowEnd = 0;        // a, on the z axis
  float photonRadius = 0;    // e
  float localTarget = 0;     // g: D in the node's units

  Gizmo(TeskSun& sun, TimeValue t, INode* node) {
    IParamBlock2* pb = sun.pblock;
    const Matrix3 tm = node->GetObjectTM(t);
    if (INode* target = node->GetTarget()) targetDistance = (target->GetNodeTM(t).GetTrans() - tm.GetTrans()).Length();
    discRadius = pb->GetFloat(sun_size_multiplier, 0) * kDiscEnlargement * kSunRadius / kSunDistance * targetDistance;
    arrowEnd = -0.5f * std::sqrt(2 * discRadius * discRadius);
    photonRadius = pb->GetFloat(sun_photon_emit_radius, t);
    const float zLength = tm.GetRow(2).Length();
    localTarget = zLength > 0 ? targetDistance / zLength : 0;
    enabled = pb->GetInt(sun_enabled, t) != 0;
  }
};

void line(GraphicsWindow* gw, const Point3& a, const Point3& b) {
  const Point3 seg[2] = {a, b};
  gw->segment(seg, 1);
}

Point3 onCircle(float radius, int i, int n, float z) {
  const float angle = 2 * std::numbers::pi_v<float> * float(i) / float(n);
  return {radius * std::cos(angle), radius * std::sin(angle), z};
}

void circle(GraphicsWindow* gw, float radius, int n, float z) {
  Point3 pts[kCylinderSegments];
  for (int i = 0; i < n; i++) pts[i] = onCircle(radius, i, n, z);
  gw->polyline(n, pts, nullptr, 1, nullptr);
}

// The gizmo; in hit-test mode whether it was hit.
bool drawGizmo(GraphicsWindow* gw, INode* node, const Gizmo& g, bool hitTesting) {
  if (hitTesting) gw->clearHitCode();
  const Point3 lightColour = GetUIColor(COLOR_LIGHT_OBJ);
  const bool frozen = node->IsFrozen();
  Point3 colour = lightColour;
  if (frozen) colour = GetUIColor(COLOR_FREEZE);
  else if (node->Selected()) colour = GetUIColor(COLOR_SELECTION);
  else if (!g.enabled) colour = lightColour * kDisabledShade;
  gw->setColor(LINE_COLOR, colour);

  const float r = g.discRadius, a = g.arrowEnd;
  circle(gw, r, kDiscSegments, 0);
  line(gw, {-r, 0, 0}, {r, 0, 0});
  line(gw, {0, -r, 0}, {0, r, 0});
  line(gw, {0, 0, 0}, {0, 0, a});
  const Point3 headX[3] = {{-kHeadWidth * a, 0, kHeadBase * a}, {0, 0, a}, {kHeadWidth * a, 0, kHeadBase * a}};
  const Point3 headY[3] = {{0, -kHeadWidth * a, kHeadBase * a}, {0, 0, a}, {0, kHeadWidth * a, kHeadBase * a}};
  gw->polyline(3, headX, nullptr, 0, nullptr);
  gw->polyline(3, headY, nullptr, 0, nullptr);
  const Point3 origin(0, 0, 0);
  gw->marker(&origin, CIRCLE_MRKR);

  if (node->GetTarget()) {
    if (!frozen && !node->Dependent()) {
      const DWORD wire = node->GetWireColor();
      if (wire != hostkit::wireBytes(lightColour)) gw->setColor(LINE_COLOR, hostkit::wireColour(wire));
      else gw->setColor(LINE_COLOR, GetUIColor(COLOR_TARGET_LINE) * (g.enabled ? 1 : kDisabledLineShade));
    }
    line(gw, origin, {0, 0, -(hitTesting ? kHitLineLength : 1) * g.localTarget});
  }
  if (!hitTesting) return false;
  const bool hit = gw->checkHitCode();
  gw->clearHitCode();
  return hit;
}

void drawPhotonCylinder(GraphicsWindow* gw, const Gizmo& g) {
  gw->setColor(LINE_COLOR, kCylinderColour);
  const float e = g.photonRadius, far = -g.targetDistance;
  circle(gw, e, kCylinderSegments, 0);
  circle(gw, e, kCylinderSegments, far);
  for (int quarter = 0; quarter < 4; quarter++) {
    const int i = quarter * kCylinderSegments / 4;
    line(gw, onCircle(e, i, kCylinderSegments, 0), onCircle(e, i, kCylinderSegments, far));
  }
}

}  // namespace

int TeskSun::Display(TimeValue t, INode* node, ViewExp* vpt, int) {
  if (!node || !vpt || !pblock) return 0;
  GraphicsWindow* gw = vpt->getGW();
  const DWORD limits = gw->getRndLimits();
  const Gizmo g(*this, t, node);
  gw->setTransform(node->GetObjectTM(t));
  drawGizmo(gw, node, g, false);
  if (node->Selected() && g.targetDistance >= kMinCylinderLength) drawPhotonCylinder(gw, g);
  gw->setRndLimits(limits);
  return 0;
}

int TeskSun::HitTest(TimeValue t, INode* node, int type, int crossing, int, IPoint2* p, ViewExp* vpt) {
  if (!node || !vpt || !p || !pblock) return 0;
  static HitRegion region;
  MakeHitRegion(region, type, crossing, kHitMargin, p);
  GraphicsWindow* gw = vpt->getGW();
  gw->setHitRegion(region);
  const DWORD limits = gw->getRndLimits();
  gw->setRndLimits((limits & ~GW_ILLUM) | GW_PICK);
  gw->setTransform(node->GetObjectTM(t));
  const bool hit = drawGizmo(gw, node, Gizmo(*this, t, node), true);
  gw->setRndLimits(limits);
  return hit ? 1 : 0;
}

void TeskSun::GetLocalBoundBox(TimeValue t, INode* node, ViewExp*, Box3& box) {
  if (!node || !pblock) return;
  const Gizmo g(*this, t, node);
  const float r = g.discRadius, a = g.arrowEnd, e = g.photonRadius;
  box.Init();
  box += Point3(-r, -r, 0), box += Point3(r, r, 0), box += Point3(0, 0, a);
  for (float side : {-kHeadWidth, kHeadWidth}) {
    box += Point3(side * a, 0, kHeadBase * a);
    box += Point3(0, side * a, kHeadBase * a);
  }
  if (node->GetTarget()) box += Point3(0, 0, -g.localTarget);
  if (node->Selected())
    for (float x : {-e, e})
      for (float y : {-e, e}) box += Point3(x, y, 0), box += Point3(x, y, -g.localTarget);
}

void TeskSun::GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {
  if (!node || !pblock) return;
  Box3 local;
  GetLocalBoundBox(t, node, vpt, local);
  const Matrix3 tm = node->GetObjectTM(t);
  box.Init();
  if (local.IsEmpty()) return;
  for (int i = 0; i < 8; i++) box += local[i] * tm;
}

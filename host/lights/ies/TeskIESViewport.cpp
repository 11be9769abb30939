// The IES light in the viewports: the icon of its luminous shape, the
// direction arrow, the target line, the distribution web built from the
// profile, hit tests on all of them, and the local and world boxes.
#include "host/framework/IconTransform.h"
#include "host/lights/framework/LightUnits.h"
#include "host/lights/ies/TeskIES.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ViewExp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The hit region's margin in pixels.
constexpr int kHitMargin = 4;
// HitTest's flag: stop at the first hit.
constexpr int kAbortOnHit = 8;
// The web: rings and points of a ring (19 x 19 directions).
constexpr int kWebSide = 19;
constexpr int kWebSteps = kWebSide - 1;
// The web's size on the screen: its box diagonal shows this many view widths (times the object size).
constexpr float kWebScreenSize = 0.05f;
// Segments of the drawn circles and ellipses, and steps of a cylinder.
constexpr int kEllipseSegments = 20, kCylinderSteps = 16;
// The point icon: three circles of this radius (metres); its box half extent.
constexpr float kPointRadiusMetres = 0.05f, kPointBoxMetres = 0.1f;
// The direction arrow (system units): its tip on -z and the barbs' points.
constexpr float kArrowTip = 0.0707107f, kArrowBarbX = 0.0141421f, kArrowBarbZ = 0.0565685f;
// A disabled light's icon is dimmed to this share of its colour, its target line to the other.
constexpr float kDisabledIcon = 0.25f, kDisabledLine = 0.5f;
// The marker at the light's position.
constexpr MarkerType kPositionMarker = CIRCLE_MRKR;

Point3 axisPoint(int axis, float v) {
  Point3 p(0, 0, 0);
  (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
  return p;
}

// An ellipse of semi-axes a (coordinate `plane`) and b (the next one, cyclic).
void drawEllipse(GraphicsWindow* gw, float a, float b, int plane) {
  const float step = 2 * std::numbers::pi_v<float> / kEllipseSegments;
  for (int s = 0; s < kEllipseSegments; s++) {
    const float u0 = float(s) * step, u1 = float(s + 1) * step;
    const Point3 seg[2] = {axisPoint(plane, a * std::cos(u0)) + axisPoint((plane + 1) % 3, b * std::sin(u0)),
                           axisPoint(plane, a * std::cos(u1)) + axisPoint((plane + 1) % 3, b * std::sin(u1))};
    gw->segment(seg, 1);
  }
}

// Ellipses in the three planes with semi-axes s (XY, YZ, ZX).
void drawEllipsoid(GraphicsWindow* gw, const float s[3]) {
  for (int plane = 0; plane < 3; plane++) drawEllipse(gw, s[plane], s[(plane + 1) % 3], plane);
}

// A cylinder of `diameter` along `axis` spanning `span`, in 16 steps: each
// the line along the axis at the previous angle and the chords of both end circles.
void drawCylinder(GraphicsWindow* gw, float diameter, float span, int axis) {
  const float r = diameter / 2, h = span / 2, step = 2 * std::numbers::pi_v<float> / kCylinderSteps;
  const int c = (axis + 1) % 3, s = (axis + 2) % 3;
  auto at = [&](float angle, float along) {
    return axisPoint(axis, along) + axisPoint(c, r * std::cos(angle)) + axisPoint(s, r * std::sin(angle));
  };
  for (int k = 1; k <= kCylinderSteps; k++) {
    const float a0 = float(k - 1) * step, a1 = float(k) * step;
    const Point3 side[2] = {at(a0, -h), at(a0, h)};
    gw->segment(side, 1);
    const Point3 low[2] = {at(a0, -h), at(a1, -h)};
    gw->segment(low, 1);
    const Point3 high[2] = {at(a0, h), at(a1, h)};
    gw->segment(high, 1);
  }
}

// The luminous shape's icon; W, L, H in system units.
void drawShapeIcon(GraphicsWindow* gw, int kind, float W, float L, float H, float pointRadius) {
  switch (kind) {
    case iesRectangle: {
      const Point3 outline[4] = {{-W / 2, -L / 2, 0}, {W / 2, -L / 2, 0}, {W / 2, L / 2, 0}, {-W / 2, L / 2, 0}};
      gw->polyline(4, outline, nullptr, 1, nullptr);
      break;
    }
    case iesCircle: drawEllipse(gw, -W / 2, -W / 2, 0); break;
    case iesSphere: {
      const float s[3] = {-W / 2, -W / 2, -W / 2};
      drawEllipsoid(gw, s);
      break;
    }
    case iesVerticalCylinder: drawCylinder(gw, -W, H, 2); break;
    case iesHorizontalCylinderLength: drawCylinder(gw, -H, L, 1); break;
    case iesHorizontalCylinderWidth: drawCylinder(gw, -H, W, 0); break;
    case iesEllipseLength: drawEllipse(gw, std::fabs(W) / 2, L / 2, 0); break;
    case iesEllipseWidth: drawEllipse(gw, W / 2, std::fabs(L) / 2, 0); break;
    case iesEllipsoidLength: {
      const float s[3] = {std::fabs(W) / 2, L / 2, std::fabs(H) / 2};
      drawEllipsoid(gw, s);
      break;
    }
    case iesEllipsoidWidth: {
      const float s[3] = {W / 2, std::fabs(L) / 2, std::fabs(H) / 2};
      drawEllipsoid(gw, s);
      break;
    }
    default: {
      const float s[3] = {pointRadius, pointRadius, pointRadius};
      drawEllipsoid(gw, s);
    }
  }
}

void drawArrow(GraphicsWindow* gw) {
  const Point3 tip(0, 0, -kArrowTip);
  const Point3 shaft[2] = {{0, 0, 0}, tip};
  gw->segment(shaft, 1);
  const Point3 barbsX[3] = {{kArrowBarbX, 0, -kArrowBarbZ}, tip, {-kArrowBarbX, 0, -kArrowBarbZ}};
  gw->polyline(3, barbsX, nullptr, 0, nullptr);
  const Point3 barbsY[3] = {{0, kArrowBarbX, -kArrowBarbZ}, tip, {0, -kArrowBarbX, -kArrowBarbZ}};
  gw->polyline(3, barbsY, nullptr, 0, nullptr);
  const Point3 origin(0, 0, 0);
  gw->marker(&origin, kPositionMarker);
}

// The icon's half extents (system units) by shape kind.
Point3 halfExtents(int kind, float W, float L, float H, float pointBox) {
  const float w = std::fabs(W) / 2, l = std::fabs(L) / 2, h = std::fabs(H) / 2;
  switch (kind) {
    case iesRectangle: return {W / 2, L / 2, 0};
    case iesCircle: return {w, w, 0};
    case iesSphere: return {w, w, w};
    case iesVerticalCylinder: return {w, w, H / 2};
    case iesHorizontalCylinderLength: return {h, L / 2, h};
    case iesHorizontalCylinderWidth: return {W / 2, h, h};
    case iesEllipseLength: return {w, L / 2, 0};
    case iesEllipseWidth: return {W / 2, l, 0};
    case iesEllipsoidLength: return {w, L / 2, h};
    case iesEllipsoidWidth: return {W / 2, l, h};
    default: return {pointBox, pointBox, 0};
  }
}

// The distance to the node's target in the node's own units (0 when its z axis has no length).
float targetDistance(TimeValue t, INode* node, const Matrix3& objectTM) {
  INode* target = node->GetTarget();
  if (!target) return 0;
  const float zLength = objectTM.GetRow(2).Length();
  if (zLength == 0) return 0;
  const Point3 d = target->GetNodeTM(t).GetTrans() - node->GetNodeTM(t).GetTrans();
  return d.Length() / zLength;
}

Matrix3 withoutScale(const Matrix3& tm) {
  Matrix3 m = tm;
  for (int i = 0; i < 3; i++) {
    const float l = tm.GetRow(i).Length();
    if (l > 0) m.SetRow(i, tm.GetRow(i) / l);
  }
  return m;
}

// One angle of the web: step `i` of kWebSteps through `turn` degrees, the
// table of n angles (spanning more than 0) repeated as often as it fits and
// interpolated in between. In double precision: a table of a tiny span
// repeats very often.
float webAngle(const float* a, int n, int i, float turn) {
  const double span = double(a[n - 1]) - a[0];
  const double g = double(i) / kWebSteps * turn / span;
  const double k = std::floor(g);
  const double f = (g - k) * (n - 1);
  const int j = std::min(int(f), n - 1);
  const double inside = j >= n - 1 ? a[n - 1] : a[j] + (f - j) * (double(a[j + 1]) - a[j]);
  return float(span * k + inside);
}

// The host's region of a hit test, one object the library reuses.
HitRegion hitRegion;

}  // namespace

Matrix3 TeskIES::webRotated(const Matrix3& tm, TimeValue t) {
  double R[3][3];
  teskIESWebRotation(pblock, t, R);
  Matrix3 m = tm;
  for (int i = 0; i < 3; i++) {
    Point3 row(0, 0, 0);
    for (int j = 0; j < 3; j++) row = row + tm.GetRow(j) * float(R[i][j]);
    m.SetRow(i, row);
  }
  return m;
}

void TeskIES::buildDistributionMesh() {
  webBuilt = true;
  webMesh = Mesh();
  webScale = 0;
  loadProfile(false);
  if (!loadedFlag || errorFlag) return;
  const int n = profile.nV, m = profile.nH;
  const float* V = profile.verticalAngles.get();
  const float* Hz = profile.horizontalAngles.get();
  // One vertical angle (or a table that spans none) has no range to step through: there is no web to show.
  if (n < 2 || !V || !Hz || m < 1 || !profile.hasCandelas() || !(V[n - 1] - V[0] > 0)) return;
  // One horizontal angle (or a table spanning none): the profile turns about z in 10 degree steps.
  const bool symmetric = m == 1 || !(Hz[m - 1] - Hz[0] > 0);
  constexpr float kDegree = std::numbers::pi_v<float> / 180;
  webMesh.setNumVerts(kWebSide * kWebSide);
  for (int i = 0; i < kWebSide; i++) {
    const float phi = webAngle(V, n, i, 360) * kDegree;
    for (int j = 0; j < kWebSide; j++) {
      const float psi = (symmetric ? float(j) * 180 / kWebSteps : webAngle(Hz, m, j, 180)) * kDegree;
      const TUtils::Vector dir(std::sin(phi) * std::sin(psi), std::cos(phi) * std::sin(psi), std::cos(psi));
      const float r = profile.getIntensity(dir, TUtils::iesSmooth, false);
      webMesh.setVert(kWebSide * i + j, Point3(dir.x, dir.y, dir.z) * r);
    }
  }
  webMesh.setNumFaces(2 * kWebSteps * kWebSide);
  int f = 0;
  for (int i = 0; i < kWebSteps; i++)
    for (int j = 0; j < kWebSide; j++) {
      const DWORD a = DWORD(kWebSide * i + j), b = a + kWebSide, c = DWORD(kWebSide * i + (j + 1) % kWebSide),
                  d = c + kWebSide;
      Face& first = webMesh.faces[size_t(f++)];
      first.setVerts(a, b, c);
      first.setEdgeVisFlags(1, 0, 1);
      first.setSmGroup(1);
      Face& second = webMesh.faces[size_t(f++)];
      second.setVerts(c, b, d);
      second.setEdgeVisFlags(0, 1, 1);
      second.setSmGroup(1);
    }
  webMesh.buildNormals();
  webMesh.EnableEdgeList(1);
  const Box3 box = webMesh.getBoundingBox();
  const float diagonal = (box.pmax - box.pmin).Length();
  // A profile dark in every direction has a web of one point: nothing to scale.
  webScale = diagonal > 0 ? kWebScreenSize / diagonal : 0;
}

bool TeskIES::draw(TimeValue t, INode* node, ViewExp* vpt, bool hitMode, const HitRegion* region, bool abortOnHit) {
  if (!node || !pblock || !vpt) return false;
  GraphicsWindow* gw = vpt->getGW();
  if (hitMode) gw->clearHitCode();
  const Matrix3 objectTM = node->GetObjectTM(t);
  gw->setTransform(objectTM);
  const bool enabled = pblock->GetInt(ies_enabled, t) != 0;
  const Point3 lightColour = GetUIColor(COLOR_LIGHT_OBJ);
  const Point3 colour = node->IsFrozen()  ? GetUIColor(COLOR_FREEZE)
                        : node->Selected() ? GetUIColor(COLOR_SELECTION)
                        : enabled          ? lightColour
                                           : lightColour * kDisabledIcon;
  gw->setColor(LINE_COLOR, colour);

  float w = 0, l = 0, h = 0;
  const int kind = profile.getShape(w, l, h);
  const float s = hostkit::metresPerUnit();
  drawShapeIcon(gw, kind, w / s, l / s, h / s, kPointRadiusMetres / s);
  drawArrow(gw);
  bool hit = false;
  if (hitMode && gw->checkHitCode()) {
    hit = true;
    if (abortOnHit) return true;
    gw->clearHitCode();
  }

  bool lineHit = false;
  if (node->GetTarget()) {
    const float d = targetDistance(t, node, objectTM);
    if (!node->IsFrozen() && !node->Dependent()) {
      const DWORD wire = node->GetWireColor();
      const Point3 line = GetUIColor(COLOR_TARGET_LINE) * (enabled ? 1.0f : kDisabledLine);
      gw->setColor(LINE_COLOR, wire == hostkit::wireBytes(lightColour) ? line : hostkit::wireColour(wire));
    }
    const Point3 seg[2] = {Point3(0, 0, 0), Point3(0, 0, -d)};
    gw->segment(seg, 1);
    if (hitMode && gw->checkHitCode()) {
      lineHit = true;
      gw->clearHitCode();
    }
  }

  if (pblock->GetInt(ies_show_distribution, t)) {
    if (!webBuilt) buildDistributionMesh();
    if (webMesh.getNumVerts() > 0) {
      const Matrix3 frame = webRotated(withoutScale(objectTM), t);
      const float k = webScale * vpt->GetVPWorldWidth(frame.GetTrans()) * vpt->NonScalingObjectSize();
      gw->setTransform(ScaleMatrix({k, k, k}) * frame);
      gw->setRndLimits((gw->getRndLimits() & GW_Z_BUFFER) | GW_WIREFRAME | GW_BACKCULL | GW_PICK);
      gw->setColor(LINE_COLOR, colour);
      if (hitMode) {
        HitRegion r = region ? *region : HitRegion();
        if (webMesh.select(gw, nullptr, &r, abortOnHit)) {
          hit = true;
          if (abortOnHit) return true;
          gw->clearHitCode();
        }
      } else {
        webMesh.render(gw, nullptr, nullptr, COMP_ALL);
      }
    }
  }
  if (hitMode && !hit && lineHit) {
    hit = true;
    node->SetTargetNodePair(1);
  }
  return hit;
}

int TeskIES::Display(TimeValue t, INode* node, ViewExp* vpt, int) {
  if (!vpt) return 0;
  GraphicsWindow* gw = vpt->getGW();
  const DWORD limits = gw->getRndLimits();
  draw(t, node, vpt, false, nullptr, false);
  gw->setRndLimits(limits);
  return 0;
}

int TeskIES::HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
  if (!node || !vpt || !p) return 0;
  GraphicsWindow* gw = vpt->getGW();
  MakeHitRegion(hitRegion, type, crossing, kHitMargin, p);
  gw->setHitRegion(hitRegion);
  const DWORD limits = gw->getRndLimits();
  gw->setRndLimits((limits & ~(GW_ILLUM | GW_BACKCULL)) | GW_PICK);
  const bool hit = draw(t, node, vpt, true, &hitRegion, (flags & kAbortOnHit) != 0);
  gw->setRndLimits(limits);
  return hit ? 1 : 0;
}

void TeskIES::GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {
  box.Init();
  if (!pblock) return;
  if (pblock->GetInt(ies_show_distribution, t)) {
    if (!webBuilt) buildDistributionMesh();
    if (webMesh.getNumVerts() > 0) {
      const Point3 at = node ? node->GetObjectTM(t).GetTrans() : Point3(0, 0, 0);
      const float k = webScale * (vpt ? vpt->GetVPWorldWidth(at) * vpt->NonScalingObjectSize() : 1);
      const Matrix3 shown = ScaleMatrix({k, k, k}) * webRotated(Matrix3(), t);
      box = webMesh.getBoundingBox(&shown);
    }
  }
  float w = 0, l = 0, h = 0;
  const int kind = profile.getShape(w, l, h);
  const float s = hostkit::metresPerUnit();
  const Point3 e = halfExtents(kind, w / s, l / s, h / s, kPointBoxMetres / s);
  box += e, box += -e;
  const float o = -0.5f * std::sqrt(e.x * e.x + e.y * e.y);
  for (const Point3& p : {Point3(0, 0, o), Point3(0.2f * o, 0, 0.8f * o), Point3(-0.2f * o, 0, 0.8f * o),
                          Point3(0, 0.2f * o, 0.8f * o), Point3(0, -0.2f * o, 0.8f * o)})
    box += p;
  if (node && node->GetTarget()) box += Point3(0, 0, -targetDistance(t, node, node->GetObjectTM(t)));
}

void TeskIES::GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {
  box.Init();
  if (!node) return;
  Box3 local;
  GetLocalBoundBox(t, node, vpt, local);
  if (local.IsEmpty()) return;
  const Matrix3 tm = node->GetObjectTM(t);
  for (int i = 0; i < 8; i++) box += local[i] * tm;
}

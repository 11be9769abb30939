// What the fur object shows in the viewports: its icon (a square base with
// its diagonals under an apex, the base filled unless the window draws
// wireframe only), the label "TeskFur" at its centre, and the preview
// hairs; the hit test through that drawing, and its boxes.
#include "host/hair/fur/TeskFur.h"

#include "host/framework/IconTransform.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ViewExp.h"

#include <algorithm>

namespace {

constexpr const char* kLabel = "TeskFur";
// The hit region's margin in pixels.
constexpr int kHitMargin = 4;
// The icon in its own units: the base's half width and the apex's height.
constexpr float kBase = 40, kApex = 40;
// How far the apex's short strokes reach towards each corner.
constexpr float kStroke = 0.2f;

const Point3 kCorners[4] = {{-kBase, -kBase, 0}, {kBase, -kBase, 0}, {kBase, kBase, 0}, {-kBase, kBase, 0}};
const Point3 kCentre{0, 0, 0}, kTop{0, 0, kApex};

Point3 normalized(const Point3& v) {
  const float l = v.Length();
  return l > 0 ? v / l : v;
}

void line(GraphicsWindow& gw, const Point3& a, const Point3& b) {
  const Point3 pts[2] = {a, b};
  gw.segment(pts, 1);
}

// A filled triangle lit by the normal of its first two edges.
void filled(GraphicsWindow& gw, const Point3& a, const Point3& b, const Point3& c) {
  const Point3 xyz[3] = {a, b, c};
  const Point3 n = normalized(CrossProd(b - a, c - b));
  const Point3 normals[3] = {n, n, n};
  gw.triangleN(xyz, normals, nullptr);
}

Point3 iconColour(INode* node) {
  if (node->IsFrozen()) return GetUIColor(COLOR_FREEZE);
  if (node->Selected()) return GetUIColor(COLOR_SELECTION);
  return hostkit::wireColour(node->GetWireColor());
}

// The drawing of Display and HitTest (in picking mode it tests the hit region).
void drawFur(TeskFur& fur, TimeValue t, INode* node, ViewExp* vpt) {
  GraphicsWindow& gw = *vpt->getGW();
  const Matrix3 tm = hostkit::screenSizedTM(t, node, vpt);
  gw.setTransform(tm);
  const Point3 colour = iconColour(node);
  gw.setColor(LINE_COLOR, colour);
  const Point3* p = kCorners;
  if (!(gw.getRndLimits() & GW_WIREFRAME)) {
    gw.setColor(FILL_COLOR, colour);
    filled(gw, p[0], p[1], p[2]);
    filled(gw, p[2], p[3], p[0]);
  }
  for (int i = 0; i < 4; i++) line(gw, p[i], p[(i + 1) % 4]);
  line(gw, p[0], p[2]);
  line(gw, p[1], p[3]);
  line(gw, kCentre, kTop);
  for (int i = 0; i < 4; i++) line(gw, kTop, p[i] * kStroke + kTop * (1 - kStroke));
  if (fur.displayBlock && fur.displayBlock->GetInt(fp_iconText_on, 0)) {
    int w = 0, h = 0;
    gw.getTextExtents(kLabel, w, h);
    const Point3 centre = gw.worldToScreen(kCentre * tm);
    // A black shadow under the white text, one pixel down and right of it.
    Point3 at(centre.x - float(w / 2), centre.y - float(h / 2), centre.z);
    gw.setColor(TEXT_COLOR, 0, 0, 0);
    gw.hText(&at, kLabel);
    at.x -= 1, at.y -= 1;
    gw.setColor(TEXT_COLOR, 1, 1, 1);
    gw.hText(&at, kLabel);
  }
  gw.setTransform(Matrix3());
  fur.preview.draw(gw);
}

}  // namespace

int TeskFur::Display(TimeValue t, INode* node, ViewExp* vpt, int) {
  if (!node || !vpt) return 0;
  updatePreview(*this, t, false);
  drawFur(*this, t, node, vpt);
  return 0;
}

int TeskFur::HitTest(TimeValue t, INode* node, int type, int crossing, int, IPoint2* p, ViewExp* vpt) {
  if (!node || !vpt || !p) return 0;
  static HitRegion region;
  MakeHitRegion(region, type, crossing, kHitMargin, p);
  GraphicsWindow& gw = *vpt->getGW();
  const DWORD limits = gw.getRndLimits();
  gw.setRndLimits((limits | GW_PICK) & ~GW_ILLUM);
  gw.setHitRegion(region);
  gw.clearHitCode();
  drawFur(*this, t, node, vpt);
  gw.setRndLimits(limits);
  // A window (not crossing) selection is the host's box test's.
  if (region.type == POINT_RGN || region.crossing) return gw.checkHitCode() ? 1 : 0;
  return 1;
}

void TeskFur::GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& box) {
  box.Init();
  box += Point3(-kBase, -kBase, 0);
  box += Point3(kBase, kBase, kApex);
}

void TeskFur::GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm, BOOL) {
  Box3 local;
  GetLocalBoundBox(t, nullptr, nullptr, local);
  if (!tm) {
    box = local;
    return;
  }
  box.Init();
  for (int i = 0; i < 8; i++) box += local[i] * *tm;
}

void TeskFur::GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {
  box.Init();
  if (!node) return;
  Box3 local;
  GetLocalBoundBox(t, node, vpt, local);
  const Matrix3 tm = hostkit::screenSizedTM(t, node, vpt);
  for (int i = 0; i < 8; i++) box += local[i] * tm;
  // The label may show: its extent counts whether it is on or not.
  if (vpt) {
    int w = 0, h = 0;
    vpt->getGW()->getTextExtents(kLabel, w, h);
    const Point3 origin = tm.GetTrans();
    const float pixel = vpt->GetVPWorldWidth(origin) / float(std::max(1, vpt->getGW()->getWinSizeX()));
    const float reach = pixel * float(std::max(w, h)) / 2;
    box += origin + Point3(reach, reach, reach);
    box += origin - Point3(reach, reach, reach);
  }
  box += preview.box;
}

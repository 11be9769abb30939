/*
 * Keeps a perspective viewport as matrices: setEye derives the eye's frame and its inverse and
 * hands the view to the graphics window, and the width, edge-on and snapping queries read that
 * state. SnapPoint casts a ray from the eye through a pixel onto a plane. The snap preview and
 * implicit grid calls only append a line to events.
 */
#include "platform/host/sdk/ViewExp.h"

#include "platform/host/sdk/HostWindow.h"

#include <cmath>

namespace {

Point3 normalized(const Point3& v) {
  const float l = v.Length();
  return l > 0 ? v / l : v;
}
std::string at(const IPoint2& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

}  // namespace

ViewExp::ViewExp(std::string name, int width, int height) : viewName(std::move(name)), gw(width, height) {
  window = CreateWindowExA(0, "Static", viewName.c_str(), 0, 0, 0, width, height, nullptr, 0, nullptr, nullptr);
  setEye({0, -100, 0}, {0, 0, 0}, viewFov);
}

ViewExp::~ViewExp() {
  if (window) DestroyWindow(window);
}

void ViewExp::setEye(const Point3& eye, const Point3& target, float fov) {
  // The eye's z points back from the target; x stays level (world z up).
  const Point3 back = normalized(eye - target);
  Point3 right = CrossProd({0, 0, 1}, back);
  // Looking straight up or down makes the cross product vanish, so world x stands in for it.
  if (right.Length() < 1e-6f) right = {1, 0, 0};
  right = normalized(right);
  const Point3 up = CrossProd(back, right);
  eyeTM = Matrix3(right, up, back, eye);
  worldToView = Inverse(eyeTM);
  viewFov = fov;
  gw.setView(worldToView, fov);
}

float ViewExp::GetVPWorldWidth(const Point3& p) const {
  const float depth = std::fabs((p * worldToView).z);
  // At depth 100 with the default angle of 0.785398 this gives 2 * 100 * tan(0.3927), about 82.8.
  return 2 * depth * std::tan(viewFov / 2);
}

bool ViewExp::constructionPlaneEdgeOn() const {
  const Point3 n = normalized(construction.GetRow(2));
  const float height = DotProd(eyeTM.GetTrans() - construction.GetTrans(), n);
  // The tolerance grows with the eye's distance from the world origin: at 99 units it is 0.01.
  return std::fabs(height) < 1e-4f * (1 + eyeTM.GetTrans().Length());
}

Point3 ViewExp::SnapPoint(const IPoint2& in, IPoint2& out, const Matrix3* plane, DWORD) {
  const Matrix3 cp = plane ? *plane : construction;
  // The focal length in pixels: 800 pixels at 90 degrees give 400, so the right edge lies at x = 1
  // for z = -1.
  const float f = 0.5f * float(gw.getWinSizeX()) / std::tan(viewFov / 2);
  const Point3 viewDir((float(in.x) - 0.5f * float(gw.getWinSizeX())) / f,
                       -(float(in.y) - 0.5f * float(gw.getWinSizeY())) / f, -1);
  const Point3 eye = eyeTM.GetTrans(), dir = normalized(eyeTM.VectorTransform(viewDir));
  const Point3 n = normalized(cp.GetRow(2)), origin = cp.GetTrans();
  const float denom = DotProd(dir, n);
  // A ray parallel to the plane gets -1 and so shares the fallback with a plane behind the eye.
  float t = std::fabs(denom) > 1e-9f ? DotProd(origin - eye, n) / denom : -1;
  Point3 world;
  if (t > 0) {
    world = eye + dir * t;
  } else {
    // The ray misses the plane: the point as far out as the plane's origin, dropped onto the plane.
    world = eye + dir * (origin - eye).Length();
    world = world - n * DotProd(world - origin, n);
  }
  const Point3 s = gw.worldToScreen(world);
  out = s.z > 0 ? IPoint2(int(std::lround(s.x)), int(std::lround(s.y))) : in;
  Point3 local = world * Inverse(cp);
  // Clears the rounding left over from the inverse.
  local.z = 0;
  return local;
}

void ViewExp::SnapPreview(const IPoint2& in, IPoint2&, const Matrix3*, DWORD) {
  events.push_back("snap preview at " + at(in));
}

void ViewExp::TrackImplicitGrid(const IPoint2& m, Matrix3*, ULONG) { events.push_back("track implicit grid at " + at(m)); }

void ViewExp::CommitImplicitGrid(const IPoint2& m, int mouseFlags, Matrix3*) {
  events.push_back("commit implicit grid at " + at(m) + " flags " + std::to_string(mouseFlags));
}

void ViewExp::ReleaseImplicitGrid() { events.push_back("release implicit grid"); }

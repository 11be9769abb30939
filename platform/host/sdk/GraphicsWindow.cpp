/*
 * Keeps what is drawn as a log and, in picking mode, tests it against the hit region. Primitives
 * given in object space go through record, which applies the current transform, projects with
 * worldToScreen, runs pick when GW_PICK is set and appends the entry. Transform, colour and limits
 * must therefore be set before the primitive they are meant for. hText starts from a screen point
 * instead and is neither transformed nor picked.
 */
#include "platform/host/sdk/GraphicsWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct UIColor {
  int index;
  Point3 color;
};
// The host's table: the selection white, the camera and its cone and target, the light objects, the clipping planes.
const UIColor kUIColors[] = {
    {COLOR_SELECTION, {1, 1, 1}},       {COLOR_FREEZE, {0.35f, 0.35f, 0.35f}}, {COLOR_CAMERA_OBJ, {0.34f, 0.59f, 0.66f}},
    {COLOR_CAMERA_CONE, {0.5f, 0.5f, 1}}, {COLOR_TARGET_LINE, {0.3f, 0.3f, 0.5f}}, {COLOR_LIGHT_OBJ, {0.9f, 0.8f, 0.2f}},
    {COLOR_CLIP_PLANE, {1, 0.5f, 0}},
};

// Values closer to zero than 5e-6 print as 0, which also hides the sign of -0, so rounding noise
// does not show in the text.
std::string number(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", std::fabs(v) < 5e-6f ? 0.0f : v);
  return b;
}
std::string point(const Point3& p) { return "(" + number(p.x) + "," + number(p.y) + "," + number(p.z) + ")"; }
std::string pixel(const Point3& s) {
  if (s.z <= 0) return "(behind)";
  return "(" + number(std::round(s.x * 10) / 10) + "," + number(std::round(s.y * 10) / 10) + ")";
}

// Distance of p from the segment a-b on the screen.
float segmentDistance(float px, float py, const Point3& a, const Point3& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  // t is the foot of the perpendicular as a fraction of a-b, clamped to stay on the segment. A
  // zero-length segment takes t = 0, giving the distance to a.
  float t = l2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / l2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  const float x = a.x + t * dx - px, y = a.y + t * dy - py;
  return std::sqrt(x * x + y * y);
}

// Whether the segment a-b meets the rectangle (Liang-Barsky clipping).
bool segmentMeetsRect(const Point3& a, const Point3& b, float x0, float y0, float x1, float y1) {
  float t0 = 0, t1 = 1;
  const float dx = b.x - a.x, dy = b.y - a.y;
  // Each i is one side of the rectangle: q is how far a lies inside it (negative when outside), p
  // how fast the segment moves outward.
  const float p[4] = {-dx, dx, -dy, dy}, q[4] = {a.x - x0, x1 - a.x, a.y - y0, y1 - a.y};
  for (int i = 0; i < 4; i++) {
    // Parallel to this side, so the segment is wholly outside it or not limited by it. A
    // zero-length segment takes this branch four times.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const float r = q[i] / p[i];
    // Negative p enters at r, positive p leaves. From (-10,5) to (10,5) against 0..10 on both
    // axes, the left side gives -10/-20 = 0.5, so t runs from 0.5 to 1 and the segment meets it.
    if (p[i] < 0) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
    if (t0 > t1) return false;
  }
  return true;
}

}  // namespace

Point3 GetUIColor(int index) {
  for (const UIColor& c : kUIColors)
    if (c.index == index) return c.color;
  return {0.5f, 0.5f, 0.5f};
}

void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsilon, const IPoint2* p) {
  hr = HitRegion();
  hr.type = type == HITTYPE_BOX ? RECT_RGN : type == HITTYPE_CIRCLE ? CIRCLE_RGN : POINT_RGN;
  hr.crossing = crossing;
  hr.epsilon = epsilon;
  if (!p) return;
  hr.a = p[0];
  hr.b = hr.type == POINT_RGN ? p[0] : p[1];
}

GraphicsWindow::GraphicsWindow(int width, int height) : width(width), height(height) { setView(Matrix3(), 0.785398f); }

void GraphicsWindow::setView(const Matrix3& w2v, float fov) {
  worldToView = w2v;
  // The clamp keeps the half angle above zero and below pi/2, so t stays positive and finite. A
  // width of 640 and an angle of 0.785398 give 320 / 0.41421, about 772.5.
  const float t = std::tan(std::clamp(fov, 0.01f, 3.1f) / 2);
  focal = 0.5f * float(width) / t;
}

Point3 GraphicsWindow::worldToScreen(const Point3& world) const {
  const Point3 v = world * worldToView;
  const float depth = -v.z;
  // Avoids dividing by a depth at or near zero; the depth is still returned, as its sign tells
  // callers the point is behind.
  if (depth <= 1e-6f) return {0, 0, depth};
  return {0.5f * float(width) + focal * v.x / depth, 0.5f * float(height) - focal * v.y / depth, depth};
}

void GraphicsWindow::setTransform(const Matrix3& m) {
  objectToWorld = m;
  GWRecord r;
  r.kind = GWRecord::Transform;
  r.transform = m;
  r.limits = limits;
  log.push_back(r);
}

// GW_PICK arrives through here and turns hit testing on or off for the primitives that follow.
void GraphicsWindow::setRndLimits(DWORD l) {
  limits = l;
  GWRecord r;
  r.kind = GWRecord::Limits;
  r.limits = l;
  log.push_back(r);
}

void GraphicsWindow::setColor(ColorType t, float red, float green, float blue) {
  if (t == LINE_COLOR) lineColor = {red, green, blue};
  if (t == TEXT_COLOR) textColor = {red, green, blue};
  GWRecord r;
  r.kind = GWRecord::Color;
  r.color = {red, green, blue};
  r.colorType = t;
  r.limits = limits;
  log.push_back(r);
}

void GraphicsWindow::record(GWRecord::Kind kind, int n, const Point3* xyz, const std::string& text) {
  GWRecord r;
  r.kind = kind;
  r.color = lineColor;
  r.limits = limits;
  r.text = text;
  for (int i = 0; i < n; i++) {
    r.world.push_back(xyz[i] * objectToWorld);
    r.screen.push_back(worldToScreen(r.world.back()));
  }
  // Must come before the push, which moves r.screen away.
  if (limits & GW_PICK) pick(r.screen, kind == GWRecord::Triangle);
  log.push_back(std::move(r));
}

void GraphicsWindow::pick(const std::vector<Point3>& s, bool closed) {
  const HitRegion& h = hitRegion;
  const float eps = float(h.epsilon);
  const size_t n = s.size();
  // A single point makes one edge from itself to itself. s must not be empty, or n - 1 would wrap
  // round.
  const size_t edges = n == 1 ? 1 : closed ? n : n - 1;
  for (size_t i = 0; i < edges; i++) {
    const Point3& a = s[i];
    const Point3& b = s[(i + 1) % n];
    // x and y of a point behind the eye are not pixels, so an edge with such an end is left out.
    if (a.z <= 0 || b.z <= 0) continue;
    bool met = false;
    float distance = 0;
    if (h.type == POINT_RGN) {
      distance = segmentDistance(float(h.a.x), float(h.a.y), a, b);
      met = distance <= eps;
    } else if (h.type == RECT_RGN) {
      // The corners may come in either order: x values 30 and 10 with a margin of 2 give 8 to 32.
      // The distance of a rectangle hit stays 0.
      const float x0 = float(std::min(h.a.x, h.b.x)) - eps, x1 = float(std::max(h.a.x, h.b.x)) + eps;
      const float y0 = float(std::min(h.a.y, h.b.y)) - eps, y1 = float(std::max(h.a.y, h.b.y)) + eps;
      auto inside = [&](const Point3& p) { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; };
      met = h.crossing ? segmentMeetsRect(a, b, x0, y0, x1, y1) : inside(a) && inside(b);
    } else {
      const float cx = float(h.a.x), cy = float(h.a.y);
      // Centre (100,100) and rim point (103,104) give a radius of 5, plus the margin.
      const float radius = std::hypot(float(h.b.x - h.a.x), float(h.b.y - h.a.y)) + eps;
      auto within = [&](const Point3& p) { return std::hypot(p.x - cx, p.y - cy) <= radius; };
      distance = segmentDistance(cx, cy, a, b);
      met = h.crossing ? distance <= radius : within(a) && within(b);
    }
    if (!met) continue;
    const DWORD d = DWORD(std::lround(distance));
    // Keeps the nearest hit across edges and primitives until clearHitCode; testing hit first lets
    // the first distance replace the initial 0.
    if (!hit || d < hitDistance) hitDistance = d;
    hit = true;
  }
}

void GraphicsWindow::segment(const Point3* xyz, int visible) {
  if (visible) record(GWRecord::Line, 2, xyz);
}

void GraphicsWindow::polyline(int ct, const Point3* xyz, const Point3*, int closed, const int* es) {
  if (ct < 1 || !xyz) return;
  if (!es) {
    std::vector<Point3> pts(xyz, xyz + ct);
    if (closed && ct > 2) pts.push_back(xyz[0]);
    record(GWRecord::Polyline, int(pts.size()), pts.data());
    return;
  }
  // Edges marked invisible break the line into visible runs.
  const int edges = closed ? ct : ct - 1;
  // A closed line reads ct entries of es, the last for the edge back to xyz[0]; an open one reads
  // ct - 1.
  for (int i = 0; i < edges; i++)
    if (es[i]) {
      const Point3 seg[2] = {xyz[i], xyz[(i + 1) % ct]};
      record(GWRecord::Line, 2, seg);
    }
}

void GraphicsWindow::triangle(const Point3* xyz, const Point3* rgb) {
  record(GWRecord::Triangle, 3, xyz);
  if (rgb) {
    // record has just appended this entry, so back() is this triangle.
    GWRecord& r = log.back();
    r.text = "vertex colors " + point(rgb[0]) + " " + point(rgb[1]) + " " + point(rgb[2]);
  }
}

void GraphicsWindow::triangleN(const Point3* xyz, const Point3* nor, const Point3*) {
  record(GWRecord::Triangle, 3, xyz);
  if (nor) log.back().text = "normals " + point(nor[0]) + " " + point(nor[1]) + " " + point(nor[2]);
}

void GraphicsWindow::marker(const Point3* xyz, MarkerType type) {
  static const char* const names[] = {"point", "hollow box", "plus", "x"};
  // CIRCLE_MRKR is 6, past the end of names, so it is handled before the clamp.
  record(GWRecord::Marker, 1, xyz, type == CIRCLE_MRKR ? "circle" : names[std::clamp(int(type), 0, 3)]);
}

void GraphicsWindow::text(const Point3* xyz, const MCHAR* s) { record(GWRecord::Text, 1, xyz, s ? s : ""); }

void GraphicsWindow::hText(const Point3* screen, const MCHAR* s) {
  if (!screen) return;
  GWRecord r;
  r.kind = GWRecord::Text;
  r.color = textColor;
  r.limits = limits;
  r.text = s ? s : "";
  r.screen.push_back(*screen);
  log.push_back(std::move(r));
}

void GraphicsWindow::getTextExtents(const MCHAR* s, int& cx, int& cy) const {
  cx = 8 * int(s ? std::strlen(s) : 0);
  cy = 14;
}

std::string GraphicsWindow::format(const GWRecord& r) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", unsigned(r.limits));
  auto path = [&](const char* name) {
    std::string s = name, screen;
    // A screen text has no world point.
    for (size_t i = 0; i < r.world.size(); i++) s += (i ? "-" : " ") + point(r.world[i]);
    for (size_t i = 0; i < r.screen.size(); i++) screen += (i ? "-" : " ") + pixel(r.screen[i]);
    return s + " screen" + screen + " color " + number(r.color.x) + "," + number(r.color.y) + "," +
           number(r.color.z) + " limits " + hex;
  };
  switch (r.kind) {
    case GWRecord::Transform: {
      std::string s = "transform";
      for (int i = 0; i < 4; i++) s += " " + point(r.transform.GetRow(i));
      return s;
    }
    case GWRecord::Color: {
      // In ColorType's order, as the enum value is the index.
      static const char* const types[] = {"line", "fill", "text"};
      return std::string("color ") + types[std::clamp(r.colorType, 0, 2)] + " " + number(r.color.x) + "," +
             number(r.color.y) + "," + number(r.color.z);
    }
    case GWRecord::Limits: return std::string("limits ") + hex;
    case GWRecord::Line: return path("line");
    case GWRecord::Polyline: return path("polyline");
    case GWRecord::Triangle: return path("triangle") + (r.text.empty() ? "" : " " + r.text);
    case GWRecord::Marker: return path("marker") + " " + r.text;
    case GWRecord::Text: return path("text") + " \"" + r.text + "\"";
  }
  return "";
}

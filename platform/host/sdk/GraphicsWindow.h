// The host's graphics window of a viewport, recording instead of drawing:
// what an object draws (lines, polylines, triangles with vertex colours,
// markers, text) is kept in order with the state it was drawn in (colour,
// render limits) and its points in world space and on the screen (pixels,
// x right, y down, through the viewport's perspective). In picking mode (the
// render limits hold GW_PICK) every primitive is also tested against the
// hit region: one that meets it sets the hit code with its distance in
// pixels. The user-interface colours (GetUIColor) are the host's table.
// The host owns the window with its viewport; main thread only.
#pragma once
#include "platform/host/sdk/IPoint2.h"
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/WindowTypes.h"

#include <string>
#include <vector>

// Render limits (getRndLimits/setRndLimits).
constexpr DWORD GW_WIREFRAME = 0x1;
constexpr DWORD GW_ILLUM = 0x2;
constexpr DWORD GW_COLOR_VERTS = 0x400;  // triangles take their vertex colours
constexpr DWORD GW_PICK = 0x1000;
constexpr DWORD GW_Z_BUFFER_OFF = 0x200000;  // drawn over what lies in front

// The colours a window keeps.
enum ColorType { LINE_COLOR = 0, FILL_COLOR, TEXT_COLOR };
enum MarkerType { POINT_MRKR = 0, HOLLOW_BOX_MRKR, PLUS_SIGN_MRKR, X_MRKR, CIRCLE_MRKR = 6 };

// Hit tests: what the host asks for (HitTest's type) and the region made of it.
constexpr int HITTYPE_POINT = 1, HITTYPE_BOX = 2, HITTYPE_CIRCLE = 3;
constexpr int POINT_RGN = 0x1, RECT_RGN = 0x2, CIRCLE_RGN = 0x4;
// HitTest's flag: only what is selected counts.
constexpr int HIT_SELONLY = 0x1;

// The host's user-interface colours of GetUIColor.
constexpr int COLOR_SELECTION = 0;
constexpr int COLOR_FREEZE = 2;
constexpr int COLOR_CAMERA_OBJ = 30;
constexpr int COLOR_CAMERA_CONE = 31;
constexpr int COLOR_LIGHT_OBJ = 35;
constexpr int COLOR_TARGET_LINE = 36;
constexpr int COLOR_CLIP_PLANE = 50;
// The colour of index i (components 0 to 1); grey for an index the table lacks.
HOSTUI_API Point3 GetUIColor(int index);

struct HitRegion {
  int type = POINT_RGN;
  int crossing = 1;  // a rectangle or circle: 1 hits on touching, 0 only on enclosing
  int epsilon = 0;   // pixels of margin
  IPoint2 a, b;      // the point, the rectangle's corners, or the circle's centre and a point on it
};
// The region of a hit test of `type` at p (a box and a circle take p[0] and p[1]).
HOSTUI_API void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsilon, const IPoint2* p);

// One drawn primitive as the window recorded it.
struct GWRecord {
  enum Kind { Transform, Color, Limits, Line, Polyline, Triangle, Marker, Text } kind = Line;
  std::vector<Point3> world;   // the points in world space
  std::vector<Point3> screen;  // x, y in pixels and the depth in front of the eye (<= 0: behind)
  Point3 color;                // for Color, and the line colour of a primitive
  Matrix3 transform;           // for Transform
  DWORD limits = 0;            // the render limits it was drawn under
  int colorType = LINE_COLOR;
  std::string text;
};

class HOSTUI_API GraphicsWindow {
public:
  GraphicsWindow(int width, int height);

  // The viewport: world to view (the eye looks along -z) and the horizontal view angle.
  void setView(const Matrix3& worldToView, float fov);
  int getWinSizeX() const { return width; }
  int getWinSizeY() const { return height; }

  void setTransform(const Matrix3& m);
  Matrix3 getTransform() const { return objectToWorld; }
  DWORD getRndLimits() const { return limits; }
  void setRndLimits(DWORD l);
  void setColor(ColorType t, float r, float g, float b);
  void setColor(ColorType t, const Point3& c) { setColor(t, c.x, c.y, c.z); }

  // Points are in the current transform's space.
  void segment(const Point3* xyz, int visible);
  void startSegments() {}
  void endSegments() {}
  // ct points; closed joins the last to the first; es (may be null) marks each edge's visibility.
  void polyline(int ct, const Point3* xyz, const Point3* rgb, int closed, const int* es);
  void triangle(const Point3* xyz, const Point3* rgb);
  // A filled triangle with a normal per corner (uvw unused).
  void triangleN(const Point3* xyz, const Point3* nor, const Point3* uvw);
  void marker(const Point3* xyz, MarkerType type);
  void text(const Point3* xyz, const MCHAR* s);
  // A text at a screen point (x, y in pixels, z the depth), recorded in the text colour.
  void hText(const Point3* screen, const MCHAR* s);
  // A text's size in pixels (8 wide a character, 14 high).
  void getTextExtents(const MCHAR* s, int& cx, int& cy) const;

  // The screen point of a world point: pixels and the depth in front of the eye.
  Point3 worldToScreen(const Point3& world) const;

  void setHitRegion(const HitRegion& region) { hitRegion = region; }
  void clearHitCode() { hit = false, hitDistance = 0; }
  BOOL checkHitCode() const { return hit; }
  DWORD getHitDistance() const { return hitDistance; }

  const std::vector<GWRecord>& records() const { return log; }
  void clearRecords() { log.clear(); }
  // The record as one line: "line (x,y,z)-(x,y,z) screen (x,y)-(x,y) color r,g,b limits 0x..", etc.
  static std::string format(const GWRecord& r);

private:
  void record(GWRecord::Kind kind, int n, const Point3* xyz, const std::string& text = "");
  // Tests the screen path (closed or not) against the hit region.
  void pick(const std::vector<Point3>& screen, bool closed);

  int width, height;
  Matrix3 worldToView;
  float focal = 1;  // pixels per unit of view slope
  Matrix3 objectToWorld;
  DWORD limits = GW_WIREFRAME;
  Point3 lineColor{1, 1, 1};
  Point3 textColor{1, 1, 1};
  HitRegion hitRegion;
  bool hit = false;
  DWORD hitDistance = 0;
  std::vector<GWRecord> log;
};

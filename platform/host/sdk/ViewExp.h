// A viewport of the host as an object sees it while it draws, is hit
// tested or is created: its recording graphics window, the eye (a
// perspective view along the eye's -z), the world width it shows at a
// point, the host's non-scaling object size, the construction plane (the
// home grid: world XY unless set) with its edge-on test, snapping in 3D (a
// screen point onto the construction plane), and the implicit grid, whose
// calls are recorded. The host owns its viewports; main thread only.
#pragma once
#include "platform/host/sdk/GraphicsWindow.h"

#include <string>
#include <vector>

// SnapPoint's flag: snap in 3D (onto the construction plane).
constexpr DWORD SNAP_IN_3D = 0x0;

class HOSTUI_API ViewExp {
public:
  // A viewport of `width` x `height` pixels with its own window.
  ViewExp(std::string name, int width, int height);
  ~ViewExp();
  ViewExp(const ViewExp&) = delete;
  ViewExp& operator=(const ViewExp&) = delete;

  // The eye looks from `eye` towards `at` with the horizontal angle fov (radians), world z up.
  void setEye(const Point3& eye, const Point3& at, float fov);
  const std::string& name() const { return viewName; }
  HWND GetHWnd() const { return window; }
  GraphicsWindow* getGW() { return &gw; }
  BOOL IsPerspView() const { return TRUE; }
  // World to view, and the eye's frame in the world.
  Matrix3 getViewTM() const { return worldToView; }
  Point3 eyePosition() const { return eyeTM.GetTrans(); }
  float fov() const { return viewFov; }

  // The width of the world the viewport shows at the depth of p.
  float GetVPWorldWidth(const Point3& p) const;
  // The host's setting for objects that keep their size on the screen (the units of 360 across the view).
  float NonScalingObjectSize() const { return nonScalingSize; }
  void setNonScalingObjectSize(float s) { nonScalingSize = s; }

  // The construction plane's frame (its z is the normal) in the world.
  Matrix3 GetConstructionTM() const { return construction; }
  void setConstructionTM(const Matrix3& m) { construction = m; }
  // The construction plane seen edge-on: the eye lies in it.
  bool constructionPlaneEdgeOn() const;

  // The screen point `in` carried onto the construction plane, in the plane's
  // coordinates (z 0); `out` gets the screen point of the result.
  Point3 SnapPoint(const IPoint2& in, IPoint2& out, const Matrix3* plane = nullptr, DWORD flags = 0);
  void SnapPreview(const IPoint2& in, IPoint2& out, const Matrix3* plane = nullptr, DWORD flags = 0);
  void TrackImplicitGrid(const IPoint2& m, Matrix3* mat = nullptr, ULONG hitTestFlags = 0);
  void CommitImplicitGrid(const IPoint2& m, int mouseFlags, Matrix3* mat = nullptr);
  void ReleaseImplicitGrid();

  // What the viewport was asked that shows nothing (snap preview, implicit grid), in order.
  std::vector<std::string> events;

private:
  std::string viewName;
  HWND window = nullptr;
  GraphicsWindow gw;
  Matrix3 eyeTM, worldToView, construction;
  float viewFov = 0.785398f;
  float nonScalingSize = 1;
};

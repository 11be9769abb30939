// What the perspective tests share: a projector's frame (a position and a
// turn about y) with its pinhole projection worked out here, and the rig
// that takes a projection and its camera plug-ins through the settings
// calls and the frame as the core does.
#pragma once
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskSequenceData.h"
#include "raycast/settingsbase/TeskRenderSettings.h"
#include "textures/framework/tests/TextureRig.h"

#include <cmath>
#include <string>

namespace projtest {

using namespace textest;

inline LoadedLibrary& projectionLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_UVWGenProjection.so");
  return lib;
}
inline LoadedLibrary& renderViewLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_RenderView.so");
  return lib;
}
inline LoadedLibrary& cameraPhysicalLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_CameraPhysical.so");
  return lib;
}
inline LoadedLibrary& projectionTestPlugins() {
  static LoadedLibrary lib(testPluginPath("TestProjectionPlugins"));
  return lib;
}

// A camera at `position` turned by `angle` about y, looking down its -z.
struct Projector {
  Vector position;
  float angle;
  float fov;  // horizontal, radians
  Vector right() const { return Vector(std::cos(angle), 0, -std::sin(angle)); }
  Vector up() const { return Vector(0, 1, 0); }
  Vector back() const { return Vector(std::sin(angle), 0, std::cos(angle)); }
  Transform transform() const { return Transform(Matrix(right(), up(), back()), position); }
  // The image position of p on a width x height image (y down), and
  // whether p lies in front.
  bool project(const Vector& p, int width, int height, double& x, double& y) const {
    const Vector q = p - position;
    const double cx = dotf(q, right()), cy = dotf(q, up()), cz = -double(dotf(q, back()));
    const double s = 2 * std::tan(0.5 * double(fov)) / width;  // image-plane units per pixel
    x = width / 2.0 + cx / cz / s;
    y = height / 2.0 - cy / cz / s;
    return cz > 0;
  }
};

// A projection and its camera plug-ins on a renderer of one thread.
struct PerspectiveRig {
  explicit PerspectiveRig(int width = 40, int height = 30) {
    TeskFrameData& f = rig.renderer.getFrameData();
    f.output.imgWidth = width;
    f.output.imgHeight = height;
  }
  // A render view of the projector, the projector's camera only.
  TextureRig::Texture& view(const Projector& p) {
    return rig.make(renderViewLibrary(), "RenderView",
                    {{"transform", XF(p.transform())}, {"fov", F(p.fov)}, {"dont_affect_settings", B(true)}});
  }
  TextureRig::Texture& projection(const Params& params) {
    Params all = params;
    all.push_back({"type", I(8)});
    proj = &rig.make(projectionLibrary(), "UVWGenProjection", all);
    gen = proj->plugin ? uvwGenOf(proj->plugin) : nullptr;
    return *proj;
  }
  // The core's settings calls with its records, then the render and the frame.
  void begin() {
    auto* settings = static_cast<RenderSettingsInterface*>(proj->plugin->getInterface(EXT_RENDER_SETTINGS));
    settings->setupSequenceData(rig.renderer.getSequenceData());
    settings->setupFrameData(rig.renderer.getFrameData());
    rig.begin();
  }
  // The context at hit point p with normal n, seen along `dir`.
  TeskContext& at(const Vector& p, const Vector& n = Vector(0, 0, 1), const Vector& dir = Vector(0, 0, -1)) {
    TeskContext& rc = rig.next();
    rc.renderer = &rig.renderer;
    rc.rayresult.hitPoint = rc.currentPoint = rc.referencePoint = TracePoint(p);
    rc.rayresult.normal = n;
    rc.rayDir = dir;
    return rc;
  }

  TextureRig rig;
  TextureRig::Texture* proj = nullptr;
  UVWGenInterface* gen = nullptr;
};

}  // namespace projtest

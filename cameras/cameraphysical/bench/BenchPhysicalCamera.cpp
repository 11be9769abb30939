// bench_physicalcamera: primary rays per second of the built CameraPhysical
// camera (each getScreenRay makes five lens rays: the ray and its four
// derivative neighbours), plain, with depth of field and five blades, and
// with a quadratic bend, beside the core's pinhole sampler and beside the
// default ray server tracing the same rays into the Stanford bunny, all on
// one thread in the same run.
#include "cameras/samplers/CameraSamplers.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/LoadedLibrary.h"
#include "raycast/rayserver/DefaultRayServer.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// Seconds from a steady clock, so a change of the system time during a pass cannot distort a
// difference of two readings.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct AcceptFirst : IntersectCallback {
  // Does no shading or filtering, which keeps the callback's own cost out of the ray server's
  // timing.
  int hit(RayRecord&, int, int) override { return 0; }
};

constexpr int W = 640, H = 480;

// Rays per second of a camera over the image (the best of three passes); the rays it made.
double raysPerSecond(TeskCamera& camera, std::vector<TraceRay>& rays) {
  double best = 1e30;
  // Repeating also drops the cost of growing the vector: clear keeps its capacity, so later passes
  // append without reallocating.
  for (int pass = 0; pass < 3; pass++) {
    rays.clear();
    const double t0 = now();
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        TraceRay ray;
        double minT, maxT;
        RayDerivatives d;
        // Samples pixel centres with the same remaining arguments throughout, so the cameras are
        // compared on equal input. A refused ray is not stored, though its pixel still counts in
        // the rate.
        if (camera.getScreenRay(x + 0.5, y + 0.5, 0, 0.3f, 0.6f, ray, minT, maxT, &d, nullptr)) rays.push_back(ray);
      }
    best = std::min(best, now() - t0);
  }
  // Counts pixels asked for, not rays kept: 307200 pixels in 0.1 s give 3.072 million per second.
  return double(W) * H / best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : TESK_DATA_DIR "/meshes/stanford-bunny.obj";
  ObjMesh mesh;
  std::string error;
  if (!readObjMesh(path, mesh, error)) {
    std::fprintf(stderr, "bench_physicalcamera: %s\n", error.c_str());
    return 1;
  }
  // Declared ahead of the plug-ins made from it and destroyed after them, as their code lives in
  // this library.
  LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_CameraPhysical.so");
  PluginDesc* desc = lib.find("CameraPhysical");
  if (!desc) {
    std::fprintf(stderr, "bench_physicalcamera: no CameraPhysical in %s\n", TESK_PLUGIN_DIR);
    return 1;
  }
  TeskRaycast::DefaultRayServer server;
  // Flattens each face into nine floats, corner by corner, and numbers the triangles from 1. All
  // must be added before build.
  for (int f = 0; f < mesh.numFaces(); f++) {
    float v[9];
    for (int k = 0; k < 3; k++)
      for (int a = 0; a < 3; a++) v[3 * k + a] = mesh.vertices[size_t(mesh.faces[3 * size_t(f) + k])][a];
    server.addStaticTriangle(nullptr, f + 1, v);
  }
  ThreadManager manager(1);
  server.build(1, nullptr, nullptr, &manager);

  TeskRenderer renderer;
  TeskFrameData& fdata = renderer.getFrameData();
  const Vector eye(-0.04f, 0.17f, 0.40f), view = normalize(Vector(0.02f, -0.08f, -0.4f));
  const Vector right = normalize(crossf(view, Vector(0, 1, 0))), up = crossf(right, view);
  // The camera looks down its negative z axis, hence -view. The axes are orthonormal, so the
  // transpose is the inverse, and the offset -(inv * eye) takes the eye to the origin.
  const Matrix m(right, up, -view), inv = m.transposed();
  const Vector back = inv * eye;
  fdata.camToWorld = TraceTransform(m, TracePoint(eye));
  fdata.worldToCam = TraceTransform(inv, TracePoint(-back.x, -back.y, -back.z));
  fdata.output.imgWidth = W;
  fdata.output.imgHeight = H;
  // Serves the pinhole only, which is timed first; each physical camera's setupFrameData
  // overwrites it later.
  fdata.fov = 0.7f;

  std::unique_ptr<CameraSampler> pinhole(createCameraSampler(0, 0, nullptr));
  pinhole->frameBegin(&renderer);
  std::vector<TraceRay> rays;
  const double pinholeSpeed = raysPerSecond(*pinhole, rays);

  struct Setting {
    const char* label;
    std::vector<std::pair<const char*, TeskParamValue>> params;
  };
  // Each setting gets a new plug-in, so parameters it does not name are at their defaults and
  // nothing carries over from the row before.
  const Setting settings[] = {
      {"plain", {{"target_distance", TeskParamValue::ofFloat(0.4)}}},
      {"dof, 5 blades", {{"target_distance", TeskParamValue::ofFloat(0.4)}, {"use_dof", TeskParamValue::ofBool(true)},
                          {"blades_enable", TeskParamValue::ofBool(true)}}},
      {"quadratic bend", {{"target_distance", TeskParamValue::ofFloat(0.4)}, {"distortion", TeskParamValue::ofFloat(0.2)}}},
  };
  std::printf("camera rays %dx%d, one thread, into %s (%d triangles); each physical ray is five lens rays\n", W, H,
              path.c_str(), mesh.numFaces());
  std::printf("  %-18s %8.2f Mrays/s\n", "core pinhole", pinholeSpeed * 1e-6);
  for (const Setting& s : settings) {
    Plugin* plugin = desc->newPlugin(nullptr);
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    auto* ext = static_cast<RenderSettingsInterface*>(plugin->getInterface(EXT_RENDER_SETTINGS));
    for (const auto& [name, value] : s.params) tesk->setParameter(new TeskPluginParameter(name, value));
    TeskSequenceData& sdata = renderer.getSequenceData();
    // Emptied so that the camera read from the slot below is the one this plug-in put there, which
    // it does because dont_affect_settings is off by default.
    sdata.camera = nullptr;
    ext->setupSequenceData(sdata);
    // Comes before setupFrameData, which needs the stored renderer to read the scene's units and
    // frame rate.
    tesk->renderBegin(&renderer);
    ext->setupFrameData(fdata);
    tesk->frameBegin(&renderer);
    TeskCamera& camera = *sdata.camera;
    // With dont_affect_settings off the plug-in does not forward its hooks to the camera, so the
    // benchmark calls them itself. frameBegin sets up the lens and must precede the first ray.
    camera.renderBegin(&renderer);
    camera.frameBegin(&renderer);
    const double speed = raysPerSecond(camera, rays);
    AcceptFirst accept;
    const double t0 = now();
    // Traces the rays of the camera's last pass, with a fresh record for each so that no earlier
    // hit shortens the search.
    for (const TraceRay& r : rays) {
      RayRecord rec;
      const double o[3] = {r.p.x, r.p.y, r.p.z};
      rec.setRay(o, r.dir, 0.0, 1e30);
      server.intersect(rec, 0, &accept, 0.0);
    }
    // Divides by the rays really traced, which can be fewer than the pixels.
    const double traceSpeed = double(rays.size()) / (now() - t0);
    std::printf("  %-18s %8.2f Mrays/s | %5.2fx the pinhole | ray server %6.2f Mrays/s, speed ratio %6.1f\n", s.label,
                speed * 1e-6, speed / pinholeSpeed, traceSpeed * 1e-6, speed / traceSpeed);
    // The camera is a member of the plug-in, so its hooks must finish before deletePlugin;
    // frameEnd also returns its shading contexts to the renderer.
    camera.frameEnd(&renderer);
    tesk->frameEnd(&renderer);
    camera.renderEnd(&renderer);
    tesk->renderEnd(&renderer);
    desc->deletePlugin(plugin);
  }
  return 0;
}

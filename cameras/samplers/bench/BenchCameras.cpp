// bench_cameras: for each camera type, the primary rays per second of its
// sampler (with derivatives, one thread) beside the default ray server
// tracing the same rays into the Stanford bunny on one thread in the same
// run (the yardstick: a camera ray should cost a small share of its trace).
#include "cameras/samplers/CameraSamplers.h"
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "platform/meshio/ObjMesh.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct AcceptFirst : IntersectCallback {
  int hit(RayRecord&, int, int) override { return 0; }
};

}  // namespace

int main(int argc, char** argv) {
  const std::string path = argc > 1 ? argv[1] : TESK_DATA_DIR "/meshes/stanford-bunny.obj";
  ObjMesh mesh;
  std::string error;
  if (!readObjMesh(path, mesh, error)) {
    std::fprintf(stderr, "bench_cameras: %s\n", error.c_str());
    return 1;
  }
  TeskRaycast::DefaultRayServer server;
  for (int f = 0; f < mesh.numFaces(); f++) {
    float v[9];
    for (int k = 0; k < 3; k++)
      for (int a = 0; a < 3; a++) v[3 * k + a] = mesh.vertices[size_t(mesh.faces[3 * size_t(f) + k])][a];
    server.addStaticTriangle(nullptr, f + 1, v);
  }
  ThreadManager manager(1);
  server.build(1, nullptr, nullptr, &manager);

  const int W = 640, H = 480;
  TeskRenderer renderer;
  TeskFrameData& fdata = renderer.getFrameData();
  // The bunny seen from the front, a little above.
  const Vector eye(-0.04f, 0.17f, 0.40f), view = normalize(Vector(0.02f, -0.08f, -0.4f));
  const Vector right = normalize(crossf(view, Vector(0, 1, 0))), up = crossf(right, view);
  fdata.camToWorld = TraceTransform(Matrix(right, up, -view), TracePoint(eye));
  fdata.output.imgWidth = W;
  fdata.output.imgHeight = H;
  fdata.fov = 0.7f;
  fdata.camera.autoFit = 1;
  const char* names[] = {"pinhole", "spherical", "cylindrical", "cylindrical ortho", "box", "fish-eye",
                         "warped spherical", "orthographic"};
  std::printf("camera rays %dx%d, one thread, into %s (%d triangles)\n", W, H, path.c_str(), mesh.numFaces());
  for (int type = 0; type < 8; type++) {
    std::unique_ptr<CameraSampler> camera(createCameraSampler(type, 0, nullptr));
    camera->frameBegin(&renderer);
    std::vector<TraceRay> rays;
    rays.reserve(size_t(W) * H);
    // Camera rays: the best of three passes over the image.
    double best = 1e30;
    for (int pass = 0; pass < 3; pass++) {
      rays.clear();
      const double t0 = now();
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          TraceRay ray;
          double minT, maxT;
          RayDerivatives d;
          if (camera->getScreenRay(x + 0.5, y + 0.5, 0, 0.3f, 0.6f, ray, minT, maxT, &d, nullptr)) rays.push_back(ray);
        }
      best = std::min(best, now() - t0);
    }
    const double cameraSpeed = double(W) * H / best;
    // The yardstick: the same rays traced by the ray server.
    AcceptFirst accept;
    const double t0 = now();
    for (const TraceRay& r : rays) {
      RayRecord rec;
      const double o[3] = {r.p.x, r.p.y, r.p.z};
      rec.setRay(o, r.dir, 0.0, 1e30);
      server.intersect(rec, 0, &accept, 0.0);
    }
    const double traceSpeed = double(rays.size()) / (now() - t0);
    std::printf("  %-18s sampler %8.2f Mrays/s | ray server %6.2f Mrays/s | speed ratio %6.1f\n", names[type],
                cameraSpeed * 1e-6, traceSpeed * 1e-6, cameraSpeed / traceSpeed);
  }
  return 0;
}

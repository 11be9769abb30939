// TexDirt per shading point beside its yardstick, measured in the same run:
// the built tesk_TexDirt.so at 16 subdivs (256 probe rays, each a nearest-hit
// query of an Embree 3 scene) at points on the floor of a corner of three
// walls, beside as many bare occlusion queries (rtcOccluded1) of the same
// scene along cosine-distributed directions from the same points, as a
// ratio: what the sampler, the lists and the blend cost over the rays
// themselves.
#include "framework/DefaultTeskShadeData.h"
#include "framework/TeskShadeData.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"
#include "platform/testing/EmbreeScene.h"
#include "platform/testing/LoadedLibrary.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

const int points = 2000;
const int rounds = 3;
const int subdivs = 16;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A floor and three walls, 4 units each way.
void corner(std::vector<Vector>& v, std::vector<int>& f) {
  auto quad = [&](Vector a, Vector b, Vector c, Vector d) {
    // The index of the quad's first corner must be read before the insert. The second quad gets i
    // = 4 and the triangles 4, 5, 6 and 4, 6, 7.
    const int i = int(v.size());
    v.insert(v.end(), {a, b, c, d});
    f.insert(f.end(), {i, i + 1, i + 2, i, i + 2, i + 3});
  };
  quad({-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2});
  quad({-2, 0, -2}, {-2, 4, -2}, {2, 4, -2}, {2, 0, -2});
  quad({-2, 0, -2}, {-2, 0, 2}, {-2, 4, 2}, {-2, 4, -2});
  quad({2, 0, -2}, {2, 4, -2}, {2, 4, 2}, {2, 0, 2});
}

struct Object : TeskShadeData {
  struct Default : DefaultTeskShadeData {
    int getInstanceID() override { return 1; }
    int queryMaterial(TeskContext&, void*, void*) override { return 0; }
    PluginBase* getPlugin() override { return nullptr; }
  } base;
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_DEFAULT_SHADE_DATA ? &base : TeskShadeData::getInterface(id);
  }
};

// The context TexDirt traces its probe rays through: each query goes to the Embree scene, and the
// random numbers come from the generator that main also uses for the yardstick.
struct Probe : TeskContext {
  const EmbreeScene* scene = nullptr;
  Object* object = nullptr;
  std::mt19937* rng = nullptr;
  // The bound lies just below 1, so a draw rounded up to it still stays under 1.
  float getDMCParam(int) override { return std::uniform_real_distribution<float>(0, 0.9999999f)(*rng); }
  int findNearestHit() override {
    // The near limit is at least 1e-4, the tnear that occluded uses, so with a smaller rayMin both
    // measurements skip the same stretch at the ray's start.
    const EmbreeScene::Hit h =
        scene->nearest(rayOrigin.toVector(), rayDir, float(std::max(rayMin, 1e-4)), float(rayMax));
    if (!h.hit) return 0;
    rayresult = TeskHitResult();
    rayresult.distance = h.distance;
    rayresult.shadeData = object;
    rayresult.surfaceTag = int64_t(h.face) + 1;
    return 1;
  }
};

struct Point : TeskContext {
  Probe probe;
  // Hands out the one member probe each time without allocating, so a second spawn overwrites the
  // first and only one can be in use at once. Its origin is the hitPoint that main sets for the
  // current point.
  TeskContext* newSpawnContext(int, const Color&, unsigned, const Vector&) override {
    probe.rayOrigin = rayresult.hitPoint;
    probe.rayDepth = rayDepth + 1;
    return &probe;
  }
};

bool occluded(RTCScene scene, const Vector& o, const Vector& d, float tfar) {
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  RTCRay r{};
  r.org_x = o.x, r.org_y = o.y, r.org_z = o.z;
  r.dir_x = d.x, r.dir_y = d.y, r.dir_z = d.z;
  r.tnear = 1e-4f;
  r.tfar = tfar;
  r.mask = 0xFFFFFFFF;
  rtcOccluded1(scene, &context, &r);
  // Embree reports an occluder by setting tfar to negative infinity and leaves it unchanged on a
  // miss, so the sign is the answer.
  return r.tfar < 0;
}

}  // namespace

int main() {
  LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexDirt.so");
  PluginDesc* desc = lib.find("TexDirt");
  if (!desc) {
    std::printf("bench_dirt: tesk_TexDirt is not built\n");
    return 1;
  }
  std::vector<Vector> vertices;
  std::vector<int> faces;
  corner(vertices, faces);
  RTCDevice device = rtcNewDevice(nullptr);
  int status = 0;
  {
    // The scene lives in this inner block so that it is destroyed before rtcReleaseDevice runs
    // below.
    EmbreeScene scene(device, vertices, faces);
    ThreadManager threads(1);
    TeskRenderer renderer;
    renderer.getSequenceData().threadManager = &threads;
    Plugin* plugin = desc->newPlugin(nullptr);
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    tesk->setParameter(new TeskPluginParameter("subdivs", TeskParamValue::ofInt(subdivs)));
    tesk->setParameter(new TeskPluginParameter("radius", TeskParamValue::ofFloat(3)));
    tesk->renderBegin(&renderer);
    tesk->frameBegin(&renderer);
    auto* dirt = static_cast<TextureInterface*>(plugin->getInterface(EXT_TEXTURE));

    std::mt19937 rng(161);
    std::uniform_real_distribution<float> at(-1.9f, 1.9f);
    std::vector<Vector> spots(points);
    for (Vector& p : spots) p = Vector(at(rng), 1e-3f, at(rng));
    Object object;
    Point rc;
    rc.probe.scene = &scene;
    rc.probe.object = &object;
    rc.probe.rng = &rng;
    rc.hitFlags = hitFlagSurface;
    rc.rayDir = normalize(Vector(0.3f, -1, 0.2f));
    rc.rayresult.normal = rc.rayresult.gnormal = Vector(0, 1, 0);
    rc.rayresult.shadeData = &object;
    // Summing the results into sink and testing it at the end keeps the compiler from dropping the
    // measured work.
    double sink = 0, dirtBest = 1e30, rayBest = 1e30;
    int stamp = 0;
    const int rays = subdivs * subdivs;
    for (int r = 0; r < rounds; r++) {
      double t0 = now();
      for (const Vector& p : spots) {
        // A fresh stamp for each look-up keeps TexDirt's result cache from answering, so that
        // later rounds trace their rays again.
        rc.shadeStamp = ++stamp;
        rc.rayresult.hitPoint = rc.currentPoint = rc.referencePoint = TracePoint(p);
        sink += dirt->getTexColor(rc).color.r;
      }
      // The fastest round counts, as the one least disturbed by other load.
      dirtBest = std::min(dirtBest, now() - t0);
      t0 = now();
      int blocked = 0;
      for (const Vector& p : spots)
        for (int i = 0; i < rays; i++) {
          // Taking the height as sqrt(u) gives the cosine distribution. u is stratified over the
          // 256 rays: i = 0 gives u = 0.00195 and a height of 0.044, almost along the floor. The
          // random phi and the trigonometry are part of the yardstick's time.
          const float u = (float(i) + 0.5f) / float(rays), phi = 6.2831853f * std::uniform_real_distribution<float>()(rng);
          const float s = std::sqrt(1 - u);
          // The reach of 3 equals the radius given to TexDirt and must change with it.
          blocked += occluded(scene.get(), p, Vector(s * std::cos(phi), std::sqrt(u), s * std::sin(phi)), 3);
        }
      rayBest = std::min(rayBest, now() - t0);
      sink += blocked;
    }
    const double dirtNs = 1e9 * dirtBest / points, rayNs = 1e9 * rayBest / points;
    std::printf("%-44s %12s %7s   (yardstick: %d bare occlusion queries, %.0f ns per point)\n", "figure", "ns/point",
                "ratio", rays, rayNs);
    std::printf("%-44s %12.0f %7.2f\n", "TexDirt, 16 subdivs, corner of three walls", dirtNs, dirtNs / rayNs);
    if (sink < 0) status = 2;
    tesk->frameEnd(&renderer);
    tesk->renderEnd(&renderer);
    desc->deletePlugin(plugin);
  }
  rtcReleaseDevice(device);
  return status;
}

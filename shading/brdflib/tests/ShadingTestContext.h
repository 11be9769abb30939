// A shading context for testing BSDFs without a render loop: a hit at the
// origin with normal +z seen along a chosen direction, children that "trace"
// a uniform environment (or a colour and distance the test sets), sampler
// values from a seeded stream, and a record of what the BSDF asked for.
#pragma once
#include "platform/core/TeskContext.h"

#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

namespace TUtils {

class ShadingTestContext : public TeskContext {
public:
  explicit ShadingTestContext(uint64_t seed = 1) : state(seed * 0x9E3779B97F4A7C15ull + 1) {
    rayresult.normal = rayresult.gnormal = rayresult.diffuseNormal = Vector(0, 0, 1);
    rayresult.hitPoint = TracePoint(0, 0, 0);
    rayresult.distance = 1;
    hitFlags = hitFlagSurface;
    rayDir = Vector(0, 0, -1);
  }

  // Looks at the hit along `d` (unit), from the front when d.z < 0.
  void lookAlong(const Vector& d) {
    rayDir = d;
    rayresult.backFace = dotf(d, rayresult.gnormal) > 0;
  }

  TeskContext* newSpawnContext(int kind, const Color& filter, unsigned flags, const Vector& normal) override {
    if (refuseChildren) return nullptr;
    ShadingTestContext& c = children.emplace_back(seedOf(children.size()));
    c.parent = this;
    c.environment = environment;
    c.tracedColor = tracedColor;
    c.useTracedColor = useTracedColor;
    c.tracedDistance = tracedDistance;
    c.tracedHits = tracedHits;
    c.tracedAlpha = tracedAlpha;
    c.rayType = kind;
    c.rayFlags = flags;
    c.rayDepth = rayDepth + 1;
    c.giDepth = giDepth;
    c.wavelength = wavelength;  // a child carries its spawner's wavelength, as the render loop's do
    c.threadIndex = threadIndex;
    c.renderer = renderer;
    c.options = options;
    c.spawnFilter = filter;
    c.spawnNormal = normal;
    c.pathMultiplier = pathMultiplier * filter;
    c.rayOrigin = rayresult.hitPoint;
    c.channels = childChannels;
    spawned++;
    return &c;
  }
  void releaseContext(TeskContext*) override { released++; }

  // The child's colour: the set colour when the test gave one, else the
  // environment; a hit at tracedDistance when tracedHits.
  Color trace() override {
    traced++;
    tracedDirections.push_back(rayDir);
    tracedWavelengths.push_back(wavelength);
    hitFlags = tracedHits ? hitFlagSurface : 0;
    rayresult.distance = tracedDistance;
    mtlresult.color = useTracedColor ? tracedColor : environment;
    mtlresult.transparency = Color(0.0f);
    mtlresult.alpha = tracedAlpha;
    mtlresult.alphaTransparency = Color(0.0f);
    return mtlresult.color;
  }
  Color getEnvironment() override { return environment; }
  Color evalDiffuse() override { return diffuseLighting; }
  float getDMCParam(int dimension) override { return float(next()); }
  TeskVolume* getVolumeStack(TeskVolume* inside) override {
    if (!inside) return travelsIn;
    for (size_t i = 0; i + 1 < volumeStack.size(); i++)
      if (volumeStack[i + 1] == inside) return volumeStack[i];
    return nullptr;
  }
  void coreTraceForward(BRDFSampler& brdf, int doDiffuse) override { coreTraced++; }

  double next() { return double((state = state * 6364136223846793005ull + 1442695040888963407ull) >> 11) * 0x1p-53; }

  // Settings of the test.
  Color environment{1, 1, 1};
  Color diffuseLighting{1, 1, 1};
  bool useTracedColor = false;
  Color tracedColor;
  double tracedDistance = 1e18;
  bool tracedHits = false;
  Color tracedAlpha{1, 1, 1};  // the child's result alpha
  bool refuseChildren = false;
  RenderChannelWriter* childChannels = nullptr;  // the render channels children get
  TeskVolume* travelsIn = nullptr;
  std::vector<TeskVolume*> volumeStack;  // outermost first

  // What happened.
  std::deque<ShadingTestContext> children;  // stable addresses
  int spawned = 0, released = 0, traced = 0, coreTraced = 0;
  std::vector<Vector> tracedDirections;
  std::vector<float> tracedWavelengths;  // the context's wavelength at each trace
  Color spawnFilter;
  Vector spawnNormal;

private:
  static uint64_t seedOf(size_t i) { return 1000 + i; }
  uint64_t state;
};

// Runs `work` on `threadCount` threads at once, each with a context of its
// own whose thread index is the thread's number (seeded by it), and waits
// for all of them.
template <class Work>
void onRenderThreads(int threadCount, Work work) {
  std::vector<std::thread> workers;
  for (int t = 0; t < threadCount; t++)
    workers.emplace_back([&work, t] {
      ShadingTestContext rc(uint64_t(t) + 1);
      rc.threadIndex = t;
      work(rc);
    });
  for (auto& w : workers) w.join();
}

}  // namespace TUtils

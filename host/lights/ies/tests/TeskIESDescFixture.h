// A TeskIES descriptor at a shading point for the in-process tests: the
// light (through the host's loader) on a host-scene node 2 above the world
// origin, its nadir (-z) down, no shadow bias, and a context at the origin with the normal
// (0, 0, 1) that counts the shadow rays traced (none blocked), the shadow
// contexts handed out and the samples the adaptive sampler was asked for.
#pragma once
#include "host/lights/ies/TeskIESObjLightDesc.h"
#include "host/lights/ies/tests/TeskIESFixture.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/testing/IESNadirCandela.h"
#include "platform/testing/TestData.h"

#include <string>

inline std::string iesPath(int n) { return std::string(TESK_DATA_DIR) + "/ies/" + std::to_string(n) + ".ies"; }

struct CountingShadow : TUtils::TeskContext {
  int traces = 0;
  void traceShadowRay(const TUtils::TraceRay&, double, double, const TUtils::TeskHitResult*) override {
    traces++;
    shadowOpacity = TUtils::Color(0.0f);
  }
};

struct CountingContext : TUtils::TeskContext {
  CountingShadow shadow;
  int spawned = 0;
  int samplesAsked = -1;  // -1: the adaptive sampler was not asked
  CountingContext() {
    rayresult.hitPoint = TUtils::TracePoint(0, 0, 0);
    rayresult.normal = rayresult.gnormal = TUtils::Vector(0, 0, 1);
    hitFlags = TUtils::hitFlagSurface;
  }
  TUtils::TeskContext* spawnShadowContext(int, const TUtils::Color&, unsigned, const TUtils::Vector&) override {
    spawned++;
    return &shadow;
  }
  void adaptiveSample(TUtils::Color& result, TUtils::AdaptiveColorSampler& sampler, TUtils::TeskContext& child,
                      int samples, int streamId) override {
    samplesAsked = samples;
    TeskContext::adaptiveSample(result, sampler, child, samples, streamId);
  }
};

struct LitPoint {
  Light light;
  HostSceneNode node;
  TeskIESObjLightDesc* desc = nullptr;
  CountingContext rc;
  RenderGlobalContext global;

  LitPoint() {
    // No bias: the shading point's distance to the light stays 2.
    set(ies_shadow_bias, 0.0f);
    node.name = "lamp";
    node.object = light.light;
    node.keys = {{0, Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, 2))}};
    desc = static_cast<TeskIESObjLightDesc*>(light.light->CreateLightDesc(&node));
    update();
  }
  ~LitPoint() { delete desc; }
  LitPoint(const LitPoint&) = delete;
  LitPoint& operator=(const LitPoint&) = delete;

  void set(ParamID id, float v) { light.pb()->SetValue(id, 0, v); }
  void update() {
    const RendContext context;
    desc->Update(0, context, &global, TRUE, TRUE);
  }
  // The shared file n (its flux becomes `power`), then Update.
  void loadFile(int n) {
    light.pb()->SetValue(ies_ies_file, 0, iesPath(n).c_str());
    file = iesPath(n);
    update();
  }
  // The loaded file's candela value at the nadir (the test's own reading).
  double nadir() const { return TUtils::iesNadirCandela(file); }
  std::string file;
};

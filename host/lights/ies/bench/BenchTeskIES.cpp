// bench_teskies: the host IES light's descriptor (TeskIES through the host's
// loader, on a host-scene node 2 above a 64 x 64 grid of shading points)
// beside the renderer's own LightIES on the same profile (3.ies) at the same
// points, in the same run: ns per point-path directLight beside LightIES's
// hard-shadowed illuminate, and ns per 64-sample area-path directLight (a
// 0.3 m square luminous shape, shape_subdivs 8) beside LightIES with soft
// shadows on the same shape and 8 shadow subdivisions. Shadow rays are
// answered clear without tracing, so the figures are the lights' own cost.
// One thread; each figure beside its yardstick, as a ratio.
#include "framework/base/TeskPlugin.h"
#include "host/lights/ies/TeskIES.h"
#include "host/lights/ies/TeskIESObjLightDesc.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskLights.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/host/trender/WhiteBRDF.h"
#include "platform/testing/LoadedLibrary.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

using namespace TUtils;

namespace {

constexpr int kGrid = 64;
constexpr int kRepeats = 4;
const char* const kProfile = TESK_DATA_DIR "/ies/3.ies";

// Shadow rays answered clear; the sample numbers from a small generator.
class BenchContext : public TeskContext {
public:
  BenchContext() {
    rayresult.normal = rayresult.gnormal = Vector(0, 0, 1);
    hitFlags = hitFlagSurface;
  }
  TeskContext* spawnShadowContext(int, const TUtils::Color&, unsigned, const Vector&) override { return &shadow; }

private:
  struct Shadow : TeskContext {
    void traceShadowRay(const TraceRay&, double, double, const TeskHitResult*) override {
      shadowOpacity = TUtils::Color(0.0f);
    }
    float getDMCParam(int) override {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return float(state >> 40) * (1.0f / 16777216.0f);
    }
    uint64_t state = 3;
  } shadow;
};

// ns per shading point of `shade` over the grid; `sink` keeps the answers.
template <class F>
double perPoint(F shade, float& sink) {
  BenchContext rc;
  const auto t0 = std::chrono::steady_clock::now();
  for (int rep = 0; rep < kRepeats; rep++)
    for (int y = 0; y < kGrid; y++)
      for (int x = 0; x < kGrid; x++) {
        rc.rayresult.hitPoint = TracePoint(-2 + 4.0 * x / kGrid, -2 + 4.0 * y / kGrid, 0);
        sink += shade(rc).r;
      }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return s * 1e9 / (kRepeats * kGrid * kGrid);
}

}  // namespace

int main() {
  HostPluginManager manager;
  if (!manager.loadLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/teskieslight2011.so", std::cerr)) return 1;
  const HostClass* cls = manager.registry().find("TeskIES");
  LoadedLibrary own(std::string(TESK_PLUGIN_DIR) + "/tesk_LightIES.so");
  PluginDesc* ownDesc = own.ok() ? own.find("LightIES") : nullptr;
  if (!cls || !ownDesc) {
    std::fprintf(stderr, "bench_teskies: TeskIES or LightIES missing\n");
    return 1;
  }

  auto* light = static_cast<TeskIES*>(static_cast<GenLight*>(cls->desc->Create(FALSE)));
  light->pblock->SetValue(ies_ies_file, 0, kProfile);
  light->pblock->SetValue(ies_shadow_bias, 0, 0.0f);
  light->pblock->SetValue(ies_override_shape, 0, 1);
  light->pblock->SetValue(ies_shape, 0, int(iesRectangle));
  light->pblock->SetValue(ies_width, 0, 0.3f);
  light->pblock->SetValue(ies_length, 0, 0.3f);
  light->pblock->SetValue(ies_shape_subdivs, 0, 8);
  HostSceneNode node;
  node.name = "lamp";
  node.object = light;
  node.keys = {{0, Matrix3(Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1), Point3(0, 0, 2))}};
  auto* desc = static_cast<TeskIESObjLightDesc*>(light->CreateLightDesc(&node));
  RenderGlobalContext global;
  const RendContext context;
  auto update = [&](int shapeMode) {
    light->pblock->SetValue(ies_use_light_shape, 0, shapeMode);
    desc->Update(0, context, &global, TRUE, TRUE);
  };

  TeskRenderer renderer;
  auto makeOwn = [&](bool soft, Plugin*& plugin) {
    plugin = ownDesc->newPlugin(nullptr);
    auto* t = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    t->setParameter(new TeskPluginParameter(
        "transform", TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(0, 0, 2)))));
    t->setParameter(new TeskPluginParameter("ies_file", TeskParamValue::ofText(kProfile)));
    t->setParameter(new TeskPluginParameter("soft_shadows", TeskParamValue::ofInt(soft ? 1 : 0)));
    t->setParameter(new TeskPluginParameter("shadowSubdivs", TeskParamValue::ofInt(8)));
    t->setParameter(new TeskPluginParameter("ies_light_shape", TeskParamValue::ofInt(1)));
    t->setParameter(new TeskPluginParameter("ies_light_width", TeskParamValue::ofFloat(0.3f)));
    t->setParameter(new TeskPluginParameter("ies_light_length", TeskParamValue::ofFloat(0.3f)));
    t->renderBegin(&renderer);
    t->frameBegin(&renderer);
    return static_cast<LightInterface*>(plugin->getInterface(EXT_LIGHT));
  };
  Plugin *hardPlugin = nullptr, *softPlugin = nullptr;
  LightInterface* hard = makeOwn(false, hardPlugin);
  LightInterface* soft = makeOwn(true, softPlugin);

  float sink = 0;
  WhiteBRDF white;
  update(iesShapeNone);
  const double point = perPoint([&](TeskContext& rc) { return desc->directLight(rc, white); }, sink);
  const double ownPoint = perPoint([&](TeskContext& rc) { return hard->illuminate(rc, white, nullptr); }, sink);
  update(iesShapeAll);
  const double area = perPoint([&](TeskContext& rc) { return desc->directLight(rc, white); }, sink);
  const double ownArea = perPoint([&](TeskContext& rc) { return soft->illuminate(rc, white, nullptr); }, sink);
  std::printf("  %-16s point path %8.1f ns  LightIES %8.1f ns  ratio %.2f\n", "TeskIES (3.ies)", point, ownPoint,
              point / ownPoint);
  std::printf("  %-16s 64-sample area path %8.1f ns  LightIES soft %8.1f ns  ratio %.2f%s\n", "TeskIES (3.ies)", area,
              ownArea, area / ownArea, sink < 0 ? " " : "");

  for (Plugin* p : {hardPlugin, softPlugin}) {
    auto* t = static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN));
    t->frameEnd(&renderer);
    t->renderEnd(&renderer);
    ownDesc->deletePlugin(p);
  }
  delete desc;
  light->DeleteMe();
  return 0;
}

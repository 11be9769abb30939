// ns per shading point of LightOmni with hard shadows and with 64 soft
// shadow samples, through illuminate and through its sampler, beside as many
// bare shadow queries of the default ray server (the same segments, traced
// in the same run): the ratio is the light's cost over the queries it needs;
// ns per sample of a LightSphere beside one bare shadow query; ns per
// direction of TexSky's sky (the daylight model) beside one query;
// and ns per attenuation of LightIES with the profile's smooth and bilinear
// lookups (a real luminaire, 3.ies) beside the omni light's attenuation (its
// inverse-square decay) at the same points; ns per sample of a
// LightRectangle, untextured and textured, beside one bare shadow query;
// ns per sample of a LightMesh of the 69,451-face bunny (the cutoff test
// on) beside one bare shadow query;
// the texture importance table of 512 x 512 built on 8 threads beside 1
// thread, and its rows run as a MultiThreadedFor beside a static split of
// the same rows over the same 8 workers; ns per sample of a LightDome,
// untextured and textured, beside one bare shadow query, and rays per
// second through the bunny's ray server with the dome's listed primitive
// beside the same rays without it.
//
// Scene: a 64 x 64 grid of shading points on the plane z = 0 under a light
// at height 3, with a 1 x 1 occluder at height 1.5 over part of the grid.
#include "framework/MultiThreadedFor.h"
#include "framework/base/TeskPlugin.h"
#include "lights/plugins/arealight/TexImportanceSampler.h"
#include "lights/framework/PhotoPointLight.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskLights.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskShading.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/LoadedLibrary.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace TUtils;
using namespace TeskRaycast;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

DefaultRayServer* server = nullptr;
long queries = 0;

bool blocked(const TracePoint& o, const Vector& segment, double end) {
  const float len = segment.length();
  RayRecord ray;
  const double origin[3] = {o.x, o.y, o.z};
  ray.setRay(origin, segment / len, 0.0, double(len) * end);
  queries++;
  return server->intersect(ray, 0, nullptr, 0.0) > 0;
}

class BenchContext : public TeskContext {
public:
  TeskContext* spawnShadowContext(int, const Color&, unsigned flags, const Vector&) override {
    shadow.rayFlags = flags;
    return &shadow;
  }

private:
  struct Shadow : TeskContext {
    void traceShadowRay(const TraceRay& ray, double, double end, const TeskHitResult*) override {
      shadowOpacity = blocked(ray.p, ray.dir, end) ? Color(1.0f) : Color(0.0f);
    }
    float getDMCParam(int) override {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return float(state >> 40) * (1.0f / 16777216.0f);
    }
    uint64_t state = 3;
  } shadow;
};

class Lambert : public BRDFSampler {
public:
  Color getDiffuseColor(Color&) override { return Color(1.0f); }
  Color getLightMult(Color&) override { return Color(1.0f); }
  Color eval(const TeskContext& rc, const Vector& d, Color& l, Color&, float, int) override {
    return l * std::max(0.0f, dotf(d, rc.rayresult.normal));
  }
};

struct Timing {
  double ns;
  long queries;
};

constexpr int grid = 64;

template <class F>
Timing perPoint(F shade) {
  BenchContext rc;
  rc.rayresult.normal = rc.rayresult.gnormal = Vector(0, 0, 1);
  rc.hitFlags = hitFlagSurface;
  queries = 0;
  const double t0 = now();
  int points = 0;
  for (int rep = 0; rep < 4; rep++)
    for (int y = 0; y < grid; y++)
      for (int x = 0; x < grid; x++) {
        rc.rayresult.hitPoint = TracePoint(-2 + 4.0 * x / grid, -2 + 4.0 * y / grid, 0);
        shade(rc);
        points++;
      }
  return Timing{(now() - t0) * 1e9 / points, queries};
}

// ns per light sample of a begun area light (illuminate with subdivs 8: 64
// samples a point) beside one bare shadow query per sample toward (0.2, 0.1, z),
// `end` times the segment long.
void perSampleLine(const char* label, LightInterface* light, float z, double end) {
  Lambert brdf;
  const Timing illum = perPoint([&](BenchContext& rc) { light->illuminate(rc, brdf, nullptr); });
  const Timing bare = perPoint([&](BenchContext& rc) {
    const TracePoint& p = rc.rayresult.hitPoint;
    for (int q = 0; q < 64; q++) blocked(p, Vector(float(0.2 - p.x), float(0.1 - p.y), float(z - p.z)), end);
  });
  const double perSample = illum.ns / 64, perQuery = bare.ns / 64;
  std::printf("  %-16s %8.1f ns per sample (%ld shadow rays)  bare query %8.1f ns  ratio %.2f\n", label, perSample,
              illum.queries, perQuery, perSample / perQuery);
}

// A colour source of some cost per cell, as a procedural texture has.
struct WavySource : BmpSampler {
  Color getColor(float u, float v, int) override {
    float a = 0;
    for (int k = 1; k <= 8; k++) a += std::sin(k * 7.1f * u) * std::cos(k * 5.3f * v) / k;
    const float c = 0.5f + 0.4f * std::tanh(a);
    return Color(c, c * 0.9f, c * 0.8f);
  }
};

// One row of the source per item, as the table's build does.
struct RowLoop : MultiThreadedFor {
  WavySource* source = nullptr;
  int width = 512, height = 512;
  std::vector<float>* sums = nullptr;
  void runItem(int y, std::atomic<int>*, int t, int) override { runRow(*source, y, width, height, t, *sums); }
  static void runRow(WavySource& s, int y, int w, int h, int t, std::vector<float>& sums) {
    float sum = 0;
    for (int x = 0; x < w; x++) sum += s.getColor((x + 0.5f) / w, (y + 0.5f) / h, t).r;
    sums[size_t(y)] = sum;
  }
};

// The yardstick of the loop: the rows split into one contiguous block per
// worker, queued on the same manager.
struct RowBlock : ThreadProcedure {
  WavySource* source = nullptr;
  int first = 0, last = 0, index = 0, width = 512, height = 512;
  std::vector<float>* sums = nullptr;
  std::atomic<int>* done = nullptr;
  void run() override {
    for (int y = first; y < last; y++) RowLoop::runRow(*source, y, width, height, index, *sums);
    done->fetch_add(1);
  }
};

void benchTextureTable() {
  WavySource source;
  ThreadManager manager(8);
  TexImportanceSampler table;
  const double t0 = now();
  table.build(&source, 512, 512, 512, 512, 1.0f, nullptr, 1, nullptr);
  const double one = now() - t0;
  const double t1 = now();
  table.build(&source, 512, 512, 512, 512, 1.0f, &manager, 8, nullptr);
  const double eight = now() - t1;
  std::printf("  %-16s 512 x 512 table on 8 threads %8.2f ms  on 1 thread %8.2f ms  ratio %.2f\n", "texture table",
              eight * 1e3, one * 1e3, eight / one);

  std::vector<float> sums(512);
  RowLoop loop;
  loop.source = &source;
  loop.sums = &sums;
  const double t2 = now();
  for (int rep = 0; rep < 4; rep++) MultiThreadedFor::execute(&loop, &manager, 512, 8, nullptr, 0);
  const double parallelFor = (now() - t2) / 4;
  const double t3 = now();
  for (int rep = 0; rep < 4; rep++) {
    std::atomic<int> done{0};
    std::vector<RowBlock> blocks(8);
    for (int k = 0; k < 8; k++) {
      RowBlock& b = blocks[size_t(k)];
      b.source = &source, b.first = 512 * k / 8, b.last = 512 * (k + 1) / 8, b.index = k, b.sums = &sums,
      b.done = &done;
      manager.queueJob(&b, 0);
    }
    while (done.load() < 8) std::this_thread::yield();
  }
  const double split = (now() - t3) / 4;
  std::printf("  %-16s 512 rows on 8 workers %8.2f ms  static split %8.2f ms  ratio %.2f\n", "MultiThreadedFor",
              parallelFor * 1e3, split * 1e3, parallelFor / split);
}

// The dome light: ns per light sample (illuminate with subdivs 8, 64
// samples a point), untextured and with a cap texture's table, beside one
// bare shadow query per sample; then the cost its listed primitive adds to
// every traced ray: rays with a shading context (which the primitive tests)
// through the bunny's server with the dome, beside the same rays without.
int benchDome(PluginDesc* texDesc) {
  LoadedLibrary domeLib(std::string(TESK_PLUGIN_DIR) + "/tesk_LightDome.so");
  PluginDesc* domeDesc = domeLib.ok() ? domeLib.find("LightDome") : nullptr;
  if (!domeDesc) {
    std::fprintf(stderr, "bench_lights: no LightDome in %s\n", TESK_PLUGIN_DIR);
    return 1;
  }
  auto makeDome = [&](TeskRenderer& renderer, Plugin* tex, bool spherical) {
    Plugin* plugin = domeDesc->newPlugin(nullptr);
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    tesk->setParameter(new TeskPluginParameter("dome_spherical", TeskParamValue::ofBool(spherical)));
    tesk->setParameter(new TeskPluginParameter("subdivs", TeskParamValue::ofInt(8)));
    tesk->setParameter(new TeskPluginParameter("cutoffThreshold", TeskParamValue::ofFloat(0)));
    if (tex) {
      tesk->setParameter(new TeskPluginParameter("dome_tex", TeskParamValue::ofPlugin(tex)));
      tesk->setParameter(new TeskPluginParameter("use_dome_tex", TeskParamValue::ofBool(true)));
    }
    tesk->renderBegin(&renderer);
    tesk->frameBegin(&renderer);
    return plugin;
  };
  auto endDome = [&](TeskRenderer& renderer, Plugin* plugin) {
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    tesk->frameEnd(&renderer);
    tesk->renderEnd(&renderer);
    domeDesc->deletePlugin(plugin);
  };
  for (bool textured : {false, true}) {
    TeskRenderer renderer;
    Plugin* tex = texDesc->newPlugin(nullptr);
    auto* texTesk = static_cast<TeskPluginInterface*>(tex->getInterface(EXT_TESK_PLUGIN));
    texTesk->setParameter(new TeskPluginParameter("mode", TeskParamValue::ofInt(3)));
    texTesk->setParameter(new TeskPluginParameter("color_b", TeskParamValue::ofColor(Color(0.2f, 0.3f, 0.5f))));
    texTesk->frameBegin(&renderer);
    Plugin* plugin = makeDome(renderer, textured ? tex : nullptr, false);
    auto* light = static_cast<LightInterface*>(plugin->getInterface(EXT_LIGHT));
    perSampleLine(textured ? "dome, tex" : "dome", light, 3, 1e6);
    endDome(renderer, plugin);
    texDesc->deletePlugin(tex);
  }

  ObjMesh bunny;
  std::string error;
  if (!readObjMesh(TESK_DATA_DIR "/meshes/stanford-bunny.obj", bunny, error)) {
    std::fprintf(stderr, "bench_lights: %s\n", error.c_str());
    return 1;
  }
  // Rays from a ring around the bunny toward points near it: about half miss.
  constexpr int rays = 200000;
  std::vector<Vector> origins(rays), dirs(rays);
  uint64_t state = 11;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return float(state >> 40) * (1.0f / 16777216.0f);
  };
  for (int i = 0; i < rays; i++) {
    const float a = 6.2831853f * next();
    origins[size_t(i)] = Vector(0.4f * std::cos(a), 0.1f + 0.2f * next(), 0.4f * std::sin(a));
    const Vector target(-0.02f + 0.2f * (next() - 0.5f), 0.1f + 0.2f * (next() - 0.5f), 0.2f * (next() - 0.5f));
    dirs[size_t(i)] = normalize(target - origins[size_t(i)]);
  }
  // Both servers built first, then timed in turn (best of three rounds each),
  // so that the load of the machine weighs on both alike.
  DefaultRayServer servers[2];
  TeskRenderer renderers[2];
  Plugin* domes[2];
  for (int withDome = 0; withDome < 2; withDome++) {
    DefaultRayServer& bunnyServer = servers[withDome];
    renderers[withDome].getSequenceData().rayServer = &bunnyServer;
    for (int f = 0; f < bunny.numFaces(); f++) {
      float v[9];
      for (int k = 0; k < 3; k++) {
        const Vector& p = bunny.vertices[size_t(bunny.faces[size_t(3 * f + k)])];
        v[3 * k] = p.x, v[3 * k + 1] = p.y, v[3 * k + 2] = p.z;
      }
      bunnyServer.addStaticTriangle(nullptr, bunnyServer.newId(), v);
    }
    // The whole sphere: every ray that misses the bunny meets it.
    domes[withDome] = makeDome(renderers[withDome], nullptr, true);
    if (withDome)
      static_cast<GeomGenInterface*>(domes[withDome]->getInterface(EXT_GEOM_GEN))->addGeometry(&renderers[withDome]);
    bunnyServer.build(1, nullptr, nullptr, nullptr);
  }
  double best[2] = {1e30, 1e30};
  uint32_t serial = 0;
  for (int round = 0; round < 3; round++)
    for (int withDome = 0; withDome < 2; withDome++) {
      TeskContext rc;
      rc.renderer = &renderers[withDome];
      long hits = 0;
      const double t0 = now();
      for (int i = 0; i < rays; i++) {
        const Vector& o = origins[size_t(i)];
        const double origin[3] = {o.x, o.y, o.z};
        RayRecord ray;
        ray.setRay(origin, dirs[size_t(i)], 0.0, 1e18);
        rc.traceSerial = ++serial;
        ray.context = &rc;
        hits += servers[withDome].intersect(ray, 0, nullptr, 0.0) > 0;
      }
      best[withDome] = std::min(best[withDome], now() - t0);
      if (withDome == 1 && hits < rays) std::fprintf(stderr, "bench_lights: a ray missed the dome\n");
    }
  for (int withDome = 0; withDome < 2; withDome++) {
    servers[withDome].freeMem();
    endDome(renderers[withDome], domes[withDome]);
  }
  const double rate[2] = {rays / best[0], rays / best[1]};
  std::printf("  %-16s %8.2f Mrays/s with the dome  %8.2f Mrays/s without  ratio %.3f (%.1f ns per ray)\n",
              "dome primitive", rate[1] * 1e-6, rate[0] * 1e-6, rate[1] / rate[0], (1 / rate[1] - 1 / rate[0]) * 1e9);
  return 0;
}

}  // namespace

int main() {
  LoadedLibrary library(std::string(TESK_PLUGIN_DIR) + "/tesk_LightOmni.so");
  PluginDesc* desc = library.ok() ? library.find("LightOmni") : nullptr;
  if (!desc) {
    std::fprintf(stderr, "bench_lights: no LightOmni in %s\n", TESK_PLUGIN_DIR);
    return 1;
  }
  DefaultRayServer rayServer;
  server = &rayServer;
  const float quad[2][9] = {{-0.5f, -0.5f, 1.5f, 0.5f, -0.5f, 1.5f, 0.5f, 0.5f, 1.5f},
                            {-0.5f, -0.5f, 1.5f, 0.5f, 0.5f, 1.5f, -0.5f, 0.5f, 1.5f}};
  rayServer.addStaticTriangle(nullptr, 1, quad[0]);
  rayServer.addStaticTriangle(nullptr, 2, quad[1]);
  rayServer.build(1, nullptr, nullptr, nullptr);

  std::printf("bench_lights: ns per shading point of LightOmni beside as many bare shadow queries\n");
  struct Setup {
    const char* label;
    float radius;
  };
  for (const Setup& s : {Setup{"hard", 0}, Setup{"64 soft samples", 0.4f}}) {
    TeskRenderer renderer;
    Plugin* plugin = desc->newPlugin(nullptr);
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    auto* light = static_cast<LightInterface*>(plugin->getInterface(EXT_LIGHT));
    tesk->setParameter(new TeskPluginParameter(
        "transform", TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(0.2f, 0.1f, 3)))));
    tesk->setParameter(new TeskPluginParameter("shadowRadius", TeskParamValue::ofFloat(s.radius)));
    tesk->setParameter(new TeskPluginParameter("shadowSubdivs", TeskParamValue::ofInt(8)));
    tesk->renderBegin(&renderer);
    tesk->frameBegin(&renderer);
    Lambert brdf;
    const Timing illum = perPoint([&](BenchContext& rc) { light->illuminate(rc, brdf, nullptr); });
    const Timing sampled = perPoint([&](BenchContext& rc) {
      LightSampler* sampler = light->newSampler(rc);
      if (sampler) sampler->eval(rc, brdf);
      light->releaseSampler(rc, sampler);
    });
    // The yardstick: the queries illuminate made, as bare server queries.
    const long perPointQueries = illum.queries / (4L * grid * grid);
    const Timing bare = perPoint([&](BenchContext& rc) {
      const TracePoint& p = rc.rayresult.hitPoint;
      for (long q = 0; q < perPointQueries; q++)
        blocked(p, Vector(float(0.2 - p.x), float(0.1 - p.y), float(3 - p.z)), 1.0);
    });
    std::printf("  %-16s illuminate %8.1f ns  sampler %8.1f ns  %ld bare queries %8.1f ns  ratios %.2f %.2f\n",
                s.label, illum.ns, sampled.ns, perPointQueries, bare.ns, illum.ns / bare.ns, sampled.ns / bare.ns);
    tesk->frameEnd(&renderer);
    tesk->renderEnd(&renderer);
    desc->deletePlugin(plugin);
  }

  // The sphere light: ns per light sample (illuminate with subdivs 8, 64
  // cone samples a point), beside one bare shadow query per sample.
  LoadedLibrary sphereLib(std::string(TESK_PLUGIN_DIR) + "/tesk_LightSphere.so");
  PluginDesc* sphereDesc = sphereLib.ok() ? sphereLib.find("LightSphere") : nullptr;
  if (!sphereDesc) {
    std::fprintf(stderr, "bench_lights: no LightSphere in %s\n", TESK_PLUGIN_DIR);
    return 1;
  }
  {
    TeskRenderer renderer;
    Plugin* plugin = sphereDesc->newPlugin(nullptr);
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    auto* light = static_cast<LightInterface*>(plugin->getInterface(EXT_LIGHT));
    tesk->setParameter(new TeskPluginParameter(
        "transform", TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(0.2f, 0.1f, 3)))));
    tesk->setParameter(new TeskPluginParameter("radius", TeskParamValue::ofFloat(0.4f)));
    tesk->setParameter(new TeskPluginParameter("subdivs", TeskParamValue::ofInt(8)));
    tesk->renderBegin(&renderer);
    tesk->frameBegin(&renderer);
    perSampleLine("sphere light", light, 2.6f, 1.0);
    tesk->frameEnd(&renderer);
    tesk->renderEnd(&renderer);
    sphereDesc->deletePlugin(plugin);
  }

  // The rectangle light: ns per light sample (illuminate with subdivs 8, 64
  // samples a point), untextured and with a checker texture's importance
  // table, beside one bare shadow query per sample.
  LoadedLibrary rectLib(std::string(TESK_PLUGIN_DIR) + "/tesk_LightRectangle.so");
  LoadedLibrary testTex(std::string(TESK_TEST_PLUGIN_DIR) + "/tesk_TestLightTex.so");
  PluginDesc* rectDesc = rectLib.ok() ? rectLib.find("LightRectangle") : nullptr;
  PluginDesc* texDesc = testTex.ok() ? testTex.find("TestLightTex") : nullptr;
  if (!rectDesc || !texDesc) {
    std::fprintf(stderr, "bench_lights: no LightRectangle in %s or TestLightTex in %s\n", TESK_PLUGIN_DIR,
                 TESK_TEST_PLUGIN_DIR);
    return 1;
  }
  for (bool textured : {false, true}) {
    TeskRenderer renderer;
    Plugin* tex = texDesc->newPlugin(nullptr);
    auto* texTesk = static_cast<TeskPluginInterface*>(tex->getInterface(EXT_TESK_PLUGIN));
    texTesk->setParameter(new TeskPluginParameter("mode", TeskParamValue::ofInt(2)));
    texTesk->setParameter(new TeskPluginParameter("cell_size", TeskParamValue::ofFloat(0.125f)));
    texTesk->frameBegin(&renderer);
    Plugin* plugin = rectDesc->newPlugin(nullptr);
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    auto* light = static_cast<LightInterface*>(plugin->getInterface(EXT_LIGHT));
    tesk->setParameter(new TeskPluginParameter(
        "transform", TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(0.2f, 0.1f, 3)))));
    tesk->setParameter(new TeskPluginParameter("u_size", TeskParamValue::ofFloat(0.4f)));
    tesk->setParameter(new TeskPluginParameter("v_size", TeskParamValue::ofFloat(0.4f)));
    tesk->setParameter(new TeskPluginParameter("subdivs", TeskParamValue::ofInt(8)));
    tesk->setParameter(new TeskPluginParameter("cutoffThreshold", TeskParamValue::ofFloat(0)));
    if (textured) {
      tesk->setParameter(new TeskPluginParameter("rect_tex", TeskParamValue::ofPlugin(tex)));
      tesk->setParameter(new TeskPluginParameter("use_rect_tex", TeskParamValue::ofBool(true)));
    }
    tesk->renderBegin(&renderer);
    tesk->frameBegin(&renderer);
    perSampleLine(textured ? "rectangle, tex" : "rectangle", light, 3, 1.0);
    tesk->frameEnd(&renderer);
    tesk->renderEnd(&renderer);
    rectDesc->deletePlugin(plugin);
    texDesc->deletePlugin(tex);
  }
  // The mesh light: the 69,451-face bunny, ten times its size, 3 above the
  // grid; ns per light sample (illuminate with subdivs 8, the cutoff test at
  // its default threshold on), beside one bare shadow query per sample.
  LoadedLibrary meshLib(std::string(TESK_PLUGIN_DIR) + "/tesk_LightMesh.so");
  LoadedLibrary geomLib(std::string(TESK_PLUGIN_DIR) + "/tesk_GeomStaticMesh.so");
  PluginDesc* meshLightDesc = meshLib.ok() ? meshLib.find("LightMesh") : nullptr;
  PluginDesc* geomDesc = geomLib.ok() ? geomLib.find("GeomStaticMesh") : nullptr;
  ObjMesh bunny;
  std::string objError;
  if (!meshLightDesc || !geomDesc || !readObjMesh(std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj", bunny, objError)) {
    std::fprintf(stderr, "bench_lights: no LightMesh or GeomStaticMesh in %s, or no bunny (%s)\n", TESK_PLUGIN_DIR,
                 objError.c_str());
    return 1;
  }
  {
    TeskRenderer renderer;
    Plugin* geom = geomDesc->newPlugin(nullptr);
    auto* geomTesk = static_cast<TeskPluginInterface*>(geom->getInterface(EXT_TESK_PLUGIN));
    geomTesk->setParameter(new TeskPluginParameter("vertices", TeskParamValue::ofVectorList(bunny.vertices)));
    geomTesk->setParameter(new TeskPluginParameter("faces", TeskParamValue::ofIntList(bunny.faces)));
    geomTesk->frameBegin(&renderer);
    Plugin* plugin = meshLightDesc->newPlugin(nullptr);
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    auto* light = static_cast<LightInterface*>(plugin->getInterface(EXT_LIGHT));
    tesk->setParameter(new TeskPluginParameter("geometry", TeskParamValue::ofPlugin(geom)));
    tesk->setParameter(new TeskPluginParameter(
        "transform", TeskParamValue::ofTransform(Transform(Matrix(Vector(10, 0, 0), Vector(0, 10, 0), Vector(0, 0, 10)), Vector(0.2f, 0.1f, 3)))));
    tesk->setParameter(new TeskPluginParameter("subdivs", TeskParamValue::ofInt(8)));
    tesk->setParameter(new TeskPluginParameter("doubleSided", TeskParamValue::ofBool(true)));
    tesk->renderBegin(&renderer);
    tesk->frameBegin(&renderer);
    perSampleLine("mesh, bunny", light, 3, 1.0);
    tesk->frameEnd(&renderer);
    tesk->renderEnd(&renderer);
    meshLightDesc->deletePlugin(plugin);
    geomDesc->deletePlugin(geom);
  }
  benchTextureTable();
  if (benchDome(texDesc)) return 1;

  // The sky: ns per direction of TexSky's colour (the daylight model's
  // evalSky), beside one bare shadow query per direction.
  LoadedLibrary sunsky(std::string(TESK_PLUGIN_DIR) + "/tesk_sunsky.so");
  PluginDesc* skyDesc = sunsky.ok() ? sunsky.find("TexSky") : nullptr;
  if (!skyDesc) {
    std::fprintf(stderr, "bench_lights: no TexSky in %s\n", TESK_PLUGIN_DIR);
    return 1;
  }
  Plugin* sky = skyDesc->newPlugin(nullptr);
  auto* skyTesk = static_cast<TeskPluginInterface*>(sky->getInterface(EXT_TESK_PLUGIN));
  auto* skyTex = static_cast<TextureInterface*>(sky->getInterface(EXT_TEXTURE));
  TeskRenderer renderer;
  skyTesk->frameBegin(&renderer);
  float sink = 0;
  const Timing skyTime = perPoint([&](BenchContext& rc) {
    const TracePoint& p = rc.rayresult.hitPoint;
    rc.rayDir = normalize(Vector(float(p.x), float(p.y), 1.0f));
    rc.sampleProbability = 1e18f;
    sink += skyTex->getTexColor(rc).color.g;
  });
  const Timing bare = perPoint([&](BenchContext& rc) {
    const TracePoint& p = rc.rayresult.hitPoint;
    blocked(p, Vector(float(0.2 - p.x), float(0.1 - p.y), float(3 - p.z)), 1.0);
  });
  std::printf("  %-16s evalSky %8.1f ns per direction  1 bare query %8.1f ns  ratio %.2f%s\n", "sky", skyTime.ns,
              bare.ns, skyTime.ns / bare.ns, sink < 0 ? " " : "");
  skyDesc->deletePlugin(sky);

  // IES lookups: the attenuation of a LightIES (its profile looked up
  // smoothly for a camera point, bilinearly behind a diffuse bounce) beside
  // the omni light's attenuation at the same points.
  LoadedLibrary ies(std::string(TESK_PLUGIN_DIR) + "/tesk_LightIES.so");
  PluginDesc* iesDesc = ies.ok() ? ies.find("LightIES") : nullptr;
  if (!iesDesc) {
    std::fprintf(stderr, "bench_lights: no LightIES in %s\n", TESK_PLUGIN_DIR);
    return 1;
  }
  auto makeLight = [&](PluginDesc* d, Plugin*& plugin, const std::vector<TeskPluginParameter*>& params) {
    plugin = d->newPlugin(nullptr);
    auto* t = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    t->setParameter(new TeskPluginParameter(
        "transform", TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(0.2f, 0.1f, 3)))));
    for (TeskPluginParameter* p : params) t->setParameter(p);
    t->renderBegin(&renderer);
    t->frameBegin(&renderer);
    return static_cast<PhotoPointLight*>(static_cast<TeskLight*>(static_cast<LightInterface*>(plugin->getInterface(EXT_LIGHT))));
  };
  Plugin *omniPlugin = nullptr, *iesPlugin = nullptr;
  PhotoPointLight* omni = makeLight(desc, omniPlugin, {});
  PhotoPointLight* iesLight = makeLight(
      iesDesc, iesPlugin, {new TeskPluginParameter("ies_file", TeskParamValue::ofText(TESK_DATA_DIR "/ies/3.ies"))});
  float total = 0;
  auto attenuation = [&](PhotoPointLight* light, int giDepth) {
    return perPoint([&, light, giDepth](BenchContext& rc) {
      rc.giDepth = giDepth;
      total += light->getAttenuation(rc).r;
    });
  };
  const Timing omniTime = attenuation(omni, 0);
  const Timing smooth = attenuation(iesLight, 0);
  const Timing bilinear = attenuation(iesLight, 1);
  std::printf("  %-16s smooth %8.1f ns  bilinear %8.1f ns per lookup  omni attenuation %8.1f ns  ratios %.2f %.2f%s\n",
              "IES (3.ies)", smooth.ns, bilinear.ns, omniTime.ns, smooth.ns / omniTime.ns, bilinear.ns / omniTime.ns,
              total < 0 ? " " : "");
  for (Plugin* p : {omniPlugin, iesPlugin}) {
    auto* t = static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN));
    t->frameEnd(&renderer);
    t->renderEnd(&renderer);
  }
  desc->deletePlugin(omniPlugin);
  iesDesc->deletePlugin(iesPlugin);
  return 0;
}

// ns per shading point of MtlGLSL (the built library's shade: the shader's
// run on the thread's machine, the result's alpha and clamp) with the scene
// shader scenes/glsl/stripes.frag and its uniforms, beside a hand-written
// C++ port of the same shader writing the same result, in the same run; the
// ratio is the material's time over the port's. Then a closure shader's
// shading point (a Blinn closure list handed out by newBSDF and taken back)
// beside BRDFBlinn's BSDF of the same point, and their ratio.
#include "framework/Shadeable.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskShading.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "tools/paramdump/PluginManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

using namespace TUtils;
using V = TeskParamValue;

namespace {

// Points run along rows of 640 pixels, so 200000 of them fill 312 rows and half of the next.
constexpr int kPoints = 200000, kWidth = 640;
const Color kBase(0.45f, 0.18f, 0.08f), kStripe(1.0f, 0.75f, 0.45f);
constexpr float kStripeWidth = 12;

// The clock is monotonic with an arbitrary zero, so only differences between two calls mean
// anything.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A surface that answers no interface query and shades nothing, so the timed calls spend next to
// nothing in the surface itself.
struct NoShadeData : Shadeable {
  void shade(TeskContext&) override {}
  PluginInterface* getInterface(PluginInterfaceId) override { return nullptr; }
};

V colour(const Color& c) { return V::ofList({V::ofFloat(c.r), V::ofFloat(c.g), V::ofFloat(c.b)}); }

// Maps the point's index to a pixel centre: i = 641 gives (1.5, 1.5). The row relies on integer
// division, done before the half is added.
void place(TeskContext& rc, int i) {
  rc.imageX = i % kWidth + 0.5;
  rc.imageY = i / kWidth + 0.5;
}

// scenes/glsl/stripes.frag and MtlGLSL's result for an opaque surface.
void stripesPort(TeskContext& rc) {
  // The stripes run diagonally with a period of 12 pixels in x + y. Pixel (0.5, 0.5) gives t =
  // 1/12, below one half, hence the base colour; (6.5, 0.5) gives 7/12, hence the stripe colour.
  const float t = (float(rc.imageX) + float(rc.imageY)) / kStripeWidth;
  const float s = t - std::floor(t) < 0.5f ? 0.0f : 1.0f;
  const auto mix = [s](float a, float b) { return std::clamp(a * (1 - s) + b * s, 0.0f, 1.0f); };
  ShadeResult& r = rc.mtlresult;
  r.color = Color(mix(kBase.r, kStripe.r), mix(kBase.g, kStripe.g), mix(kBase.b, kStripe.b));
  r.alpha = Color(1.0f);
  r.transparency = r.alphaTransparency = Color(0.0f);
}

// A Blinn closure of the glossiness and colour of BRDFBlinn's defaults.
const char* const kBlinnShader =
    "void main() {\n"
    "  tr_GlossyBRDFSettings g;\n"
    "  g.color = vec3(0.5); g.normal = tr_Normal; g.highlightGlossiness = 0.8; g.reflectionGlossiness = 0.8;\n"
    "  g.subdivs = 8; g.traceMode = 1; g.transparency = vec3(0.0); g.anisotropy = 0.0; g.soften = 0.0;\n"
    "  g.anisotropyRotation = 0.0; g.anisotropyDirection = vec3(0.0);\n"
    "  tr_brdf_blinn(g);\n  gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);\n}\n";

// Parameters go in before renderBegin and frameBegin because the material loads its shader at the
// first frameBegin. Returns null when no loaded library offers the type, and the caller must then
// skip finish.
Plugin* started(DefaultPluginManager* manager, const char* type, TeskRenderer& renderer,
                std::initializer_list<TeskPluginParameter*> params) {
  Plugin* plugin = manager->newPluginByName(type, nullptr, 0);
  if (!plugin) return nullptr;
  auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  for (TeskPluginParameter* p : params) tesk->setParameter(p);
  tesk->renderBegin(&renderer);
  tesk->frameBegin(&renderer);
  return plugin;
}

// Closes the calls made by started in reverse order; the plugin itself stays with the manager
// until deleteAllPlugins.
void finish(Plugin* plugin, TeskRenderer& renderer) {
  auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  tesk->frameEnd(&renderer);
  tesk->renderEnd(&renderer);
}

// Seconds for kPoints BSDFs handed out and taken back at a hit facing the ray.
double bsdfSeconds(BSDFInterface* bsdfs, TeskContext& rc, int& made) {
  rc.rayresult.normal = rc.rayresult.gnormal = Vector(0, 0, 1);
  rc.rayDir = Vector(0, 0, -1);
  const double t0 = now();
  for (int i = 0; i < kPoints; ++i) {
    place(rc, i);
    BSDFSampler* b = bsdfs->newBSDF(rc, 0, nullptr);
    // Adds to the caller's count, which must therefore start at zero. The printed totals show
    // whether BSDFs were really handed out, since a null one would make the timing meaningless.
    made += b != nullptr;
    // Each BSDF goes back before the next is requested, so this loop holds at most one at a time.
    bsdfs->deleteBSDF(rc, b, nullptr);
  }
  return now() - t0;
}

// The closure shader's shading point beside BRDFBlinn's.
void closuresBesideBlinn(TeskRenderer& renderer, TeskContext& rc) {
  char path[] = "/tmp/bench_mtlglsl_XXXXXX.frag";
  // mkstemps rewrites the X characters in place, which is why path is a writable array; 5 is the
  // length of the ".frag" suffix it must leave alone.
  const int fd = mkstemps(path, 5);
  const size_t length = std::strlen(kBlinnShader);
  // A short write counts as a failure, as a truncated shader would not compile.
  const bool written = fd >= 0 && write(fd, kBlinnShader, length) == ssize_t(length);
  if (fd >= 0) close(fd);
  if (!written) {
    std::fprintf(stderr, "bench_mtlglsl: cannot write the closure shader %s\n", path);
    // Without a descriptor no file was created, so there is nothing to remove.
    if (fd >= 0) std::remove(path);
    return;
  }
  const std::string shaderFile = path;
  DefaultPluginManager* manager = new DefaultPluginManager;
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_MtlGLSL.so", nullptr, nullptr);
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_BRDFBlinn.so", nullptr, nullptr);
  Plugin* glsl = started(manager, "MtlGLSL", renderer, {new TeskPluginParameter("shader_file", V::ofText(shaderFile))});
  Plugin* blinn = started(manager, "BRDFBlinn", renderer, {});
  // The ratio needs both plugins. If only one could be made, nothing is timed, but that one is
  // still finished below.
  if (glsl && blinn) {
    int madeGLSL = 0, madeBlinn = 0;
    const double glslSeconds = bsdfSeconds(static_cast<BSDFInterface*>(glsl->getInterface(EXT_BSDF)), rc, madeGLSL);
    const double blinnSeconds = bsdfSeconds(static_cast<BSDFInterface*>(blinn->getInterface(EXT_BSDF)), rc, madeBlinn);
    // Seconds become nanoseconds per point: 0.02 s over 200000 points is 100 ns.
    std::printf("bench_mtlglsl: Blinn closure shader %.0f ns/point, BRDFBlinn %.0f ns/point, ratio %.2f (%d and %d BSDFs)\n",
                1e9 * glslSeconds / kPoints, 1e9 * blinnSeconds / kPoints, glslSeconds / blinnSeconds, madeGLSL,
                madeBlinn);
  } else {
    std::fprintf(stderr, "bench_mtlglsl: no MtlGLSL or BRDFBlinn in %s\n", TESK_PLUGIN_DIR);
  }
  if (glsl) finish(glsl, renderer);
  if (blinn) finish(blinn, renderer);
  std::remove(shaderFile.c_str());
  // Plugins are deleted before the libraries are unloaded, because their destructors' code lives
  // in those libraries.
  manager->deleteAllPlugins();
  manager->unloadAll(nullptr);
  manager->release();
}

}  // namespace

int main() {
  DefaultPluginManager* manager = new DefaultPluginManager;
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_MtlGLSL.so", nullptr, nullptr);
  Plugin* plugin = manager->newPluginByName("MtlGLSL", nullptr, 0);
  if (!plugin) {
    std::fprintf(stderr, "bench_mtlglsl: no MtlGLSL in %s\n", TESK_PLUGIN_DIR);
    return 1;
  }
  auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  auto* material = static_cast<MaterialInterface*>(plugin->getInterface(EXT_MATERIAL));
  tesk->setParameter(new TeskPluginParameter("shader_file", V::ofText(std::string(TESK_SOURCE_DIR) + "/scenes/glsl/stripes.frag")));
  // The list alternates names and values, each name being a uniform of the shader; the port reads
  // the same constants, so both sides compute the same picture.
  tesk->setParameter(new TeskPluginParameter(
      "uniforms", V::ofList({V::ofText("base_colour"), colour(kBase), V::ofText("stripe_colour"), colour(kStripe),
                             V::ofText("stripe_width"), V::ofFloat(kStripeWidth)})));
  // Declared before the renderer that points to it, so it is destroyed after it.
  ThreadManager threads(1);
  TeskRenderer renderer;
  renderer.getSequenceData().threadManager = &threads;
  tesk->renderBegin(&renderer);
  tesk->frameBegin(&renderer);

  TeskContext rc;
  rc.renderer = &renderer;
  NoShadeData data;
  // Both timed loops add to sum, and it is printed at the end, so the compiler cannot drop the
  // port's work as unused.
  double sum = 0, mismatch = 0;
  double t0 = now();
  for (int i = 0; i < kPoints; ++i) {
    place(rc, i);
    material->shade(rc, data);
    sum += rc.mtlresult.color.r;
  }
  const double shaderSeconds = now() - t0;
  t0 = now();
  for (int i = 0; i < kPoints; ++i) {
    place(rc, i);
    stripesPort(rc);
    sum += rc.mtlresult.color.r;
  }
  const double portSeconds = now() - t0;
  // The two agree (checked outside the timed loops).
  for (int i = 0; i < kPoints; i += 997) {
    place(rc, i);
    material->shade(rc, data);
    // Copied out because stripesPort overwrites the same mtlresult.
    const Color c = rc.mtlresult.color;
    stripesPort(rc);
    mismatch = std::max(mismatch, double(std::fabs(c.r - rc.mtlresult.color.r) + std::fabs(c.b - rc.mtlresult.color.b)));
  }
  tesk->frameEnd(&renderer);
  tesk->renderEnd(&renderer);
  manager->deleteAllPlugins();
  manager->unloadAll(nullptr);
  manager->release();
  std::printf("bench_mtlglsl: stripes shader %.0f ns/point, C++ port %.1f ns/point, ratio %.1f (max difference %g, checksum %.1f)\n",
              1e9 * shaderSeconds / kPoints, 1e9 * portSeconds / kPoints, shaderSeconds / portSeconds, mismatch, sum);
  // Runs after the first manager is released, with a manager of its own, but reuses the renderer
  // and so still needs threads alive.
  closuresBesideBlinn(renderer, rc);
  return 0;
}

// Shaded points per second of a textured colour shader run by the engine
// (the rings pattern times a host texture map looked up by the shader),
// beside the same pattern and lookup written natively, measured in the same
// run on one thread; the ratio is the engine's time over native code's. And
// the closure road: a textured diffuse closure handed out by newBSDF and
// given back, beside a material that takes the same BSDF from its own pool
// and fills it from the same lookup (as TestBSDFMtl does).
#include "glsl/host/engine/GLSLTextureLookups.h"
#include "glsl/host/engine/MtlGLSL.h"
#include "glsl/host/engine/tests/plugins/RingsPattern.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "platform/glslfront/ShaderLang.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "glsl/host/engine/GLSLBSDFList.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/brdflib/DiffuseBRDF.h"
#include "shading/brdflib/ErrorReport.h"

#include <chrono>
#include <cmath>
#include <cstdio>

using namespace TUtils;

namespace {

constexpr int kPoints = 200000;
constexpr int kSide = 400;  // the points walk a grid of kSide x kSide uvs

const char* const kShader = R"(
  uniform sampler2D tex;
  void main() {
    vec2 uv = gl_TexCoord[0].xy;
    float r = length(uv - vec2(0.5));
    float ring = 0.5 + 0.5 * sin(40.0 * r);
    vec3 c = mix(vec3(0.9, 0.3, 0.1), vec3(0.1, 0.4, 0.9), ring);
    gl_FragColor = vec4(c * (1.0 - r), 1.0) * texture2D(tex, uv * 4.0);
  })";

// A checker of 1 x 1 cells in uv.
class Checker : public Texmap {
public:
  ::AColor EvalColor(ShadeContext& sc) override {
    const Point3 p = sc.UVW(1);
    const bool even = (int(std::floor(p.x)) + int(std::floor(p.y))) % 2 == 0;
    return even ? ::AColor(1, 1, 1, 1) : ::AColor(0.2f, 0.2f, 0.2f, 1);
  }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
};

const char* const kClosureShader = R"(
  uniform sampler2D tex;
  void main() {
    vec3 c = texture2D(tex, gl_TexCoord[0].xy * 4.0).rgb;
    tr_brdf_diffuse(tr_DiffuseBRDFSettings(c, tr_Normal, 0.0, vec3(0.0)));
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
  })";

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The engine with the shader compiled, `*map` bound to its sampler `tex`
// and machines for depth 0; false (with a message) when it does not compile.
bool prepare(MtlGLSL& engine, TeskRenderer& renderer, const char* shader, Texmap** map) {
  if (ErrorReport* e = engine.compileSource(shader)) {
    std::fprintf(stderr, "bench_glslengine: %s\n", e->message);
    return false;
  }
  engine.uniformMap.insertOrAssign(vmCompiledShaderGetVarId(&engine.getShader(), "tex", 1), map);
  engine.maxRayDepth = 0;
  engine.createMachines(&renderer);
  engine.setFrameTransforms(&renderer);
  return true;
}

Point3 uvOf(int i) { return Point3(float(i % kSide) / kSide, float((i / kSide) % kSide) / kSide, 0); }

}  // namespace

int main() {
  vmInitialize();
  glslfront::ShSyncInitialize();
  double engineSeconds = 0, nativeSeconds = 0, closureSeconds = 0, poolSeconds = 0, sum = 0;
  {
    ThreadManager threads(1);
    TeskRenderer renderer;
    renderer.getSequenceData().threadManager = &threads;
    MtlGLSL engine;
    Checker checker;
    Texmap* map = &checker;
    if (!prepare(engine, renderer, kShader, &map)) return 1;
    TeskContext rc;
    rc.renderer = &renderer;
    rc.rayresult.normal = rc.rayresult.gnormal = Vector(0, 0, 1);
    TeskShadeContext host(rc, nullptr, 0);

    double t0 = now();
    for (int i = 0; i < kPoints; ++i) {
      host.uvw = uvOf(i);
      engine.resetResult(rc);
      engine.shade(rc, nullptr, &host);
      float c[4];
      engine.getResult(rc, c);
      sum += c[0];
    }
    engineSeconds = now() - t0;

    t0 = now();
    for (int i = 0; i < kPoints; ++i) {
      host.uvw = uvOf(i);
      const glm::vec4 pattern = ringsPattern(glm::vec2(host.uvw.x, host.uvw.y));
      UVWAdjustableShadeContext adapted(host, Point3(host.uvw.x * 4, host.uvw.y * 4, 0));
      const ::AColor t = map->EvalColor(adapted);
      sum += pattern.r * t.r;
    }
    nativeSeconds = now() - t0;
    engine.releaseMachines();

    // The closure road at the same points.
    MtlGLSL closures;
    if (!prepare(closures, renderer, kClosureShader, &map)) return 1;

    t0 = now();
    for (int i = 0; i < kPoints; ++i) {
      host.uvw = uvOf(i);
      BSDFSampler* bsdf = closures.newBSDF(rc, 0, &host);
      TUtils::Color light(1.0f);
      sum += static_cast<GLSLBSDFList*>(bsdf)->getBRDF(bsdfSideFront)->getDiffuseColor(light).r;
      closures.deleteBSDF(rc, bsdf);
    }
    closureSeconds = now() - t0;

    PerThreadPools<TwoSidedDiffuseBRDF> pools;
    pools.init(1);
    t0 = now();
    for (int i = 0; i < kPoints; ++i) {
      host.uvw = uvOf(i);
      UVWAdjustableShadeContext adapted(host, Point3(host.uvw.x * 4, host.uvw.y * 4, 0));
      const ::AColor t = map->EvalColor(adapted);
      TwoSidedDiffuseBRDF* b = pools.take(rc);
      b->diffuseColor = TUtils::Color(t.r, t.g, t.b);
      b->transparency = TUtils::Color(0.0f);
      b->powerHeuristic = 1;
      b->setRoughness(0);
      b->useIrradianceMapSwitch = 1;
      b->initHit(rc);
      TUtils::Color light(1.0f);
      sum += b->getBRDF(bsdfSideFront)->getDiffuseColor(light).r;
      pools.giveBack(rc, b);
    }
    poolSeconds = now() - t0;
    pools.freeMem();
    closures.releaseMachines();
  }
  glslfront::ShSyncFinalize();
  std::printf("bench_glslengine: textured colour shader %.0f points/s, native %.0f points/s, ratio %.1f (checksum %.1f)\n",
              kPoints / engineSeconds, kPoints / nativeSeconds, engineSeconds / nativeSeconds, sum);
  std::printf("bench_glslengine: textured diffuse closure %.0f points/s, pooled diffuse BSDF %.0f points/s, ratio %.1f\n",
              kPoints / closureSeconds, kPoints / poolSeconds, closureSeconds / poolSeconds);
  return 0;
}

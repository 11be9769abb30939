// Eight render threads shading at once through one engine, each point
// tracing reflections three deep (each level on the thread's next machine):
// every thread sees the single-threaded answer; and eight threads building
// closure lists from their own pools. Run under TSan by make tsan.
#include "glsl/host/engine/GLSLBSDFList.h"
#include "glsl/host/engine/tests/EngineFixture.h"

#include <thread>

namespace glslengine_test {

namespace {

// Depth d answers d + 1 + (its reflection) / 2, down to depth 3.
const char* const kShader = R"(
  uniform float base;
  void main() {
    vec4 r = vec4(0.0);
    if (tr_TotalRayDepth < 3) r = tr_trace(13, vec3(0.0, 0.0, 1.0));
    gl_FragColor = vec4(float(tr_TotalRayDepth) + base + 0.5 * r.r, r.r, 0.0, 1.0);
  })";

}  // namespace

// A plain TEST without the fixture, so it starts and stops the compiler front end itself. The
// inner block makes sure the engine is destroyed before ShSyncFinalize.
TEST(GLSLEngineThreads, EightThreadsThreeDeep) {
  vmInitialize();
  glslfront::ShSyncInitialize();
  {
    ThreadManager threads(8);
    TeskRenderer renderer;
    renderer.getSequenceData().threadManager = &threads;
    MtlGLSL engine;
    ASSERT_EQ(engine.compileSource(kShader), nullptr);
    // Bound to the uniform by address, so it has to live until the last worker is done.
    float base = 1;
    engine.uniformMap.insertOrAssign(vmCompiledShaderGetVarId(&engine.getShader(), "base", 1), &base);
    engine.maxRayDepth = 3;
    engine.createMachines(&renderer);
    engine.setFrameTransforms(&renderer);
    ASSERT_EQ(engine.getThreadCount(), 8);

    // From the inside out: 3 + 2 = 5, then 2 + 2.5 = 4.5, then 1 + 2.25 = 3.25. Each step is exact
    // in binary, so the workers can compare without a tolerance.
    const float expected = 1 + 0.5f * (2 + 0.5f * (3 + 0.5f * 4));  // depths 0 .. 3
    // One slot per thread, so the workers count without a lock. The test's checks run on the main
    // thread after the joins.
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
      workers.emplace_back([&, t] {
        for (int i = 0; i < 200; ++i) {
          TestContext rc;
          // threadIndex selects the thread's own machines, so no two workers may share one.
          // Spawned contexts inherit it.
          rc.renderer = &renderer, rc.threadIndex = t;
          // Children inherit this callback too, so each tr_trace shades one depth further down
          // until the shader stops tracing at depth 3.
          rc.onTrace = [&engine](TestContext& child) {
            engine.resetResult(child);
            engine.shade(child, nullptr);
            float c[4];
            engine.getResult(child, c);
            return Color(c[0], c[1], c[2]);
          };
          engine.resetResult(rc);
          engine.shade(rc, nullptr);
          float c[4] = {};
          engine.getResult(rc, c);
          if (c[0] != expected) ++wrong[size_t(t)];
        }
      });
    for (std::thread& w : workers) w.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
    engine.releaseMachines();
  }
  glslfront::ShSyncFinalize();
}

TEST(GLSLEngineThreads, EightThreadsBuildClosureLists) {
  vmInitialize();
  glslfront::ShSyncInitialize();
  {
    ThreadManager threads(8);
    TeskRenderer renderer;
    renderer.getSequenceData().threadManager = &threads;
    MtlGLSL engine;
    // Three diffuse closures of 0.25 and a mirror, none transparent, under an alpha of 0.5.
    ASSERT_EQ(engine.compileSource(R"(
      void main() {
        for (int i = 0; i < 3; ++i)
          tr_brdf_diffuse(tr_DiffuseBRDFSettings(vec3(0.25), tr_Normal, 0.0, vec3(0.0)));
        tr_brdf_mirror(tr_MirrorBRDFSettings(vec3(0.5), tr_Normal, vec3(0.0)));
        gl_FragColor = vec4(0.0, 0.0, 0.0, 0.5);
      })"),
              nullptr);
    engine.maxRayDepth = 1;
    engine.createMachines(&renderer);
    engine.setFrameTransforms(&renderer);
    std::vector<int> wrong(8, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t)
      workers.emplace_back([&, t] {
        // One context serves all 200 rounds of its thread, so a list that kept entries from the
        // round before would show up as a wrong count.
        TestContext rc;
        rc.renderer = &renderer, rc.threadIndex = t;
        for (int i = 0; i < 200; ++i) {
          BSDFSampler* bsdf = engine.newBSDF(rc, 0);
          auto* list = static_cast<TUtils::GLSLBSDFList*>(bsdf);
          // Four entries, and a transparency of 1 - 0.5 * (1 - 0) = 0.5.
          if (!list || list->count() != 4 || list->getTransparency(rc).r != 0.5f) ++wrong[size_t(t)];
          Color light(1.0f);
          // The diffuse colours add up to 3 * 0.25 = 0.75; the mirror has no diffuse part.
          if (list && list->getBRDF(TUtils::bsdfSideFront)->getDiffuseColor(light).r != 0.75f) ++wrong[size_t(t)];
          engine.deleteBSDF(rc, bsdf);
        }
      });
    for (std::thread& w : workers) w.join();
    for (int t = 0; t < 8; ++t) {
      EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
      // Every list went back to the pool of the thread that took it.
      EXPECT_EQ(engine.pools.inUse(0, t), 0) << "thread " << t;
    }
    engine.releaseMachines();
  }
  glslfront::ShSyncFinalize();
}

}  // namespace glslengine_test

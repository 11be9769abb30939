// Eight render threads reach one GLSL texture map's first shading point at
// once: one of them prepares the render (machines, caches, uniform map)
// while the others wait, and every thread then gets the shader's colour.
// Built as a test of its own so that it runs under ThreadSanitizer.
#include "glsl/host/tests/GLSLHostTestSupport.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskEvent.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <thread>
#include <vector>

namespace {

TEST(GLSLTexmapThreads, EightThreadsPrepareOneMapAtOnce) {
  const int threads = 8, points = 50;
  TUtils::ThreadManager manager(threads);
  TUtils::TeskRenderer renderer;
  renderer.getSequenceData().threadManager = &manager;
  Owned<TeskGLSLTex> tex;
  tex->mainBlock->SetValue(glsl_shader_file, 0, (std::string(GLSL_HOST_TEST_DATA) + "/uv.frag").c_str());
  ASSERT_TRUE(tex->isReady()) << tex->messages.data();
  for (int round = 0; round < 2; round++) {  // the second render prepares afresh
    SCOPED_TRACE(round);
    tex->RenderBegin(0, 0);
    TUtils::Event start(true);
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
      workers.emplace_back([&, t] {
        RenderGlobalContext global;
        TUtils::TeskContext rc;
        rc.renderer = &renderer;
        rc.threadIndex = t;
        while (!start.wait(1000)) {
        }
        for (int i = 0; i < points; i++) {
          rc.shadeStamp = i + 1;
          TUtils::TeskShadeContext sc(rc, &global, 0);
          const float u = float(t) / threads, v = float(i) / points;
          sc.uvw = Point3(u, v, 0.0f);
          for (int again = 0; again < 2; again++) {  // the second from the cache
            const AColor c = tex->EvalColor(sc);
            if (c.r != u || c.g != v || c.b != 0.5f || c.a != 0.5f) wrong[size_t(t)]++;
          }
        }
      });
    start.set();
    for (std::thread& w : workers) w.join();
    for (int t = 0; t < threads; t++) EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
    EXPECT_EQ(tex->getThreadCount(), threads);
    tex->RenderEnd(0);
  }
}

}  // namespace

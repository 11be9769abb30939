// MtlGLSL shading on eight render threads at once: every thread on its own
// machines gets the shader's colour (of its own point's normals) through
// shade, getTexColor and the BSDF road, while the material's uniforms and
// maps are only read.
#include "platform/core/ThreadManager.h"
#include "framework/Shadeable.h"
#include "platform/core/TeskTexture.h"
#include "platform/testing/LoadedPlugin.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace TUtils;
using V = TeskParamValue;

namespace {

bool near(const Color& a, const Color& b) {
  return std::fabs(a.r - b.r) < 1e-5f && std::fabs(a.g - b.g) < 1e-5f && std::fabs(a.b - b.b) < 1e-5f;
}

struct NoShadeData : Shadeable {
  void shade(TeskContext&) override {}
  PluginInterface* getInterface(PluginInterfaceId) override { return nullptr; }
};

}  // namespace

TEST(MtlGLSLThreads, EightThreadsShadeOnTheirOwnMachines) {
  constexpr int kThreads = 8, kPoints = 300;
  TempFolder dir;
  Testing::LoadedPlugin m("tesk_MtlGLSL", "MtlGLSL", "glsl");
  ASSERT_TRUE(m.ok());
  ThreadManager threads(kThreads);
  m.renderer.getSequenceData().threadManager = &threads;
  // The colour depends on the point, so a thread that ran on another's
  // machine, or read another's slot, would see a wrong value.
  m.set("shader_file", V::ofText(dir.write("paint.frag",
                                           "uniform vec3 tint;\nuniform float gain;\n"
                                           "void main() { gl_FragColor = vec4(tint * gain + vec3(float(tr_RayFlags) / 64.0 +\n"
                                           "  0.25 * dot(tr_Normal, tr_GeomNormal)), 1.0); }\n")));
  m.set("uniforms", V::ofList({V::ofText("tint"), V::ofList({V::ofFloat(0.25), V::ofFloat(0.5), V::ofFloat(0.125)}),
                               V::ofText("gain"), V::ofFloat(0.5)}));
  m.frame();
  auto* texture = static_cast<TextureInterface*>(m.plugin->getInterface(EXT_TEXTURE));
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPoints; ++i) {
        TeskContext rc;
        rc.renderer = &m.renderer;
        rc.threadIndex = t;
        rc.rayDepth = i % 3;
        rc.rayFlags = unsigned((t + i) % 4) << 4;  // GI and pass-through bits: no shadow ray
        // The hit's normals, a per-point angle apart.
        const float angle = 0.001f * float(t * kPoints + i);
        rc.rayresult.normal = Vector(0, 0, 1);
        rc.rayresult.gnormal = Vector(std::sin(angle), 0, std::cos(angle));
        const float extra = float(rc.rayFlags) / 64.0f + 0.25f * std::cos(angle);
        const Color expected(0.125f + extra, 0.25f + extra, 0.0625f + extra);
        NoShadeData data;
        m.material->shade(rc, data);
        const Color clamped = Color::clamp(expected, 0, 1);
        if (!near(rc.mtlresult.color, clamped)) ++wrong;
        if (!near(texture->getTexColor(rc).color, expected)) ++wrong;
        BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, 0, nullptr);
        if (!bsdf) ++wrong;
        m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
      }
    });
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0);
}

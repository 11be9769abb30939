// Test fixture of the GLSL engine: a renderer with two render threads and an
// identity camera, an engine whose shaders are compiled by the front end,
// and shading points whose traced rays are shaded again by the engine one
// depth further down (or by a test's own answer), each spawn recorded.
#pragma once
#include "glsl/host/engine/MtlGLSL.h"
#include "glsl/shadervm/ShaderVM.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskVolume.h"
#include "platform/core/ThreadManager.h"
#include "platform/glslfront/ShaderLang.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "shading/brdflib/ErrorReport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace glslengine_test {

using TUtils::BSDFSampler;
using TUtils::Color;
using TUtils::ErrorReport;
using TUtils::Matrix;
using TUtils::MtlGLSL;
using TUtils::ShadingOptions;
using TUtils::TeskContext;
using TUtils::TeskFrameData;
using TUtils::TeskRenderer;
using TUtils::TeskShadeContext;
using TUtils::ThreadManager;
using TUtils::TracePoint;
using TUtils::TraceTransform;
using TUtils::Vector;
using RGBA = std::array<float, 4>;

struct Spawn {
  int kind;
  unsigned flags;
  Vector normal;
  Vector dir;  // as traced (zero until traced)
  int depth;
  Color weight;
};

// A shading point at (0, 0, 10) facing +z, seen along -z.
class TestContext : public TeskContext {
public:
  TestContext() {
    rayresult.hitPoint = TracePoint(0, 0, 10);
    rayresult.wpoint = Vector(0, 0, 10);
    rayresult.normal = rayresult.gnormal = Vector(0, 0, 1);
    rayDir = Vector(0, 0, -1);
  }
  TeskContext* newSpawnContext(int kind, const Color&, unsigned flags, const Vector& normal) override {
    TestContext& c = *children.emplace_back(std::make_unique<TestContext>());
    c.renderer = renderer, c.threadIndex = threadIndex, c.rayDepth = rayDepth + 1, c.rayType = kind;
    c.rayFlags = flags, c.rayWeight = rayWeight, c.parent = this, c.rayOrigin = rayresult.hitPoint;
    c.onTrace = onTrace, c.log = log, c.logIndex = log ? int(log->size()) : -1;
    if (log) log->push_back({kind, flags, normal, Vector(0, 0, 0), c.rayDepth, Color(0.0f)});
    return &c;
  }
  Color traceUnitDir(const Vector& dir, double, double) override {
    rayDir = dir;
    if (log && logIndex >= 0) (*log)[size_t(logIndex)].dir = dir, (*log)[size_t(logIndex)].weight = rayWeight;
    return onTrace ? onTrace(*this) : Color(0.0f);
  }

  TUtils::TeskVolume* getVolumeStack(TUtils::TeskVolume* inside) override { return inside ? nullptr : medium; }

  std::function<Color(TestContext&)> onTrace;
  TUtils::TeskVolume* medium = nullptr;  // the volume the ray travels in
  std::vector<Spawn>* log = nullptr;
  int logIndex = -1;
  std::vector<std::unique_ptr<TestContext>> children;  // kept until the point goes
};

class EngineFixture : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    vmInitialize();
    glslfront::ShSyncInitialize();
  }
  static void TearDownTestSuite() { glslfront::ShSyncFinalize(); }

  EngineFixture() {
    renderer.getSequenceData().threadManager = &threads;
    rc.renderer = &renderer;
    rc.log = &spawns;
  }
  ~EngineFixture() override { engine.releaseMachines(); }

  // Compiles and makes machines for depths 0 .. maxDepth.
  void compile(const std::string& source, int maxDepth = 2) {
    ErrorReport* e = engine.compileSource(source.c_str());
    ASSERT_EQ(e, nullptr) << e->message;
    engine.maxRayDepth = maxDepth;
    engine.createMachines(&renderer);
    engine.setFrameTransforms(&renderer);
  }
  // The engine's uniform map entry of global `name` at `bytes`.
  void bind(const char* name, const void* bytes) {
    const int g = vmCompiledShaderGetVarId(&engine.getShader(), name, 1);
    ASSERT_GE(g, 0) << name;
    engine.uniformMap.insertOrAssign(g, const_cast<void*>(bytes));
  }
  // One shading point of the texture road.
  RGBA shade(TeskContext& point, ShadeContext* host = nullptr) {
    engine.resetResult(point);
    engine.shade(point, nullptr, host);
    RGBA out{-7, -7, -7, -7};
    engine.getResult(point, out.data());
    return out;
  }
  // A shader whose colour is one expression, compiled afresh per case and
  // shaded at the fixture's point.
  struct ColourCase {
    const char* label;
    const char* expression;  // a vec4
    std::array<float, 4> expected;
  };
  void expectColours(std::initializer_list<ColourCase> cases);
  // Traced rays shaded by the engine at the child's depth.
  void shadeTracedRays() {
    rc.onTrace = [this](TestContext& child) {
      const RGBA c = shade(child);
      return Color(c[0], c[1], c[2]);
    };
  }

  ThreadManager threads{2};
  TeskRenderer renderer;
  MtlGLSL engine;
  std::vector<Spawn> spawns;
  TestContext rc;
};

inline void expectNear(const RGBA& got, const RGBA& want, float tolerance = 1e-6f) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[size_t(i)], want[size_t(i)], tolerance) << "component " << i;
}

inline void EngineFixture::expectColours(std::initializer_list<ColourCase> cases) {
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.label);
    engine.releaseMachines();
    compile(std::string("void main() { gl_FragColor = ") + c.expression + "; }");
    expectNear(shade(rc), c.expected);
  }
}

}  // namespace glslengine_test

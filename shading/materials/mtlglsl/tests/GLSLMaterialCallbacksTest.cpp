// The GLSL material's own built-ins on a test context: a shader returns one
// built-in's value at a point with a known hit, normals, differentials and
// one uvw generator of known placement (scale M, offset t); each value is
// checked against the closed form. The camera is the identity, so camera
// space is world space.
#include "shading/materials/mtlglsl/GLSLMaterialCallbacks.h"

#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "glsl/host/engine/FrontEndUsers.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"
#include "shading/brdflib/ErrorReport.h"
#include "shading/materials/mtlglsl/GLSLVariableBinding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace TUtils;

namespace {

class FixedGenerator : public UVWGenInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
  Vector getUVW(TeskContext&, bool* valid) override {
    if (valid) *valid = true;
    return placement.offs;
  }
  Vector getUVWFootprint(TeskContext&, bool* valid) override {
    if (valid) *valid = true;
    return Vector(0, 0, 0);
  }
  Transform getUVWTransform(TeskContext&, bool* valid) override {
    if (valid) *valid = true;
    return placement;
  }
  Transform placement{Matrix(Vector(2, 0, 0), Vector(0, 4, 0), Vector(0, 0, 8)), Vector(0.25f, 0.5f, 0.75f)};
};

// A texture whose colour is the (u, v) the point's mapped surface reports,
// alpha 1; (-1, -1, -1, -1) at a point without one.
struct TestShadeData : TeskShadeData {};

class UVTexture : public TextureInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
  AColor getTexColor(TeskContext& rc) override {
    TeskShadeData* sd = rc.rayresult.shadeData;
    auto* surface = sd ? static_cast<MappedSurface*>(sd->getInterface(EXT_MAPPED_SURFACE)) : nullptr;
    if (!surface) return AColor(-1, -1, -1, -1);
    const Vector uvw = surface->getLocalUVWTransform(rc, 1).offs;
    return AColor(uvw.x, uvw.y, uvw.z, 1);
  }
  void getTexColorBounds(AColor& lo, AColor& hi) override {
    lo = AColor(0, 0, 0, 1);
    hi = AColor(1, 1, 1, 1);
  }
};

class MaterialCallbacks : public testing::Test {
protected:
  MaterialCallbacks() {
    frontEndUsers(+1);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(engine.cameraToWorld, identity, sizeof identity);
    std::memcpy(engine.worldToCamera, identity, sizeof identity);
    const float normal[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(engine.normalMatrix, normal, sizeof normal);
    engine.uvwTable = {&generator};
    rc.rayresult.hitPoint = TracePoint(1, 2, 3);
    rc.rayresult.normal = Vector(0, 0, 2);   // not unit: the built-in normalises
    rc.rayresult.gnormal = Vector(0, 3, 4);
    rc.rayresult.dPdx = Vector(0.5f, 0, 0);
    rc.rayresult.dPdy = Vector(0, 0.25f, 1);
  }
  ~MaterialCallbacks() override {
    binding.clear(engine.uniformMap);
    engine.clear();
    frontEndUsers(-1);
  }
  // The shader's colour and alpha for `expression` (a vec4) at rc, after
  // the declarations `globals`; its samplers read `texture`.
  void shade(const std::string& globals, const std::string& expression, float out[4]) {
    const std::string source = globals + "void main() { gl_FragColor = " + expression + "; }\n";
    ErrorReport* failed = engine.compileSource(source.c_str());
    if (failed) {
      ADD_FAILURE() << failed->message;
      failed->release();
      return;
    }
    binding.bindSamplers(engine.getShader(), {&texture, &texture, &texture}, engine.uniformMap);
    engine.maxRayDepth = 0;
    engine.createMachines(nullptr);
    engine.shade(rc, nullptr);
    engine.getResult(rc, out);
  }

  struct Case {
    const char* expression;
    float expected[4];
  };
  void expectCase(const std::string& globals, const Case& c) {
    SCOPED_TRACE(c.expression);
    float got[4] = {-9, -9, -9, -9};
    shade(globals, c.expression, got);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-6f) << i;
  }

  mtlglsl::MaterialEngine engine;
  mtlglsl::GLSLVariableBinding binding;
  FixedGenerator generator;
  UVTexture texture;
  TeskContext rc;
};

TEST_F(MaterialCallbacks, BuiltInsAnswerTheClosedForm) {
  const Case cases[] = {
      {"vec4(tr_Position, 1.0)", {1, 2, 3, 1}},
      {"vec4(tr_Normal, 1.0)", {0, 0, 1, 1}},
      {"vec4(tr_GeomNormal, 1.0)", {0, 0.6f, 0.8f, 1}},
      // The generator's uvw, and zero past the table.
      {"gl_TexCoord[0]", {0.25f, 0.5f, 0.75f, 0}},
      {"gl_TexCoord[1] + vec4(0.5)", {0.5f, 0.5f, 0.5f, 0.5f}},
      // [M t; 0 0 0 1], its inverse, their transposes (row 0 of the matrix).
      {"gl_TextureMatrix[0] * vec4(1.0, 1.0, 1.0, 1.0)", {2.25f, 4.5f, 8.75f, 1}},
      {"gl_TextureMatrixInverse[0] * vec4(2.25, 4.5, 8.75, 1.0)", {1, 1, 1, 1}},
      {"gl_TextureMatrixTranspose[0][0]", {2, 0, 0, 0.25f}},
      // The surface's u and v directions: the columns of M^-1, unit.
      {"vec4(tr_TexTangent, tr_TexBinormal.y)", {1, 0, 0, 1}},
      // The position differentials through generator 0, and as they are past it.
      {"vec4(tr_TextureDu[0], 0.0)", {1, 0, 0, 0}},
      {"vec4(tr_TextureDv[1], 0.0)", {0, 0.25f, 1, 0}},
      {"vec4(tr_TextureDv[0], 0.0)", {0, 1, 8, 0}},
      {"gl_TextureMatrixTranspose[0][1]", {0, 4, 0, 0.5f}},
      {"gl_TextureMatrixInverse[0] * vec4(1.0, 1.0, 1.0, 1.0)", {0.375f, 0.125f, 0.03125f, 1}},
      {"gl_TextureMatrixInverse[0][3]", {-0.125f, -0.125f, -0.09375f, 1}},
      // The inverse transposed: its rows as columns (the 3 x 3 part).
      {"vec4(vec3(gl_TextureMatrixInverseTranspose[0][1]), 1.0)", {0, 0.25f, 0, 1}},
      {"gl_TextureMatrixInverseTranspose[0][3]", {0, 0, 0, 1}},
  };
  for (const Case& c : cases) expectCase("", c);
}

// A singular generator has no surface directions.
TEST_F(MaterialCallbacks, SingularGeneratorGivesNoSurfaceDirection) {
  generator.placement.m = Matrix(Vector(1, 0, 0), Vector(2, 0, 0), Vector(0, 0, 1));
  float got[4];
  shade("", "vec4(tr_TexTangent + tr_TexBinormal, 1.0)", got);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], 0.0f) << i;
}

// Lookups evaluate the sampler's texture at (u, v) on a surface of that
// uvw, and leave the point's own shade data and stamp as they were.
TEST_F(MaterialCallbacks, LookupsEvaluateTheTextureAtTheirCoordinates) {
  const Case cases[] = {
      {"texture2D(tex, vec2(0.3, 0.6))", {0.3f, 0.6f, 0, 1}},
      {"texture1D(line, 0.4)", {0.4f, 0, 0, 1}},
      {"texture2DProj(tex, vec4(1.0, 2.0, 3.0, 4.0))", {0.25f, 0.5f, 0, 1}},
      {"texture2DProj(tex, vec3(1.0, 0.5, 2.0))", {0.5f, 0.25f, 0, 1}},
      // The centres of the cube's cells in a horizontal cross.
      {"textureCube(cube, vec3(1.0, 0.0, 0.0))", {0.625f, 0.5f, 0, 1}},
      {"textureCube(cube, vec3(0.0, 0.0, -1.0))", {0.875f, 0.5f, 0, 1}},
      {"textureCube(cube, vec3(0.0, 2.0, 0.0))", {0.375f, 1 - 1 / 6.0f, 0, 1}},
      {"textureCube(cube, vec3(-1.0, 0.0, 0.0))", {0.125f, 0.5f, 0, 1}},
      // Coordinates that are not numbers read nothing.
      {"texture2D(tex, vec2(zero / zero, 0.5))", {0, 0, 0, 1}},
  };
  TestShadeData own;
  rc.rayresult.shadeData = &own;
  rc.shadeStamp = 7;
  for (const Case& c : cases) {
    expectCase("uniform float zero;\nuniform sampler1D line;\nuniform sampler2D tex;\nuniform samplerCube cube;\n", c);
    EXPECT_EQ(rc.rayresult.shadeData, &own);
    EXPECT_EQ(rc.shadeStamp, 7);
  }
}

}  // namespace

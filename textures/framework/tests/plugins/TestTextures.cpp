// tesk_TestTextures: CommonTextures whose raw colour, alpha, range, bump and
// uvw validity are parameters, for tests of the common outputs, the result
// cache and the shared noise. TestCommonTexture is built without construction
// flags, TestNoiseTexture with flag 4 (it holds the shared noise). Each counts
// its raw colour evaluations, readable as the float output `evaluations`.
// TestReferenceTexture is the identity map of a surface point's reference
// position (x, y in [-1, 1]): red (x + 1) / 2, green (y + 1) / 2.
// TestWaveTexture is the height field amplitude * sin(2 pi x / wavelength)
// of the hit point's x, as a grey colour: a bump with an analytic normal.
// TestParticleChannel is a colour channel (or, from float_channel 0 on, a
// float channel as grey) of the particle a hit belongs to, read through the
// shade instance's EXT_TESK_PER_PARTICLE_DATA, or with show_velocity the
// hit's velocity from its object shade instance; black without them.
// TestConstantMatrix is a matrix texture of its `matrix`; TestValueGrey shows
// an integer texture's value times `scale` as grey, or, with `matrix_tex`
// connected, that matrix's diagonal as red, green and blue.
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "framework/ReferencedSurface.h"
#include "framework/ObjectShadeInstance.h"
#include "framework/TeskPerParticleDataInterface.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/TeskContext.h"
#include "textures/framework/CommonTexture.h"
#include "textures/framework/TeskTexture.h"
#include "textures/framework/TeskValueTexture.h"

#include <atomic>
#include <cmath>

namespace TUtils {

namespace {

class TestTexture;

// The number of raw evaluations of its texture so far.
class EvaluationCount : public TextureFloatInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
  float getTexFloat(TeskContext&) override { return float(count.load(std::memory_order_relaxed)); }
  void getTexFloatBounds(float& lo, float& hi) override { lo = hi = float(count.load(std::memory_order_relaxed)); }
  std::atomic<int> count{0};
};

class TestTexture : public CommonTexture {
public:
  TestTexture(TeskPluginDesc* desc, int flags) : CommonTexture(desc, flags) {}
  explicit TestTexture(TeskPluginDesc* desc) : TestTexture(desc, 0) {}

  static void declareParams(ParamBlock<TestTexture> p) {
    using T = TestTexture;
    CommonTexture::addCommonTextureParams(p);
    p.Color("raw_color", Color(0.5f, 0.5f, 0.5f), "The raw colour").bind(&T::rawColor);
    p.Float("raw_alpha", 1.0f, "The raw alpha (below -5e17: no result)").bind(&T::rawAlpha);
    p.AColor("raw_min", AColor(0, 0, 0, 0), "The lowest raw colour the texture reports").bind(&T::rawMin);
    p.AColor("raw_max", AColor(1, 1, 1, 1), "The highest raw colour the texture reports").bind(&T::rawMax);
    p.Vector("raw_bump", Vector(0, 0, 0), "The raw bump").bind(&T::rawBump);
    p.Bool("uvw_valid", true, "false: the texture has no uvw anywhere").bind(&T::uvwValid);
    p.OutputTextureFloat("evaluations", "The number of raw colour evaluations so far").bind(&T::evaluations);
  }

  AColor evalColor(TeskContext&, bool* valid) override {
    evaluations.count.fetch_add(1, std::memory_order_relaxed);
    if (!uvwValid) *valid = false;
    return AColor(rawColor, rawAlpha);
  }
  void evalColorBounds(AColor& lo, AColor& hi) override {
    lo = rawMin;
    hi = rawMax;
  }
  Vector evalBump(TeskContext&, bool* valid) override {
    if (!uvwValid) *valid = false;
    return rawBump;
  }

  Color rawColor{0.5f, 0.5f, 0.5f};
  float rawAlpha = 1;
  AColor rawMin, rawMax;
  Vector rawBump;
  int uvwValid = 1;
  EvaluationCount evaluations;
};

class TestNoiseTexture : public TestTexture {
public:
  explicit TestNoiseTexture(TeskPluginDesc* desc) : TestTexture(desc, CommonTexture::needsNoise) {}
};

class TestReferenceTexture : public CommonTexture {
public:
  explicit TestReferenceTexture(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TestReferenceTexture> p) { CommonTexture::addCommonTextureParams(p); }
  AColor evalColor(TeskContext& rc, bool* valid) override {
    PluginBase* instance = rc.rayresult.shadeInstance;
    auto* surface = instance ? static_cast<ReferencedSurface*>(instance->getInterface(EXT_REFERENCED_SURFACE)) : nullptr;
    if (!surface) {
      *valid = false;
      return AColor(0, 0, 0, 0);
    }
    const Vector p = surface->getReferencePoint(rc);
    return AColor((p.x + 1) / 2, (p.y + 1) / 2, 0, 1);
  }
  void evalColorBounds(AColor& lo, AColor& hi) override {
    lo = AColor(0, 0, 0, 1);
    hi = AColor(1, 1, 0, 1);
  }
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }
};

class TestWaveTexture : public CommonTexture {
public:
  explicit TestWaveTexture(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TestWaveTexture> p) {
    CommonTexture::addCommonTextureParams(p);
    p.Float("amplitude", 0.05f, "The height of the wave's crests").bind(&TestWaveTexture::amplitude);
    p.Float("wavelength", 1.0f, "The distance from crest to crest along x").bind(&TestWaveTexture::wavelength);
  }
  AColor evalColor(TeskContext& rc, bool*) override {
    const double h = amplitude * std::sin(2 * M_PI * rc.rayresult.hitPoint.x / wavelength);
    return AColor(float(h), float(h), float(h), 1);
  }
  void evalColorBounds(AColor& lo, AColor& hi) override {
    const float a = std::fabs(amplitude);
    lo = AColor(-a, -a, -a, 1);
    hi = AColor(a, a, a, 1);
  }
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  float amplitude = 0.05f;
  float wavelength = 1;
};

class TestParticleChannel : public CommonTexture {
public:
  explicit TestParticleChannel(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TestParticleChannel> p) {
    CommonTexture::addCommonTextureParams(p);
    p.Int("color_channel", 1, "The colour channel shown").bind(&TestParticleChannel::colorChannel);
    p.Int("float_channel", -1, "From 0: the float channel shown as grey instead")
        .bind(&TestParticleChannel::floatChannel);
    p.Bool("show_velocity", false, "Show the hit's velocity instead").bind(&TestParticleChannel::showVelocity);
  }
  AColor evalColor(TeskContext& rc, bool*) override {
    PluginBase* instance = rc.rayresult.shadeInstance;
    if (showVelocity) {
      auto* object =
          instance ? static_cast<ObjectShadeInstance*>(instance->getInterface(EXT_OBJECT_SHADE_INSTANCE)) : nullptr;
      const Vector v = object ? object->getVelocity(rc) : Vector(0, 0, 0);
      return AColor(v.x, v.y, v.z, 1);
    }
    auto* data =
        instance ? static_cast<TeskPerParticleDataInterface*>(instance->getInterface(EXT_TESK_PER_PARTICLE_DATA))
                 : nullptr;
    if (!data) return AColor(0, 0, 0, 1);
    if (floatChannel >= 0) {
      const float f = data->getFloatChannel(rc, floatChannel);
      return AColor(f, f, f, 1);
    }
    const Vector v = data->getVectorChannel(rc, colorChannel);
    return AColor(v.x, v.y, v.z, 1);
  }
  void evalColorBounds(AColor& lo, AColor& hi) override {
    lo = AColor(0, 0, 0, 1);
    hi = AColor(1, 1, 1, 1);
  }
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  int colorChannel = 1;
  int floatChannel = -1;
  int showVelocity = 0;
};

class TestConstantMatrix : public TeskTextureMatrix {
public:
  explicit TestConstantMatrix(TeskPluginDesc* desc) : TeskTextureMatrix(desc) {}
  static void declareParams(ParamBlock<TestConstantMatrix> p) {
    p.Matrix("matrix", Matrix::identity(), "The matrix answered everywhere").bind(&TestConstantMatrix::matrix);
  }
  Matrix getTexMatrix(TeskContext&) override { return matrix; }
  Matrix matrix = Matrix::identity();
};

class TestValueGrey : public TeskTexture {
public:
  explicit TestValueGrey(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TestValueGrey> p) {
    using T = TestValueGrey;
    p.TextureInt("int_tex", "The integer shown as grey").bind(&T::intTex);
    p.TextureMatrix("matrix_tex", "The matrix whose diagonal is shown (before int_tex)").bind(&T::matrixTex);
    p.Float("scale", 1.0f, "The grey of the integer 1").bind(&T::scale);
  }
  AColor getTexColor(TeskContext& rc) override {
    if (matrixTex) {
      const Matrix m = matrixTex->getTexMatrix(rc);
      return AColor(m[0][0], m[1][1], m[2][2], 1);
    }
    const float v = intTex ? float(intTex->getTexInt(rc)) * scale : 0.0f;
    return AColor(v, v, v, 1);
  }
  TextureIntInterface* intTex = nullptr;
  TextureMatrixInterface* matrixTex = nullptr;
  float scale = 1;
};

PluginClassDesc<TestTexture> testTextureDesc(2026121711, "TestCommonTexture", {EXT_TESK_PLUGIN, EXT_TEXTURE}, true);
PluginClassDesc<TestNoiseTexture> testNoiseTextureDesc(2026121712, "TestNoiseTexture", {EXT_TESK_PLUGIN, EXT_TEXTURE},
                                                       true);
PluginClassDesc<TestReferenceTexture> testReferenceTextureDesc(2026121713, "TestReferenceTexture",
                                                               {EXT_TESK_PLUGIN, EXT_TEXTURE}, true);
PluginClassDesc<TestWaveTexture> testWaveTextureDesc(2026121714, "TestWaveTexture", {EXT_TESK_PLUGIN, EXT_TEXTURE},
                                                     true);
PluginClassDesc<TestParticleChannel> testParticleChannelDesc(2026121715, "TestParticleChannel",
                                                             {EXT_TESK_PLUGIN, EXT_TEXTURE}, true);
PluginClassDesc<TestConstantMatrix> testConstantMatrixDesc(2026121716, "TestConstantMatrix",
                                                           {EXT_TESK_PLUGIN, EXT_TEXTURE_MATRIX}, true);
PluginClassDesc<TestValueGrey> testValueGreyDesc(2026121717, "TestValueGrey", {EXT_TESK_PLUGIN, EXT_TEXTURE}, true);
ListLibDesc libDesc("TestTextures", "Test textures with parameter-given raw values");

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }

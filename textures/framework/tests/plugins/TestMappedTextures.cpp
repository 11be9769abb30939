// tesk_TestMappedTextures: the test plug-ins of the uvw generators, mapped
// textures and blends. TestTransformTexture is a transform texture that
// answers its `transform` parameter everywhere. TestMappedTexture (with
// `tile`, `use_3d_mapping` and `wrap`) shows its uvw as (u, v, w, 1), and a
// filtered look-up the same or, with `show_footprint`, the footprint as
// (fu, fv, fw, 0.5); its uvw bump is `uvw_bump`, or with `bump_step` other
// than zero the bump by differences of its colour that far apart.
// TestBlendingTexture blends by `blend_amount` plus `blend_slope` . uvw,
// TestBlendingTexture3d by `blend_amount`, clamped unless `clamp` is off,
// with the gradient `blend_gradient`; both count their blend evaluations
// (the float output `blends`). TestWorldUVWGen is a uvw generator whose raw
// uvw is the world point, its `uvw_transform` registered with a non-zero
// flag (the scene offset taken off).
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskTexture.h"
#include "textures/framework/Blending_Texture.h"
#include "textures/framework/UVWGenBase.h"

#include <atomic>

namespace TUtils {

namespace {

class TestTransformTexture : public TeskPlugin, public TextureTransformInterface {
public:
  explicit TestTransformTexture(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TestTransformTexture> p) {
    p.Transform("transform", Transform::identity(), "The transform answered everywhere")
        .bind(&TestTransformTexture::transform);
  }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE_TRANSFORM) return static_cast<TextureTransformInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  Transform getTexTransform(TeskContext&) override { return transform; }
  Transform transform = Transform::identity();
};

class TestMappedTexture : public MappedTexture {
public:
  static constexpr int mappedFlags = hasTile | hasUse3dMapping | hasWrap;
  explicit TestMappedTexture(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags) {}
  static void declareParams(ParamBlock<TestMappedTexture> p) {
    using T = TestMappedTexture;
    MappedTexture::addMappedTextureParams(p, mappedFlags);
    p.Bool("show_footprint", false, "Filtered look-ups show the footprint").bind(&T::showFootprint);
    p.Vector("uvw_bump", Vector(0, 0, 0), "The bump in uvw space").bind(&T::uvwBump);
    p.Vector("bump_step", Vector(0, 0, 0), "Non-zero: the bump by differences this far apart").bind(&T::bumpStep);
  }
  AColor colorAt(TeskContext&, const Vector& uvw) override { return AColor(uvw.x, uvw.y, uvw.z, 1); }
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector& fp) override {
    return showFootprint ? AColor(fp.x, fp.y, fp.z, 0.5f) : colorAt(rc, uvw);
  }
  void colorBoundsAt(AColor& lo, AColor& hi) override {
    lo = AColor(0, 0, 0, 1);
    hi = AColor(1, 1, 1, 1);
  }
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector&) override {
    return bumpStep == Vector(0, 0, 0) ? uvwBump : getBumpByDifferences2D(rc, uvw, bumpStep);
  }
  int showFootprint = 0;
  Vector uvwBump, bumpStep;
};

// The number of blend evaluations of its texture so far.
class BlendCount : public TextureFloatInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
  float getTexFloat(TeskContext&) override { return float(count.load(std::memory_order_relaxed)); }
  std::atomic<int> count{0};
};

class TestBlendingTexture : public Blending_Texture {
public:
  static constexpr int blendFlags = hasUse3dMapping | needsNoise;
  explicit TestBlendingTexture(TeskPluginDesc* desc) : Blending_Texture(desc, blendFlags) {}
  static void declareParams(ParamBlock<TestBlendingTexture> p) {
    using T = TestBlendingTexture;
    Blending_Texture::addBlendingTextureParams(p, blendFlags);
    p.Float("blend_amount", 0.5f, "The blend amount at uvw 0").bind(&T::blendAmount);
    p.Vector("blend_slope", Vector(0, 0, 0), "The blend's growth along u, v, w").bind(&T::blendSlope);
    p.OutputTextureFloat("blends", "The number of blend evaluations so far").bind(&T::blends);
  }
  float getBlend(const Vector& uvw, const Vector&, int) override {
    blends.count.fetch_add(1, std::memory_order_relaxed);
    return blendAmount + dotf(blendSlope, uvw);
  }
  float blendAmount = 0.5f;
  Vector blendSlope;
  BlendCount blends;
};

class TestBlendingTexture3d : public Blending_Texture_3d {
public:
  explicit TestBlendingTexture3d(TeskPluginDesc* desc) : Blending_Texture_3d(desc, 0) {}
  static void declareParams(ParamBlock<TestBlendingTexture3d> p) {
    using T = TestBlendingTexture3d;
    Blending_Texture_3d::addBlending3dTextureParams(p);
    p.Float("blend_amount", 0.5f, "The blend amount").bind(&T::blendAmount);
    p.Bool("clamp", true, "Whether the amount is clamped to 0..1").bind(&T::clamp);
    p.Vector("blend_gradient", Vector(0, 0, 0), "The blend's gradient").bind(&T::blendGradient);
    p.OutputTextureFloat("blends", "The number of blend evaluations so far").bind(&T::blends);
  }
  float getBlend(TeskContext&, bool* clampFlag) override {
    blends.count.fetch_add(1, std::memory_order_relaxed);
    if (!clamp) *clampFlag = false;
    return blendAmount;
  }
  Vector getBlendGradient(TeskContext&) override { return blendGradient; }
  float blendAmount = 0.5f;
  int clamp = 1;
  Vector blendGradient;
  BlendCount blends;
};

class TestWorldUVWGen : public UVWGenBase {
public:
  explicit TestWorldUVWGen(TeskPluginDesc* desc) : UVWGenBase(desc) {}
  static void declareParams(ParamBlock<UVWGenBase> p) { addUVWGenParams(p, 1); }
  Transform computeUVWTransform(TeskContext& rc, bool* valid) override {
    *valid = true;
    return Transform(Matrix::identity(), rc.currentPoint.toVector());
  }
};

PluginClassDesc<TestTransformTexture> testTransformTextureDesc(2026122501, "TestTransformTexture",
                                                               {EXT_TESK_PLUGIN, EXT_TEXTURE_TRANSFORM}, true);
PluginClassDesc<TestMappedTexture> testMappedTextureDesc(2026122502, "TestMappedTexture",
                                                         {EXT_TESK_PLUGIN, EXT_TEXTURE}, true);
PluginClassDesc<TestBlendingTexture> testBlendingTextureDesc(2026122503, "TestBlendingTexture",
                                                             {EXT_TESK_PLUGIN, EXT_TEXTURE}, true);
PluginClassDesc<TestBlendingTexture3d> testBlendingTexture3dDesc(2026122504, "TestBlendingTexture3d",
                                                                 {EXT_TESK_PLUGIN, EXT_TEXTURE}, true);
PluginClassDesc<TestWorldUVWGen> testWorldUVWGenDesc(2026122505, "TestWorldUVWGen", {EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("TestMappedTextures", "Test uvw generators' transforms, mapped textures and blends");

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }

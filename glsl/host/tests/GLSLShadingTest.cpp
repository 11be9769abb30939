// The GLSL texture map and material at shading points: in process through
// the renderer's shade context (the cache, the gate, the closure and shadow
// roads, the material's colours) and through teskglsl2011.so in hostprobe's
// -eval, against the colours the fixture shaders compute.
#include "glsl/host/tests/GLSLHostTestSupport.h"
#include "glsl/host/engine/GLSLTextureLookups.h"
#include "platform/core/TeskContext.h"
#include "platform/host/HostEval.h"
#include "platform/host/HostObjectFile.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/TempFolder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

const std::string kShadingData = GLSL_HOST_TEST_DATA;
const std::string kUV = kShadingData + "/uv.frag", kIor = kShadingData + "/ior.frag", kDiffuse = kShadingData + "/diffuse.frag";

// One shading point of the render loop: uvw (u, v, 0) at ray depth 0 of
// thread 0, with the shade id `stamp` and the ray-type flags `flags`.
struct RenderPoint {
  RenderGlobalContext global;
  TUtils::TeskContext rc;
  std::optional<TUtils::TeskShadeContext> sc;
  RenderPoint(float u, float v, int stamp, int flags = 0) {
    rc.shadeStamp = stamp;
    rc.rayFlags = flags;
    sc.emplace(rc, &global, 0);
    sc->uvw = Point3(u, v, 0.0f);
  }
};

template <class T>
void load(Owned<T>& obj, const std::string& file) {
  obj->mainBlock->SetValue(glsl_shader_file, 0, file.c_str());
  ASSERT_TRUE(obj->isReady()) << obj->messages.data();
}

// The tweak entry of `variable` and its group's index.
TweakEntry* tweakOf(MtlTweaks& obj, const char* variable, int& group) {
  for (size_t g = 0; g < obj.tweakGroups.size(); g++)
    for (TweakEntry& e : obj.tweakGroups[g].entries)
      if (e.variableName == variable) {
        group = int(g);
        return &e;
      }
  return nullptr;
}

void expectColour(const AColor& c, float r, float g, float b, float a) {
  EXPECT_NEAR(c.r, r, 1e-6f);
  EXPECT_NEAR(c.g, g, 1e-6f);
  EXPECT_NEAR(c.b, b, 1e-6f);
  EXPECT_NEAR(c.a, a, 1e-6f);
}

TEST(GLSLTexmap, RunsTheShaderOncePerShadingPointUnlessCachingIsOff) {
  struct Case {
    const char* name;
    int flags;
    float second;  // the gain the second evaluation shows
  } cases[] = {{"cached", 0, 0.5f}, {"no result cache", TUtils::rayFlagNoResultCache, 0.75f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<TeskGLSLTex> tex;
    load(tex, kUV);
    tex->RenderBegin(0, 0);
    RenderPoint p(0.25f, 0.5f, 7, c.flags);
    expectColour(tex->EvalColor(*p.sc), 0.25f, 0.5f, 0.5f, 0.5f);
    // The shader reads the tweak through the uniform map: a changed value
    // shows only when the shader runs again.
    int group = 0;
    tweakOf(*tex.obj, "gain", group)->value.floats[0] = 0.75f;
    expectColour(tex->EvalColor(*p.sc), 0.25f, 0.5f, c.second, 0.5f);
    RenderPoint next(0.25f, 0.5f, 8, c.flags);
    expectColour(tex->EvalColor(*next.sc), 0.25f, 0.5f, 0.75f, 0.5f);
    tex->RenderEnd(0);
  }
}

TEST(GLSLTexmap, ShadesOnlyInTheRenderersOwnShadingAndNotForShadows) {
  struct Case {
    const char* name;
    ULONG renderFlags;  // bit 0: a material-editor render
    int showPreview;
    int rayFlags;
    bool global, rendererContext, shaded;
  } cases[] = {
      {"render", 0, 0, 0, true, true, true},
      {"editor, preview on", 1, 1, 0, true, true, true},
      {"editor, preview off", 1, 0, 0, true, true, false},
      {"shadow ray", 0, 1, TUtils::rayFlagShadow, true, true, false},
      {"outside a render", 0, 1, 0, false, true, false},
      {"another shade context", 0, 1, 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<TeskGLSLTex> tex;
    load(tex, kUV);
    tex->mainBlock->SetValue(glsl_show_preview, 0, c.showPreview);
    tex->RenderBegin(0, c.renderFlags);
    RenderPoint p(0.5f, 0.25f, 1, c.rayFlags);
    if (!c.global) p.sc->globContext = nullptr;
    TUtils::UVWAdjustableShadeContext foreign(*p.sc, Point3(0.5f, 0.25f, 0.0f));
    foreign.globContext = p.sc->globContext;
    ShadeContext& sc = c.rendererContext ? static_cast<ShadeContext&>(*p.sc) : foreign;
    if (c.shaded) expectColour(tex->EvalColor(sc), 0.5f, 0.25f, 0.5f, 0.5f);
    else expectColour(tex->EvalColor(sc), 0, 0, 0, 1);
    tex->RenderEnd(0);
  }
}

TEST(GLSLTexmap, MonoValueAndTheIndexOfRefractionOverATweak) {
  Owned<TeskGLSLTex> tex;
  load(tex, kIor);
  tex->SetGBufferID(5);
  tex->mainBlock->SetValue(glsl_refraction_ior, 0, 1.0f);
  tex->RenderBegin(0, 0);
  RenderPoint p(0, 0, 1);
  EXPECT_NEAR(tex->EvalMono(*p.sc), 0.6f, 1e-6f);  // (0.3 + 0.6 + 0.9) / 3, alpha 0.5 ignored
  EXPECT_EQ(p.sc->out.gbufId, 5);
  tex->RenderEnd(0);

  // A tweak fed into the shader's refracted_ior (as a MetaSL node's
  // parameter of that name would be) gives way to the main block's value.
  TweakEntry ior;
  ior.kind = kTweakFloat;
  ior.variableId = tex->refractedIorId;
  ASSERT_NE(ior.variableId, -1);
  tex->tweakGroups[0].entries.push_back(ior);  // slot 1 of block 0
  tex->tweakBlock(0)->SetValue(ParamID(tweakParamId(1, kSlotFVec)), 0, 3.0f);
  tex->mainBlock->SetValue(glsl_refraction_ior, 0, 2.0f);
  tex->RenderBegin(0, 0);
  RenderPoint q(0, 0, 1);
  expectColour(tex->EvalColor(*q.sc), 0.6f, 1.2f, 1.8f, 0.5f);
  tex->RenderEnd(0);
}

TEST(GLSLTexmap, AClosureShaderWarnsOnceAndRendersBlack) {
  LogCapture log;
  Owned<TeskGLSLTex> tex;
  load(tex, kDiffuse);
  EXPECT_EQ(log.warnings,
            " ( TeskGLSLTex )  --  TeskGLSLTex does not support BRDF calls and will render black. Use TeskGLSLMtl "
            "instead.\n");
  EXPECT_STREQ(tex->messages.data(),
               "WARNING: TeskGLSLTex does not support BRDF calls and will render black.\r\nUse TeskGLSLMtl instead.");
  tex->RenderBegin(0, 0);
  for (int stamp = 1; stamp <= 3; stamp++) {
    RenderPoint p(0.5f, 0.5f, stamp);
    expectColour(tex->EvalColor(*p.sc), 0, 0, 0, 1);
  }
  tex->RenderEnd(0);
  EXPECT_EQ(std::count(log.warnings.begin(), log.warnings.end(), '\n'), 1);
}

TEST(GLSLMaterial, ANewMaterialHasARandomSaturatedViewportColour) {
  for (int i = 0; i < 20; i++) {
    SCOPED_TRACE(i);
    Owned<TeskGLSLMtl> mtl;
    const Color c = mtl->GetDiffuse(0, FALSE);
    const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    EXPECT_GE(lo, 0.0f);
    EXPECT_GT(hi, 0.5f);  // the value
    EXPECT_LE(hi, 1.0f);
    EXPECT_GT((hi - lo) / hi, 0.5f - 1e-6f);  // the saturation
  }
}

TEST(GLSLMaterial, ColourQueriesAreFixed) {
  Owned<TeskGLSLMtl> mtl;
  const Color white = mtl->GetSpecular(0, FALSE), black = mtl->GetAmbient(0, FALSE);
  EXPECT_EQ(white.r + white.g + white.b, 3.0f);
  EXPECT_EQ(black.r + black.g + black.b, 0.0f);
  EXPECT_EQ(mtl->GetShininess(0, FALSE), 20.0f);
  EXPECT_EQ(mtl->GetShinStr(0, FALSE), 0.5f);
  EXPECT_EQ(mtl->GetXParency(0, FALSE), 0.0f);
  EXPECT_NE(mtl->GetInterface(TUtils::I_TRENDERMTL), nullptr);
  RemapDir remap;
  Owned<TeskGLSLMtl> copy(static_cast<TeskGLSLMtl*>(mtl->Clone(remap)));
  const Color mine = mtl->GetDiffuse(0, FALSE), its = copy->GetDiffuse(0, FALSE);
  EXPECT_EQ(its.r, mine.r);  // the copy's own random colour went with its block
  EXPECT_EQ(its.g, mine.g);
  EXPECT_EQ(its.b, mine.b);
  mtl->ReplaceReference(0, nullptr);
  const Color orange = mtl->GetDiffuse(0, FALSE);
  EXPECT_EQ(orange.r, 1.0f);
  EXPECT_EQ(orange.g, 0.5f);
  EXPECT_EQ(orange.b, 0.0f);
}

TEST(GLSLMaterial, AClosureShadersOutputIsClampedAndTakesItsTransparency) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Color c, t;
    bool clamp;
    float limit;
    Color want;
  } cases[] = {
      {"clamped", Color(3, -1, 1), Color(0.5f, 0, 0), true, 2, Color(1, 0, 1)},
      {"unclamped", Color(3, -1, 1), Color(0.5f, 0, 0), false, 2, Color(1.5f, -1, 1)},
      {"NaN clamped", Color(nan, 0.5f, 4), Color(0, 0, 0.25f), true, 1, Color(0, 0.5f, 0.75f)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Color c = k.c;
    finishClosureOutput(c, k.t, k.clamp, k.limit);
    EXPECT_FLOAT_EQ(c.r, k.want.r);
    EXPECT_FLOAT_EQ(c.g, k.want.g);
    EXPECT_FLOAT_EQ(c.b, k.want.b);
  }
}

TEST(GLSLMaterial, AShadowCallWritesOpaqueBlackWithoutRunningTheShader) {
  Owned<TeskGLSLMtl> mtl;
  load(mtl, kUV);
  mtl->RenderBegin(0, 0);
  mtl->renderBegin(0, nullptr);
  mtl->frameBegin(0, nullptr);
  RenderPoint lit(0.5f, 0.25f, 1);
  mtl->Shade(*lit.sc);
  EXPECT_FLOAT_EQ(lit.sc->out.c.r, 0.25f);  // colour times alpha
  EXPECT_FLOAT_EQ(lit.sc->out.t.g, 0.5f);

  const TUtils::ShaderMachinePool* pool = mtl->getPool(0);
  ASSERT_NE(pool, nullptr);
  const float before = pool->colour[0];
  RenderPoint shadow(0.75f, 0.25f, 2, TUtils::rayFlagShadow);
  shadow.sc->out.c = shadow.sc->out.t = Color(0.5f, 0.5f, 0.5f);
  mtl->Shade(*shadow.sc);
  EXPECT_EQ(pool->colour[0], before);  // the shader did not run for u = 0.75
  EXPECT_EQ(shadow.sc->out.c.r + shadow.sc->out.c.g + shadow.sc->out.c.b, 0.0f);
  EXPECT_EQ(shadow.sc->out.t.r + shadow.sc->out.t.g + shadow.sc->out.t.b, 0.0f);
  EXPECT_EQ(shadow.rc.mtlresult.alpha.r, 1.0f);
  EXPECT_EQ(shadow.rc.mtlresult.transparency.r, 0.0f);
  mtl->renderEnd(nullptr);
  mtl->RenderEnd(0);
}

// hostprobe -eval of W x H: the image, or an empty one with the output.
TUtils::Image evalThroughHostprobe(const std::string& args, int w, int h, std::string& out) {
  TUtils::TempFolder dir;
  const std::string exr = dir.file("eval.exr");
  int status = 0;
  out = runHostprobe(args + " -eval " + std::to_string(w) + "x" + std::to_string(h) + " " + exr, status);
  TUtils::Image image;
  std::string why;
  if (status != 0 || !TUtils::readEXR(exr, image, why)) return TUtils::Image();
  return image;
}

TEST(GLSLHostEval, TheLibrarysObjectsAnswerTheirShadersColours) {
  // Pixel (x, y) of the map sees uvw ((x + 0.5) / W, 1 - (y + 0.5) / H); the
  // material shades a unit sphere in a white furnace (pixels off it stay 0).
  const int w = 8, h = 8;
  struct Case {
    const char* name;
    std::string args;
    bool sphere;
    AColor (*want)(float u, float v);
    float tolerance;
  } cases[] = {
      {"map of uv", "TeskGLSLTex -set shader_file=" + kUV + " -set 'tweak_fvec_0[0]=0.125'", false,
       [](float u, float v) { return AColor(u, v, 0.125f, 0.5f); }, 1e-6f},
      {"map of a closure shader", "TeskGLSLTex -set shader_file=" + kDiffuse, false,
       [](float, float) { return AColor(0, 0, 0, 1); }, 0},
      {"material run directly", "TeskGLSLMtl -set shader_file=" + kIor + " -set 'refraction ior=1'", true,
       [](float, float) { return AColor(0.15f, 0.3f, 0.45f, 0.5f); }, 1e-6f},
      {"closure material in the furnace", "TeskGLSLMtl -set shader_file=" + kDiffuse, true,
       [](float, float) { return AColor(1, 1, 1, 1); }, 0.01f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    const TUtils::Image image = evalThroughHostprobe(c.args, w, h, out);
    ASSERT_EQ(image.width, w) << out;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const float px = 2 * (x + 0.5f) / w - 1, py = 1 - 2 * (y + 0.5f) / h;
        if (c.sphere && px * px + py * py >= 1) continue;
        const AColor want = c.want((x + 0.5f) / w, 1 - (y + 0.5f) / float(h));
        const float* p = image.pixel(x, y);
        SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
        EXPECT_NEAR(p[0], want.r, c.tolerance);
        EXPECT_NEAR(p[1], want.g, c.tolerance);
        EXPECT_NEAR(p[2], want.b, c.tolerance);
        EXPECT_NEAR(p[3], want.a, c.tolerance);
      }
  }
}

TEST(GLSLHostEval, ASavedMaterialWithItsMapRendersTheSameAfterLoading) {
  // lookup.frag: the map's colour times gain, plus (0.25, 0.125, 0, 0). The
  // map is looked up on the shader's own shade context, which is not the
  // renderer's, so it answers opaque black there.
  Owned<TeskGLSLMtl> mtl;
  load(mtl, kShadingData + "/lookup.frag");
  auto* map = new TeskGLSLTex;
  map->mainBlock->SetValue(glsl_shader_file, 0, kUV.c_str());
  mtl->SetSubTexmap(0, map);
  ASSERT_EQ(mtl->GetSubTexmap(0), map);
  mtl->tweakBlock(0)->SetValue(ParamID(tweakParamId(1, kSlotFVec)), 0, 0.5f);
  TUtils::TempFolder dir;
  std::string why;
  ASSERT_TRUE(saveObjectFile(mtl.obj, dir.file("scene.thost"), why)) << why;
  const int w = 6, h = 6;
  TUtils::Image before;
  ASSERT_TRUE(evalHostObject(mtl.obj, w, h, before, why)) << why;
  std::string out;
  const TUtils::Image after = evalThroughHostprobe("-load " + dir.file("scene.thost"), w, h, out);
  ASSERT_EQ(after.width, w) << out;
  int covered = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      const float* a = before.pixel(x, y);
      const float* b = after.pixel(x, y);
      for (int k = 0; k < 4; k++) EXPECT_EQ(a[k], b[k]) << "channel " << k;
      if (a[3] == 0) continue;  // off the sphere
      covered++;
      // (0.25, 0.125, 0) + 0.5 x the map's opaque black, alpha 0.5 times 1.
      EXPECT_NEAR(a[0], 0.25f * 0.5f, 1e-6f);
      EXPECT_NEAR(a[1], 0.125f * 0.5f, 1e-6f);
      EXPECT_NEAR(a[3], 0.5f, 1e-6f);
    }
  EXPECT_GT(covered, 10);
}

}  // namespace

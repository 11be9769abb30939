// MtlGLSL through the built library: the load's error table (each failure
// one message naming the object and the file, the material inert), what
// shade, getTexColor and newBSDF answer for a shader that writes a uniform
// colour, and two objects over two renders, each loading once per render.
#include "glsl/host/engine/MtlGLSL.h"
#include "platform/core/TeskParameterList.h"
#include "framework/Shadeable.h"
#include "platform/core/TeskTexture.h"
#include "platform/testing/LoadedPlugin.h"
#include "platform/testing/TempFolder.h"
#include "platform/core/ThreadManager.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/mtlglsl/tests/CompiledFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace TUtils;
using TUtils::Testing::LoadedPlugin;
using V = TeskParamValue;

namespace {

// The uniform goes to gl_FragColor whole, so its fourth number becomes the shader's own alpha and
// a case can vary alpha without another shader.
constexpr const char* kPaintShader = "uniform vec4 paint;\nvoid main() { gl_FragColor = paint; }\n";
// The start of a load failure message. It contains the default object name of LoadedGLSL, so it
// matches only while a test keeps that name.
constexpr const char* kLabel = "MtlGLSL \"glsl\": parameter \"shader_file\"";

// The second argument that shade demands. It shades nothing and answers null for every interface,
// so a result can only come from the material under test.
struct NoShadeData : Shadeable {
  void shade(TeskContext&) override {}
  PluginInterface* getInterface(PluginInterfaceId) override { return nullptr; }
};

// Builds the nested list form of a vector uniform. The length of the list is the caller's
// business: four numbers for the vec4 paint, three for a vec3.
V floatList(std::initializer_list<double> values) {
  std::vector<V> items;
  for (double v : values) items.push_back(V::ofFloat(v));
  return V::ofList(std::move(items));
}

// The loaded plug-in with a thread manager of its own and short setters for the two parameters
// these tests use most. Set them before frame(), which makes the load happen.
struct LoadedGLSL : LoadedPlugin {
  explicit LoadedGLSL(const std::string& name = "glsl") : LoadedPlugin("tesk_MtlGLSL", "MtlGLSL", name) {
    // The renderer keeps a plain pointer to the member below. The member is already built here,
    // since a constructor's body runs after all members are initialised.
    renderer.getSequenceData().threadManager = &threads;
  }
  void file(const std::string& path) { set("shader_file", V::ofText(path)); }
  // The uniforms parameter is one flat list in which a name is followed by its value. Here that is
  // a single pair, and the value is itself a list.
  void paint(std::initializer_list<double> rgba) { set("uniforms", V::ofList({V::ofText("paint"), floatList(rgba)})); }
  TextureInterface* texture() const { return static_cast<TextureInterface*>(plugin->getInterface(EXT_TEXTURE)); }
  ThreadManager threads{2};
};

// A context at depth 0 on thread 0 whose result holds a mark shade must not leave.
struct Point : ShadingTestContext {
  // The mark is 7 in every channel, a value none of the expected results contains, so a result
  // that still holds it was not written.
  explicit Point(TeskRenderer& r) {
    renderer = &r;
    mtlresult.color = Color(7, 7, 7);
    mtlresult.transparency = mtlresult.alpha = mtlresult.alphaTransparency = Color(7, 7, 7);
  }
  // Compares colour and transparency only. The two alpha fields carry the mark too, but a write to
  // them alone would not be noticed here.
  bool untouched() const { return mtlresult.color == Color(7, 7, 7) && mtlresult.transparency == Color(7, 7, 7); }
};

// Channel by index, for loops over 0 to 2. Any index other than 0 and 1 gives blue.
float at(const Color& c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

std::vector<std::string> linesWith(const LoadedPlugin& p, const std::string& text) { return p.lines(text); }

}  // namespace

// Each row gets a fresh object, runs two frames and is then checked three ways: by the message, by
// a shade that must leave the marks, and by a texture lookup that must give opaque black.
TEST(MtlGLSLLoad, EveryFailureIsOneMessageNamingTheFileAndLeavesTheMaterialInert) {
  TempFolder dir;
  mtlglsl_test::Compiled paint(kPaintShader);
  const std::string archive = paint.archive();
  // The damaged files below are cut from these bytes, the first four replaced in one and the
  // second half dropped in another, so the archive has to be long enough for both.
  ASSERT_GT(archive.size(), 16u);
  // The folder carries a shader's suffix, so its row gets past the choice by file name and fails
  // on what the path is.
  std::filesystem::create_directory(dir.file("folder.frag"));
  struct Case {
    const char* what;
    std::string file;  // "" for no name
    // Looked for anywhere in the message, so the text around it is free to differ.
    std::string expected;
    bool logsCompiler;  // the front end's diagnostics on standard output
  };
  const std::string missing = dir.file("missing.frag"), missingArchive = dir.file("missing.pfrag");
  const std::string empty = dir.write("empty.pfrag", ""), emptySource = dir.write("empty.frag", "");
  // Same length as the good archive and different only in its first four bytes, so nothing but the
  // magic can be the reason for error (1).
  const std::string wrongMagic = dir.write("magic.pfrag", "XXXX" + archive.substr(4));
  // The magic is intact here and the data ends early, which gives the other error number, (2).
  const std::string truncated = dir.write("truncated.pfrag", archive.substr(0, archive.size() / 2));
  const std::string broken = dir.write("broken.frag", "void main() { gl_FragColor = vec4(undefinedThing); }\n");
  // The bytes are a valid archive. Only the upper-case suffix differs, and the row expects them to
  // reach the compiler as source text, so the suffix is matched by case.
  const std::string upper = dir.write("upper.PFRAG", archive);
  const Case cases[] = {
      {"missing source", missing, "[compileFile] Cannot open file \"" + missing + "\": cannot be opened (No such file or directory)", false},
      {"missing archive", missingArchive, "[loadPrecompiledShader] Cannot open file \"" + missingArchive +
                                        "\": cannot be opened (No such file or directory)",
       false},
      {"a folder", dir.file("folder.frag"), "[compileFile] Cannot open file \"" + dir.file("folder.frag") + "\": not a regular file",
       false},
      {"empty archive", empty, "[loadPrecompiledShader] File empty", false},
      // Regular to fstat, EIO on read, as a failing disk or mount gives; a device that never ends.
      {"a read error after the open", "/proc/self/mem",
       "[compileFile] Cannot open file \"/proc/self/mem\": cannot be read (Input/output error)", false},
      {"an endless device", "/dev/zero", "[compileFile] Cannot open file \"/dev/zero\": not a regular file", false},
      {"wrong magic", wrongMagic, "[loadPrecompiledShader] Error loading precompiled shader \"" + wrongMagic + "\" (1)",
       false},
      {"truncated archive", truncated,
       "[loadPrecompiledShader] Error loading precompiled shader \"" + truncated + "\" (2)", false},
      {"compile error", broken, "[compileFile] Error compiling shader file \"" + broken + "\"", true},
      {"empty source", emptySource, "[compileFile] Error compiling shader file \"" + emptySource + "\"", true},
      {"an archive named .PFRAG is source text", upper, "[compileFile] Error compiling shader file \"" + upper + "\"",
       true},
      {"no name", "", "[MtlGLSL::loadShader] No shader file name specified", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedGLSL m;
    ASSERT_TRUE(m.ok());
    m.file(c.file);
    m.paint({1, 1, 1, 1});
    // Compiler diagnostics go to standard output and not to the plug-in's message lines, so they
    // are captured separately, around the frames that load.
    testing::internal::CaptureStdout();
    m.frame();
    m.frame();  // a second frame loads nothing
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> errors = linesWith(m, kLabel);
    // One message after two frames: a failed load is neither tried nor reported again in the
    // second frame. The assertion also guards the errors[0] that follows.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(c.expected), std::string::npos) << errors[0];
    EXPECT_TRUE(linesWith(m, "loaded.").empty());
    // Checked in both directions: a compile failure must print diagnostics, and a file that never
    // reaches the compiler must print none.
    EXPECT_EQ(out.find("ERROR") != std::string::npos, c.logsCompiler) << out;
    Point rc(m.renderer);
    NoShadeData data;
    m.material->shade(rc, data);
    // An inert material writes nothing at all into the result, which is different from writing
    // black.
    EXPECT_TRUE(rc.untouched());
    const AColor t = m.texture()->getTexColor(rc);
    EXPECT_EQ(t.color, Color(0.0f));
    EXPECT_EQ(t.alpha, 1.0f);
  }
}

// The same shader under four names. Only .pfrag is read as an archive; a name with no suffix or an
// unknown one holds source text and must load as such.
TEST(MtlGLSLLoad, SourceAndArchiveLoadAndSayItOnce) {
  TempFolder dir;
  mtlglsl_test::Compiled paint(kPaintShader);
  const std::string files[] = {dir.write("paint.frag", kPaintShader), dir.write("paint.pfrag", paint.archive()),
                               dir.write("paint", kPaintShader), dir.write("paint.xmsl", kPaintShader)};
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    LoadedGLSL m;
    m.file(f);
    m.paint({0.25, 0.5, 0.75, 1});
    m.frame();
    m.frame();
    EXPECT_EQ(linesWith(m, "GLSL shader '" + f + "' loaded.").size(), 1u);
    EXPECT_TRUE(linesWith(m, kLabel).empty());
    Point rc(m.renderer);
    const AColor t = m.texture()->getTexColor(rc);
    // Exact comparison works because 0.25, 0.5 and 0.75 have exact float values.
    EXPECT_EQ(t.color, Color(0.25f, 0.5f, 0.75f));
  }
}

// Each row is one shade call on a new object. For example, alpha 0.5 turns red 0.4 into 0.2 and
// leaves transparency 0.5, while transparency 0.5 with an opaque shader turns red 0.8 into 0.4. A
// shadow ray at transparency 0.3 gets no colour and alpha 0.7.
TEST(MtlGLSLShade, ResultFollowsTheShaderAndTheTransparencyParameters) {
  TempFolder dir;
  const std::string file = dir.write("paint.frag", kPaintShader);
  const float nan = std::nanf("");
  struct Case {
    const char* what;
    std::vector<double> paint;
    std::vector<std::pair<const char*, V>> params;
    int rayDepth;
    bool shadow;
    // When true, the marks must survive and the three colours after it are not read.
    bool untouched;
    Color colour, alpha, transparency;
  };
  // The clamp rows show its order and range: with clamp_value 0.4, the input 2, 0.3, 0.5 gives
  // 0.4, 0.3, 0.4, while with the clamp off even -1 comes through. The depth rows come in pairs
  // around a limit, one ray that is shaded and one that is left alone.
  const Case cases[] = {
      {"an opaque colour", {0.25, 0.5, 0.75, 1}, {}, 0, false, false, Color(0.25f, 0.5f, 0.75f), Color(1.0f),
       Color(0.0f)},
      {"the shader's alpha is not used by default", {0.25, 0.5, 0.75, 0.5}, {}, 0, false, false,
       Color(0.25f, 0.5f, 0.75f), Color(1.0f), Color(0.0f)},
      {"the shader's alpha when asked", {0.4, 0.5, 0.8, 0.5}, {{"use_shader_alpha", V::ofBool(true)}}, 0, false, false,
       Color(0.2f, 0.25f, 0.4f), Color(0.5f), Color(0.5f)},
      {"over-bright and negative clamped to [0, 1]", {2, -1, 0.5, 1}, {}, 0, false, false, Color(1, 0, 0.5f),
       Color(1.0f), Color(0.0f)},
      {"clamped to clamp_value", {2, 0.3, 0.5, 1}, {{"clamp_value", V::ofFloat(0.4)}}, 0, false, false,
       Color(0.4f, 0.3f, 0.4f), Color(1.0f), Color(0.0f)},
      {"no clamp", {2, -1, 0.5, 1}, {{"clamp_result", V::ofBool(false)}}, 0, false, false, Color(2, -1, 0.5f),
       Color(1.0f), Color(0.0f)},
      {"half transparent", {0.8, 0.4, 0.2, 1}, {{"transparency", V::ofColor(Color(0.5f, 0.5f, 0.5f))}}, 0, false, false,
       Color(0.4f, 0.2f, 0.1f), Color(0.5f), Color(0.5f)},
      {"transparency above 1 clamped: clear without a run", {0.8, 0.4, 0.2, 1},
       {{"transparency", V::ofColor(Color(3, 3, 3))}}, 0, false, false, Color(0.0f), Color(0.0f), Color(1.0f)},
      {"a shadow ray gets the transparency only", {0.8, 0.4, 0.2, 1},
       {{"transparency", V::ofColor(Color(0.3f, 0.3f, 0.3f))}}, 0, true, false, Color(0.0f), Color(0.7f), Color(0.3f)},
      {"a deeper ray within the render's depth", {0.25, 0.5, 0.75, 1}, {}, 3, false, false, Color(0.25f, 0.5f, 0.75f),
       Color(1.0f), Color(0.0f)},
      {"max_ray_depth 0: a depth-1 ray is left alone", {0.25, 0.5, 0.75, 1}, {{"max_ray_depth", V::ofInt(0)}}, 1, false,
       true, {}, {}, {}},
      {"past the render's depth", {0.25, 0.5, 0.75, 1}, {}, 6, false, true, {}, {}, {}},
      // A depth beyond the bound (whose + 1 once overflowed) is cut to it.
      {"max_ray_depth beyond the bound: its last depth shades", {0.25, 0.5, 0.75, 1},
       {{"max_ray_depth", V::ofInt(2147483647)}}, TUtils::MtlGLSL::kMaxRayDepthLimit, false, false,
       Color(0.25f, 0.5f, 0.75f), Color(1.0f), Color(0.0f)},
      {"max_ray_depth beyond the bound: past it left alone", {0.25, 0.5, 0.75, 1},
       {{"max_ray_depth", V::ofInt(2147483647)}}, TUtils::MtlGLSL::kMaxRayDepthLimit + 1, false, true, {}, {}, {}},
      {"NaN gives no crash", {nan, 0.5, 0.5, 1}, {}, 0, false, false, Color(0, 0.5f, 0.5f), Color(1.0f), Color(0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedGLSL m;
    m.file(file);
    std::vector<V> rgba;
    for (double v : c.paint) rgba.push_back(V::ofFloat(v));
    m.set("uniforms", V::ofList({V::ofText("paint"), V::ofList(rgba)}));
    // Set after the uniforms but before the frame, so the load and the shade both see the row's
    // parameters.
    for (const auto& [name, value] : c.params) m.set(name, value);
    m.frame();
    Point rc(m.renderer);
    rc.rayDepth = c.rayDepth;
    if (c.shadow) rc.rayFlags |= rayFlagShadow;
    NoShadeData data;
    m.material->shade(rc, data);
    if (c.untouched) {
      EXPECT_TRUE(rc.untouched());
      continue;
    }
    const ShadeResult& r = rc.mtlresult;
    for (int k = 0; k < 3; ++k) {
      // A NaN is never near anything, so the NaN row passes only if red was really turned into 0.
      EXPECT_NEAR(at(r.color, k), at(c.colour, k), 1e-6) << k;
      EXPECT_NEAR(at(r.alpha, k), at(c.alpha, k), 1e-6) << k;
      EXPECT_NEAR(at(r.transparency, k), at(c.transparency, k), 1e-6) << k;
      // Shares the expected value of transparency, so the two fields must agree in every row.
      EXPECT_NEAR(at(r.alphaTransparency, k), at(c.transparency, k), 1e-6) << k;
    }
  }
}

// The texture road: the shader's colour as it ran (no clamp, NaN as given)
// with alpha 1; black-opaque for shadow rays.
TEST(MtlGLSLShade, TextureAndBSDFRoads) {
  TempFolder dir;
  LoadedGLSL m;
  m.file(dir.write("paint.frag", kPaintShader));
  // Every channel is one that shade would change or the texture must ignore: NaN, above 1, below
  // 0, and an alpha of 0.25 that must not show in the lookup.
  m.paint({std::nan(""), 2, -0.5, 0.25});
  m.set("transparency", V::ofColor(Color(0.25f, 0.5f, 2)));
  m.frame();
  Point rc(m.renderer);
  const AColor t = m.texture()->getTexColor(rc);
  EXPECT_TRUE(std::isnan(t.color.r));
  EXPECT_EQ(t.color.g, 2.0f);
  EXPECT_EQ(t.color.b, -0.5f);
  EXPECT_EQ(t.alpha, 1.0f);
  // The same context and shader as before, so the flag alone accounts for the change to black.
  rc.rayFlags |= rayFlagShadow;
  const AColor shadow = m.texture()->getTexColor(rc);
  EXPECT_EQ(shadow.color, Color(0.0f));
  EXPECT_EQ(shadow.alpha, 1.0f);
  // The flag is cleared so that the BSDF is asked for as by an ordinary ray.
  rc.rayFlags = 0;
  // A colour shader's BSDF is an empty closure list with the surface's transparency.
  BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, 0, nullptr);
  ASSERT_NE(bsdf, nullptr);
  // The parameter's blue was 2 and comes back as 1, so transparency is clamped on this road as
  // well as in shade.
  EXPECT_EQ(bsdf->getBSDFTransparency(rc), Color(0.25f, 0.5f, 1));
  m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
}

// A shader that builds closures is no texture, and its hits are shaded
// through the closure list (here empty of light: the test context has none).
TEST(MtlGLSLShade, ClosureShaderIsBlackAsATexture) {
  TempFolder dir;
  LoadedGLSL m;
  m.file(dir.write("closure.frag",
                   "uniform vec3 paint;\nvoid main() {\n"
                   "  tr_brdf_diffuse(tr_DiffuseBRDFSettings(paint, tr_Normal, 0.0, vec3(0.0)));\n"
                   "  gl_FragColor = vec4(paint, 1.0);\n}\n"));
  m.set("uniforms", V::ofList({V::ofText("paint"), floatList({0.5, 0.5, 0.5})}));
  m.frame();
  // Checked first because a shader that failed to load also answers opaque black, and the lookup
  // below would then prove nothing.
  ASSERT_EQ(linesWith(m, "loaded.").size(), 1u);
  Point rc(m.renderer);
  const AColor t = m.texture()->getTexColor(rc);
  // The shader does write 0.5 grey to gl_FragColor. The lookup is black because the shader builds
  // closures.
  EXPECT_EQ(t.color, Color(0.0f));
  EXPECT_EQ(t.alpha, 1.0f);
  BSDFSampler* bsdf = m.bsdfs->newBSDF(rc, 0, nullptr);
  ASSERT_NE(bsdf, nullptr);
  m.bsdfs->deleteBSDF(rc, bsdf, nullptr);
  NoShadeData data;
  m.material->shade(rc, data);
  // The result is overwritten even without light, which sets this material apart from an inert
  // one.
  EXPECT_FALSE(rc.untouched());
}

// Two objects, two renders: each loads at its first frame of each render and
// says so once; the second render shades with the parameters it was given.
TEST(MtlGLSLLoad, TwoObjectsAcrossTwoRendersLoadEachRender) {
  TempFolder dir;
  const std::string first = dir.write("first.frag", kPaintShader);
  const std::string second = dir.write("second.frag", "uniform vec3 tint;\nvoid main() { gl_FragColor = vec4(tint, 1.0); }\n");
  LoadedGLSL a;
  // Made by the first object's manager, so both objects come from one loaded library. It has no
  // wrapper, so the test calls its render and frame hooks by hand.
  Plugin* bPlugin = a.manager->newPluginByName("MtlGLSL", nullptr, 0);
  ASSERT_NE(bPlugin, nullptr);
  bPlugin->setPluginName("other");
  auto* b = static_cast<TeskPluginInterface*>(bPlugin->getInterface(EXT_TESK_PLUGIN));
  auto* bTexture = static_cast<TextureInterface*>(bPlugin->getInterface(EXT_TEXTURE));
  a.file(first);
  b->setParameter(new TeskPluginParameter("shader_file", V::ofText(second)));
  for (int render = 0; render < 2; ++render) {
    SCOPED_TRACE(render);
    // 0.25 in the first render and 0.5 in the second, so a value kept from the first render would
    // be seen in the second.
    const double v = 0.25 * (render + 1);
    a.paint({v, v, v, 1});
    b->setParameter(new TeskPluginParameter("uniforms", V::ofList({V::ofText("tint"), floatList({0, v, 0})})));
    // Both renders begin before either object's first frame, so the two are active at the same
    // time while they load and run.
    a.tesk->renderBegin(&a.renderer);
    b->renderBegin(&a.renderer);
    for (int frame = 0; frame < 2; ++frame) {
      a.tesk->frameBegin(&a.renderer);
      b->frameBegin(&a.renderer);
      Point rc(a.renderer);
      EXPECT_EQ(a.texture()->getTexColor(rc).color, Color(float(v)));
      EXPECT_EQ(bTexture->getTexColor(rc).color, Color(0, float(v), 0));
      a.tesk->frameEnd(&a.renderer);
      b->frameEnd(&a.renderer);
    }
    // The first to end leaves the other's compiler working.
    a.tesk->renderEnd(&a.renderer);
    Point rc(a.renderer);
    EXPECT_EQ(bTexture->getTexColor(rc).color, Color(0, float(v), 0));
    b->renderEnd(&a.renderer);
    // The lines add up over the renders: one after the first and two after the second. The second
    // frame of a render must not add another.
    EXPECT_EQ(a.lines("GLSL shader '" + first + "' loaded.").size(), size_t(render + 1));
    EXPECT_EQ(a.lines("GLSL shader '" + second + "' loaded.").size(), size_t(render + 1));
    // After renderEnd an object is inert until it begins again.
    EXPECT_EQ(a.texture()->getTexColor(rc).color, Color(0.0f));
  }
}

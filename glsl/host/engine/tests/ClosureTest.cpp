// The closure road: GLSLBSDFList's sums, the closure set-ups of BSDFPoolSet
// and MtlGLSL::newBSDF/deleteBSDF with shaders that build closures, against
// the worked values of each closure and the shared BRDF library's BSDFs.
#include "glsl/host/engine/BSDFPoolSet.h"
#include "glsl/host/engine/tests/EngineFixture.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskTexture.h"
#include "shading/brdflib/DiffuseBRDF.h"
#include "shading/brdflib/GlossyBSDF.h"
#include "shading/brdflib/GlossyGlassBRDF.h"
#include "shading/brdflib/LightBSDF.h"
#include "shading/brdflib/MirrorBRDF.h"
#include "shading/brdflib/PhongBSDF.h"
#include "shading/brdflib/tests/ChiSquare.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>

// A counting allocator: every operator new of the program is counted, and a
// test can make the next one fail.
namespace {
// Atomic because these operators replace the global ones for the whole program, so any thread that
// allocates touches both counters.
std::atomic<long> newCalls{0};
// How many of the coming allocations fail; at 0 all go to malloc. Setting it to 1 fails the next
// one, and the count is then back at 0, which a test can check to see that the failure was really
// used.
std::atomic<int> failingNews{0};
}  // namespace

void* operator new(size_t n) {
  newCalls++;
  // The first comparison keeps ordinary calls from counting below zero. The second uses the value
  // before the decrement, so with 1 left and two threads past the first test, one call fails and
  // the other goes on.
  if (failingNews > 0 && failingNews-- > 0) throw std::bad_alloc();
  // malloc(0) may return null, which would be taken for a failure here, so a request for no bytes
  // asks for one.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, so an array allocation is counted once and can be made to
// fail in the same way.
void* operator new[](size_t n) { return ::operator new(n); }
// The nothrow form reports a failure by a null pointer. Throwing from this noexcept function would
// end the program.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  newCalls++;
  if (failingNews > 0 && failingNews-- > 0) return nullptr;
  return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
// Memory comes from malloc, so each form of delete has to be replaced as well and end in free; the
// library's own delete might not match it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace glslengine_test {

using TUtils::BlinnBSDF;
using TUtils::BSDFPoolSet;
using TUtils::BSDFSampler;
using TUtils::GLSLBSDFList;
using TUtils::GlossyGlassBRDF;
using TUtils::LightBSDF;
using TUtils::MirrorBRDF;
using TUtils::MyDiffuseBRDF;
using TUtils::PhongBSDF;
using TUtils::ShadeResult;
using TUtils::WardBSDF;

namespace {

const Color kBlack(0.0f), kWhite(1.0f);
const Vector kUp(0, 0, 1);

void expectColor(const Color& got, const Color& want, float tolerance = 1e-5f) {
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
}

// A shader whose main body builds closures; alpha 1 unless given.
std::string closureShader(const std::string& body, const char* alpha = "1.0") {
  // The colour written is black, so whatever light a test sees comes from the closures. alpha is
  // pasted in as text and must be a GLSL float literal such as "0.25".
  return "void main() {\n" + body + "\n gl_FragColor = vec4(0.0, 0.0, 0.0, " + alpha + ");\n}\n";
}
// One diffuse closure of colour 0.5 that lets no light through. It is a full statement, so tests
// join several copies to build several closures.
const char* const kDiffuse =
    " tr_brdf_diffuse(tr_DiffuseBRDFSettings(vec3(0.5), tr_Normal, 0.0, vec3(0.0)));";

}  // namespace

// Adds to the engine fixture a recorder for progress messages and two ways to get a list.
// freshList takes one straight from the pools and the test adds closures by hand; giveBack returns
// it. newBSDF runs the compiled shader, and its list goes back through engine.deleteBSDF.
class ClosureFixture : public EngineFixture {
protected:
  ClosureFixture() { renderer.getSequenceData().progress = &progress; }
  ~ClosureFixture() override {
    // A failed ASSERT can leave a test before its armed failure is used up; without this reset,
    // the next allocation of a later test would throw.
    failingNews = 0;
    // progress is a member of this class and is gone before the base destructor releases the
    // machines, so the renderer must let go of its address here.
    renderer.getSequenceData().progress = nullptr;
  }
  // Pools for the fixture's threads with a shader that builds no closure.
  void prepare(int maxDepth = 2) { compile("void main() { gl_FragColor = vec4(1.0); }", maxDepth); }
  // Keeps the list in the member where bsdfOf and giveBack look for it. There is room for one at a
  // time: call giveBack before taking the next.
  GLSLBSDFList& freshList() {
    list = pools().newBSDFList(rc);
    EXPECT_NE(list, nullptr);
    return *list;
  }
  BSDFPoolSet& pools() { return engine.pools; }
  void giveBack() {
    pools().releaseTypedEntries(rc, list);
    list = nullptr;
  }
  // The cast is unchecked: T must be the BSDF class of the closure added at that index, counting
  // from 0 in the order of the add calls.
  template <class T>
  T& bsdfOf(int entry) {
    return *static_cast<T*>(list->entry(entry).bsdf);
  }
  // The list as the renderer gets it, with BRDFs for the front side.
  GLSLBSDFList* newBSDF() {
    BSDFSampler* b = engine.newBSDF(rc, 0);
    // Skipped for null, which is what newBSDF gives when an allocation fails. The returned pointer
    // isn't needed, since the list hands back itself.
    if (b) b->getBRDF(TUtils::bsdfSideFront);
    return static_cast<GLSLBSDFList*>(b);
  }

  TUtils::RecordingProgress progress;
  GLSLBSDFList* list = nullptr;
};

TEST_F(ClosureFixture, ListSumsItsClosures) {
  prepare();
  struct Case {
    const char* label;
    // With n closures of colour 0.5 the expected sums are n * 0.5: two give 1.0. The light passed
    // on depends on the list's transparency alone.
    int diffuseClosures;
    Color listTransparency;
    Color diffuse, eval, passed;  // getDiffuseColor, eval and the light passed on, for light white
  };
  // Closure colour 0.5 about the light direction: eval gives 0.5 per closure.
  const Case cases[] = {
      {"empty list: all light passes", 0, kWhite, kBlack, kBlack, kWhite},
      {"empty list with its transparency", 0, Color(0.25f, 0.5f, 1), kBlack, kBlack, Color(0.25f, 0.5f, 1)},
      {"one diffuse", 1, kBlack, Color(0.5f), Color(0.5f), kBlack},
      {"two diffuse add up", 2, kBlack, Color(1.0f), Color(1.0f), kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GLSLBSDFList& l = freshList();
    for (int i = 0; i < c.diffuseClosures; ++i) pools().addDiffuseClosure(rc, l, Color(0.5f), kBlack, kUp, 0);
    // Set after the closures, because each of them multiplies its own transparency, black here,
    // into the list's.
    l.setTransparency(c.listTransparency);
    ASSERT_EQ(l.getBRDF(TUtils::bsdfSideFront), &l);
    // Both are passed by reference and come back multiplied by the list's transparency, so they
    // are inputs and results at once.
    Color light = kWhite, orig = kWhite;
    expectColor(l.getDiffuseColor(light), c.diffuse);
    expectColor(light, c.passed);
    // getDiffuseColor has already dimmed light. Without a fresh white, the row with transparency
    // 0.25 would reach 0.0625 after eval.
    light = kWhite;
    expectColor(l.eval(rc, kUp, light, orig, 1e18f, TUtils::evalFlagDiffuse), c.eval);
    expectColor(light, c.passed);
    expectColor(orig, c.passed);
    const Vector n = l.getDiffuseNormal(rc);
    // With no closure to take a normal from, the sum stays the zero vector, so z is 0 and not 1.
    EXPECT_NEAR(n.z, c.diffuseClosures ? 1.0f : 0.0f, 1e-6f);
    rc.mtlresult.clear();
    l.traceForward(rc, 2);
    expectColor(rc.mtlresult.transparency, c.listTransparency);
    // Checked for the empty list alone: with nothing to reflect, no colour may be added, whatever
    // the lighting.
    if (!c.diffuseClosures) expectColor(rc.mtlresult.color, kBlack);
    giveBack();
  }
}

TEST_F(ClosureFixture, GlassListIsClearForForwardRaysFromBehind) {
  prepare();
  GLSLBSDFList& l = freshList();
  pools().addDiffuseClosure(rc, l, Color(0.5f), kBlack, kUp, 0);
  pools().addGlossyGlassClosure(rc, l, kWhite, kBlack, kUp, 1.0f, 1.5f, 2);
  EXPECT_EQ(l.hasGlass, 1);
  l.getBRDF(TUtils::bsdfSideBack);
  // The sevens are marker values: traceForward has to overwrite all four results, so a field it
  // left alone would show as 7. The diffuse closure in the same list must add nothing either.
  rc.mtlresult = ShadeResult{Color(7.0f), Color(7.0f), Color(7.0f), Color(7.0f)};
  l.traceForward(rc, 0);
  expectColor(rc.mtlresult.color, kBlack);
  expectColor(rc.mtlresult.transparency, kWhite);
  expectColor(rc.mtlresult.alpha, kBlack);
  expectColor(rc.mtlresult.alphaTransparency, kWhite);
  giveBack();
}

TEST_F(ClosureFixture, EntryBufferGrowsInStepsAndIsKept) {
  prepare();
  GLSLBSDFList& l = freshList();
  for (int i = 0; i < 100; ++i) pools().addMirrorClosure(rc, l, kWhite, kBlack, kUp);
  // The hundredth entry still fits; the next one makes the buffer grow by another hundred.
  EXPECT_EQ(l.capacity(), 100);
  pools().addMirrorClosure(rc, l, kWhite, kBlack, kUp);
  EXPECT_EQ(l.count(), 101);
  EXPECT_EQ(l.capacity(), 200);
  // Pool 0 holds the lists and pool 1 + type the BSDFs of that closure type; the second argument
  // is the thread.
  EXPECT_EQ(pools().inUse(1 + TUtils::closureMirror, 0), 101);
  giveBack();
  EXPECT_EQ(pools().inUse(1 + TUtils::closureMirror, 0), 0);
  EXPECT_EQ(pools().inUse(0, 0), 0);
  GLSLBSDFList& again = freshList();
  // The pool hands out the same list object again. Its count starts at 0 but the buffer of 200
  // stays, so later shading points can fill it without allocating.
  EXPECT_EQ(&again, &l);
  EXPECT_EQ(again.count(), 0);
  EXPECT_EQ(again.capacity(), 200);
  giveBack();
}

// All eight closures go into one list, so the entry numbers follow the order of the calls, and
// each check of l.transparency depends on the closures added before it. Inserting a closure in the
// middle shifts every later index.
TEST_F(ClosureFixture, ClosureSetUps) {
  prepare(5);
  GLSLBSDFList& l = freshList();
  // The exponent expected for glossiness 0.5 in the Phong, Blinn and glass closures: 2^3.5 is
  // 11.31, less 1. The check against a literal keeps a slip in this formula from going unnoticed.
  const float exponentHalf = std::pow(2.0f, 3.5f) - 1;  // about 10.31
  EXPECT_NEAR(exponentHalf, 10.31f, 0.01f);

  SCOPED_TRACE("diffuse");
  pools().addDiffuseClosure(rc, l, Color(0.5f), kWhite, kUp, 1.0f);
  pools().addDiffuseClosure(rc, l, Color(0.5f), kWhite, kUp, 0.0f);
  // The colour is scaled by what the closure doesn't let through: 0.5 * (1 - 1) = 0. The list's
  // transparency is multiplied by white and stays white.
  expectColor(bsdfOf<MyDiffuseBRDF>(0).diffuseColor, kBlack);
  expectColor(l.transparency, kWhite);
  // The Oren-Nayar terms at roughness 1: A = 1 - 0.5 * 1 / (1 + 0.33), about 0.624, and B = 0.45 *
  // 1 / (1 + 0.09), about 0.413. At roughness 0 they are exactly 1 and 0, which is plain Lambert
  // shading, hence the exact comparisons below.
  EXPECT_NEAR(bsdfOf<MyDiffuseBRDF>(0).orenNayarA, 1 - 0.5f / 1.33f, 1e-6f);
  EXPECT_NEAR(bsdfOf<MyDiffuseBRDF>(0).orenNayarB, 0.45f / 1.09f, 1e-6f);
  EXPECT_EQ(bsdfOf<MyDiffuseBRDF>(0).roughness, 1);
  EXPECT_EQ(bsdfOf<MyDiffuseBRDF>(1).orenNayarA, 1.0f);
  EXPECT_EQ(bsdfOf<MyDiffuseBRDF>(1).orenNayarB, 0.0f);
  EXPECT_EQ(bsdfOf<MyDiffuseBRDF>(1).roughness, 0);

  // Phong: glossiness 0.5 and 1; trace mode 0 keeps its own transparency white.
  pools().addPhongClosure(rc, l, kWhite, Color(0.5f), kUp, 0.5f, 1.0f, 3, 0, 0);
  const PhongBSDF& phong = bsdfOf<PhongBSDF>(2);
  EXPECT_NEAR(phong.hilightExponent, exponentHalf, 1e-4f);
  // A glossiness of 1 has no finite exponent; -1 marks a perfect mirror.
  EXPECT_EQ(phong.samplingExponent, -1.0f);
  // The shader gives subdivisions per side, and the BSDF stores the square: 3 becomes 9, and for
  // the glass below 4 becomes 16.
  EXPECT_EQ(phong.subdivs, 9);
  expectColor(phong.transmissionColor, kWhite);
  // White times 1 - 0.5. The closure's transparency of 0.5 goes into the list instead, taking it
  // from 1 to 0.5.
  expectColor(phong.filterColor, Color(0.5f));
  expectColor(l.transparency, Color(0.5f));

  // Blinn and Ward: their own conversions; |anisotropy| 1 is a mirror.
  pools().addBlinnClosure(rc, l, kWhite, kWhite, kUp, 0.5f, 1.0f, 1, 1, 0, 0.5f, 0, Vector(1, 0, 0));
  pools().addWardClosure(rc, l, kWhite, kWhite, kUp, 0.5f, 0.5f, 1, 1, 0, -1.0f, 0, Vector(1, 0, 0));
  pools().addWardClosure(rc, l, kWhite, kWhite, kUp, 0.5f, 0.5f, 1, 1, 0, 0.5f, 0, Vector(1, 0, 0));
  EXPECT_NEAR(bsdfOf<BlinnBSDF>(3).hilightParam, exponentHalf, 1e-4f);
  EXPECT_EQ(bsdfOf<BlinnBSDF>(3).samplingParam, -1.0f);
  EXPECT_EQ(bsdfOf<BlinnBSDF>(3).reflectBelow, 1);
  // Anisotropy -1 overrides both glossiness values of 0.5: the parameters become -1 and the
  // anisotropy itself is reset to 0.
  EXPECT_EQ(bsdfOf<WardBSDF>(4).hilightParam, -1.0f);
  EXPECT_EQ(bsdfOf<WardBSDF>(4).samplingParam, -1.0f);
  EXPECT_EQ(bsdfOf<WardBSDF>(4).anisotropy, 0.0f);
  // Ward turns the same glossiness 0.5 into 0.25, where Phong and Blinn get an exponent of about
  // 10.31, so the parameters can't be exchanged between the models.
  EXPECT_NEAR(bsdfOf<WardBSDF>(5).hilightParam, 0.25f, 1e-6f);
  EXPECT_EQ(bsdfOf<WardBSDF>(5).anisotropy, 0.5f);

  // A transparency of white: a black BSDF, the list's transparency as it was.
  const Color before = l.transparency;
  pools().addMirrorClosure(rc, l, kWhite, kWhite, kUp);
  expectColor(bsdfOf<MirrorBRDF>(6).filterColor, kBlack);
  expectColor(l.transparency, before);
  EXPECT_EQ(bsdfOf<MirrorBRDF>(6).disabled, 1);  // black: below the cutoff

  // Glass: clamped colours, hasGlass, shadow-ray switch.
  rc.rayFlags = TUtils::rayFlagShadow;
  pools().addGlossyGlassClosure(rc, l, Color(2.0f), Color(-1.0f), kUp, 0.5f, 1.33f, 4);
  rc.rayFlags = 0;
  const GlossyGlassBRDF& glass = bsdfOf<GlossyGlassBRDF>(7);
  // Colour 2 is clamped to 1 and transparency -1 to 0 inside the BSDF. The list's transparency
  // takes the raw -1 instead, and so goes from 0.5 to -0.5.
  expectColor(glass.refractionColor, kWhite);
  expectColor(glass.transparency, kBlack);
  EXPECT_NEAR(glass.exponent, exponentHalf, 1e-4f);
  EXPECT_EQ(glass.subdivs, 16);
  // Fixed during set-up from the ray flags of that moment; clearing rayFlags afterwards doesn't
  // change it.
  EXPECT_EQ(glass.refractionAsTransparency, 1);
  EXPECT_EQ(glass.ior, 1.33f);
  expectColor(l.transparency, Color(-before.r, -before.g, -before.b));  // multiplied unclamped

  // Entries keep the unclamped colour and the closure's normal; the
  // context's normal is back after every set-up.
  EXPECT_EQ(l.entry(7).weight.r, 2.0f);
  EXPECT_EQ(l.entry(7).type, TUtils::closureGlossyGlass);
  EXPECT_EQ(l.count(), 8);
  giveBack();
}

// Each row changes one condition that can switch a reflection off and builds a mirror and a Phong
// closure under it. The mirror obeys every condition, while Phong ignores the ones about low
// brightness.
TEST_F(ClosureFixture, InactiveReflections) {
  prepare(3);
  struct Case {
    const char* label;
    Color colour;
    Color weight;
    int depth;
    int backFace;
    unsigned flags;
    bool inactive;
  };
  // In the ray weight row the channels 0.002, 0.0005 and 0.0005 have a mean of 0.001, which is at
  // the cutoff. Judged by its largest channel the ray would still count, so the row tells the two
  // measures apart.
  const Case cases[] = {
      {"active", kWhite, kWhite, 0, 0, 0, false},
      {"mirror at the 0.001 cutoff", Color(0.001f), kWhite, 0, 0, 0, true},
      {"mirror just above it", Color(0.0011f), kWhite, 0, 0, 0, false},
      {"the ray weight counts", kWhite, Color(0.002f, 0.0005f, 0.0005f), 0, 0, 0, true},
      {"at the maximum depth", kWhite, kWhite, 3, 0, 0, true},
      {"back side", kWhite, kWhite, 0, 1, 0, true},
      {"GI ray without reflective GI", kWhite, kWhite, 0, 0, TUtils::rayFlagGI, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The set-up reads depth, weight, side and flags from the context, so they must be in place
    // before the closures are added.
    rc.rayDepth = c.depth, rc.rayWeight = c.weight, rc.rayresult.backFace = c.backFace, rc.rayFlags = c.flags;
    GLSLBSDFList& l = freshList();
    pools().addMirrorClosure(rc, l, c.colour, kBlack, kUp);
    pools().addPhongClosure(rc, l, c.colour, kBlack, kUp, 0.5f, 0.5f, 1, 1, 0);
    EXPECT_EQ(bsdfOf<MirrorBRDF>(0).disabled, c.inactive ? 1 : 0);
    EXPECT_EQ(bsdfOf<MirrorBRDF>(0).maxDepth, 3);
    // A mirror seen from behind lets the light pass instead of blocking it.
    if (c.inactive && c.backFace) expectColor(bsdfOf<MirrorBRDF>(0).transparency, kWhite);
    // Picks the rows that also silence Phong: maximum depth, back side and GI ray. rfind with
    // position 0 tests for a leading "mirror", which drops the cutoff rows, and weight.r == 1
    // drops the ray weight row.
    const bool phongOff = c.inactive && std::string(c.label).rfind("mirror", 0) != 0 && c.weight.r == 1;
    EXPECT_EQ(bsdfOf<PhongBSDF>(1).noReflection, phongOff ? 1 : 0);
    giveBack();
  }
  rc.rayDepth = 0, rc.rayWeight = kWhite, rc.rayresult.backFace = 0, rc.rayFlags = 0;
}

TEST_F(ClosureFixture, LightClosureSides) {
  prepare();
  struct Case {
    const char* label;
    int backFace, doubleSided;
    Color selfIllumination;
  };
  const Case cases[] = {
      {"front", 0, 0, Color(0.25f, 0.5f, 1)},
      {"back, one-sided", 1, 0, kBlack},
      {"back, double-sided", 1, 1, Color(0.25f, 0.5f, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    rc.rayresult.backFace = c.backFace;
    GLSLBSDFList& l = freshList();
    pools().addTwoColourClosure(rc, l, Color(0.25f, 0.5f, 1), kBlack, c.doubleSided, 0);
    // The side asked for has to agree with the context's backFace, as it would for a real hit.
    l.getBRDF(c.backFace ? TUtils::bsdfSideBack : TUtils::bsdfSideFront);
    expectColor(l.getSelfIllumination(rc), c.selfIllumination);
    giveBack();
  }
  rc.rayresult.backFace = 0;
}

TEST_F(ClosureFixture, NewBSDFRunsTheShader) {
  struct Case {
    const char* label;
    std::string shader;
    std::vector<int> kinds;  // of the entries, in order
    Color transparency;
  };
  // The alpha row: each channel becomes 1 - alpha * (1 - transparency). With alpha 0.25, a
  // transparency of 0 gives 0.75, 0.5 gives 0.875 and 1 stays 1. The kinds are the closure type
  // numbers in the order of the shader's calls.
  const Case cases[] = {
      {"alpha folds into the list's transparency",
       closureShader(" tr_brdf_diffuse(tr_DiffuseBRDFSettings(vec3(0.5), tr_Normal, 0.0, vec3(0.0, 0.5, 1.0)));",
                     "0.25"),
       {0}, Color(0.75f, 0.875f, 1)},
      {"two diffuse closures", closureShader(std::string(kDiffuse) + kDiffuse), {0, 0}, kBlack},
      {"a discarded run shades nothing", "void main() { discard; }", {}, kWhite},
      {"all seven kinds",
       closureShader(std::string(kDiffuse) +
                     " tr_GlossyBRDFSettings g; g.color = vec3(0.5); g.normal = tr_Normal;"
                     " g.highlightGlossiness = 0.5; g.reflectionGlossiness = 0.5; g.subdivs = 2; g.traceMode = 1;"
                     " g.transparency = vec3(0.0);"
                     " tr_brdf_phong(g); tr_brdf_blinn(g); tr_brdf_ward(g);"
                     " tr_brdf_glass(tr_GlassBRDFSettings(vec3(1.0), tr_Normal, 1.0, 1.5, 2, vec3(0.0)));"
                     " tr_brdf_mirror(tr_MirrorBRDFSettings(vec3(0.9), tr_Normal, vec3(0.0)));"
                     " tr_brdf_light(tr_LightBRDFSettings(vec3(1.0), vec3(0.0), 1, 0));"),
       {0, 1, 2, 3, 4, 5, 7}, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The machines belong to the previous row's shader and must go before another one is compiled.
    engine.releaseMachines();
    compile(c.shader);
    // The previous point's alpha must not reach this one.
    const float half[4] = {0, 0, 0, 0.5f};
    engine.setColour(rc, half);
    GLSLBSDFList* l = newBSDF();
    ASSERT_NE(l, nullptr);
    // The loop below indexes kinds by the list's count, so a mismatch has to stop the test here.
    ASSERT_EQ(l->count(), int(c.kinds.size()));
    for (int i = 0; i < l->count(); ++i) EXPECT_EQ(l->entry(i).type, c.kinds[size_t(i)]) << "entry " << i;
    expectColor(l->getTransparency(rc), c.transparency);
    engine.deleteBSDF(rc, l);
    // Nine pools: the lists and eight closure types. A deleted list must leave nothing in use in
    // any of them.
    for (int pool = 0; pool < 9; ++pool) EXPECT_EQ(pools().inUse(pool, 0), 0) << "pool " << pool;
  }
}

TEST_F(ClosureFixture, ClosureNormalIsTurnedToWorldSpace) {
  // A camera turned half round about y: camera +z is world -z.
  renderer.getFrameData().camToWorld.m = Matrix(Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, -1));
  // Compiled after the matrix is set, because compile also hands the renderer's frame transforms
  // to the engine.
  compile(closureShader(" tr_brdf_diffuse(tr_DiffuseBRDFSettings(vec3(0.5), vec3(0.0, 0.0, 2.0), 0.0, vec3(0.0)));"));
  GLSLBSDFList* l = newBSDF();
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->count(), 1);
  // The shader's normal (0, 0, 2) turns to (0, 0, -2) and is scaled to unit length. The closure's
  // BSDF gets the same normal, while the hit point's own normal stays at (0, 0, 1).
  EXPECT_NEAR(l->entry(0).normal.z, -1.0f, 1e-6f);
  EXPECT_NEAR(static_cast<MyDiffuseBRDF*>(l->entry(0).bsdf)->storedNormal.z, -1.0f, 1e-6f);
  expectColor(Color(rc.rayresult.normal.x, rc.rayresult.normal.y, rc.rayresult.normal.z), Color(0, 0, 1));
  engine.deleteBSDF(rc, l);
}

// A Blinn closure's BSDF draws its directions by the density it reports
// (chi-square over the sphere), isotropic and anisotropic, from the
// glossiness a shader gives.
TEST_F(ClosureFixture, BlinnClosureSamplesFollowItsDensity) {
  prepare(5);
  const struct {
    const char* label;
    float glossiness, anisotropy, viewDegrees;
  } cases[] = {{"glossiness 0.6 at 30 degrees", 0.6f, 0, 30}, {"anisotropic 0.5 head-on", 0.7f, 0.5f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    GLSLBSDFList& l = freshList();
    pools().addBlinnClosure(rc, l, Color(0.5f), kBlack, kUp, c.glossiness, c.glossiness, 4, 1, 0, c.anisotropy, 0,
                            Vector(1, 0, 0));
    BlinnBSDF& b = bsdfOf<BlinnBSDF>(0);
    // A value of -1 would mean a mirror, which has no density to test.
    ASSERT_GT(b.samplingParam, 0);
    const float t = c.viewDegrees * float(M_PI) / 180;
    // The ray's direction of travel, pointing down onto the surface: at 30 degrees it is (0.5, 0,
    // -0.866).
    const Vector D(std::sin(t), 0, -std::cos(t));
    // A fixed seed gives the same samples in every run, so the p-value doesn't vary from run to
    // run.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<float> uni(0.0f, 1.0f);
    TUtils::ChiSquare::SphereHistogram hist;
    for (int i = 0; i < 200000; i++) {
      float prob = 0, weight = 1;
      hist.add(b.sampleDirection(uni(rng), uni(rng), D, prob, weight));
    }
    // lobeProbability is relative to a uniform hemisphere; dividing by 2 pi turns it into a
    // density per unit of solid angle, so 1 becomes about 0.159.
    const TUtils::ChiSquare::Result r = hist.test([&](const Vector& d) { return b.lobeProbability(d, D) / (2 * M_PI); });
    // The density must integrate to 1 over the sphere. The p-value alone compares shapes and could
    // hide a wrong scale.
    EXPECT_NEAR(r.expectedMass, 1.0, 2e-3) << r.details;
    EXPECT_GT(r.pValue, 1e-4) << r.details;
    giveBack();
  }
}

// Blinn and Ward closures without an anisotropy direction take their axis
// from the engine's axis source (a material's first uvw generator); with a
// direction, none.
TEST_F(ClosureFixture, GlossyClosuresWithoutADirectionFollowTheAxisSource) {
  // A stub: the test compares its address and doesn't depend on the values it returns.
  struct Generator : TUtils::UVWGenInterface {
    PluginBase* getPlugin() override { return nullptr; }
    Vector getUVW(TeskContext&, bool*) override { return Vector(0, 0, 0); }
    Vector getUVWFootprint(TeskContext&, bool*) override { return Vector(0, 0, 0); }
    TUtils::Transform getUVWTransform(TeskContext&, bool*) override { return TUtils::Transform::identity(); }
  } generator;
  const struct {
    const char* label;
    const char* direction;
    bool followsSource;
  } cases[] = {{"no direction", "vec3(0.0)", true}, {"a direction", "vec3(1.0, 0.0, 0.0)", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    engine.releaseMachines();
    compile(closureShader(std::string(" tr_GlossyBRDFSettings g; g.color = vec3(0.5); g.normal = tr_Normal;"
                                      " g.highlightGlossiness = 0.5; g.reflectionGlossiness = 0.5; g.subdivs = 2;"
                                      " g.traceMode = 1; g.transparency = vec3(0.0); g.anisotropy = 0.5;"
                                      " g.anisotropyDirection = ") +
                          c.direction + "; tr_brdf_blinn(g); tr_brdf_ward(g);"));
    // Set before newBSDF, since the closures take the source over while the shader runs.
    engine.anisotropyAxisSource = &generator;
    GLSLBSDFList* l = newBSDF();
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->count(), 2);
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(static_cast<TUtils::GlossyBSDF*>(l->entry(i).bsdf)->uvwgen, c.followsSource ? &generator : nullptr) << i;
    engine.deleteBSDF(rc, l);
    // The generator is local to this test but the engine outlives it, so the pointer is taken
    // back.
    engine.anisotropyAxisSource = nullptr;
  }
}

TEST_F(ClosureFixture, ClosuresDoNothingOnTheColourRoad) {
  compile(closureShader(kDiffuse, "0.5"));
  const RGBA c = shade(rc);
  // The alpha shows that the shader did run. No pool may own even one block, so the closure calls
  // must have done nothing, not built something and returned it.
  EXPECT_EQ(c[3], 0.5f);
  for (int pool = 0; pool < 9; ++pool) EXPECT_EQ(pools().blockCount(pool, 0), 0) << "pool " << pool;
}

TEST_F(ClosureFixture, WarmPoolsAllocateNothing) {
  compile(closureShader(std::string(kDiffuse) + kDiffuse +
                        " tr_brdf_mirror(tr_MirrorBRDFSettings(vec3(0.9), tr_Normal, vec3(0.0)));"));
  // The first rounds let the pools and the list's buffer reach their working size; the count is
  // taken after that.
  for (int i = 0; i < 3; ++i) engine.deleteBSDF(rc, newBSDF());
  const long before = newCalls;
  for (int i = 0; i < 100; ++i) {
    GLSLBSDFList* l = newBSDF();
    ASSERT_NE(l, nullptr);
    engine.deleteBSDF(rc, l);
  }
  EXPECT_EQ(newCalls - before, 0);
  // A single block serves the list pool, and another holds both diffuse BSDFs, since every round
  // reuses what the last one returned.
  EXPECT_EQ(pools().blockCount(0, 0), 1);
  EXPECT_EQ(pools().blockCount(1 + TUtils::closureDiffuse, 0), 1);
}

TEST_F(ClosureFixture, AllocationFailureLeavesThePointUnshaded) {
  struct Case {
    const char* label;
    bool warmList;  // the list pool is warm: the closure's pool has to grow
  };
  for (const Case& c : {Case{"list pool", false}, Case{"closure pool", true}}) {
    SCOPED_TRACE(c.label);
    // Also empties the pools, so each case starts cold: the second one asserts that the closure
    // pool has no block although the first case filled it.
    engine.releaseMachines();
    engine.objectName = "glslMaterial";
    compile(closureShader(kDiffuse));
    if (c.warmList) {
      engine.ready = false;  // no run: only the list is taken
      engine.deleteBSDF(rc, newBSDF());
      engine.ready = true;
      ASSERT_EQ(pools().blockCount(0, 0), 1);
      ASSERT_EQ(pools().blockCount(1 + TUtils::closureDiffuse, 0), 0);
    }
    const size_t linesBefore = progress.entries().size();
    // Two failures in a row must add one line to the log between them: the engine reports the
    // first and stays quiet about the second.
    for (int i = 0; i < 2; ++i) {
      failingNews = 1;
      EXPECT_EQ(newBSDF(), nullptr);
      // The armed failure was used, so the null came from the allocation and not from some other
      // early exit.
      EXPECT_EQ(failingNews, 0);
    }
    const auto entries = progress.entries();
    ASSERT_EQ(entries.size(), linesBefore + 1);
    EXPECT_NE(entries.back().text.find("glslMaterial"), std::string::npos) << entries.back().text;
    // In the second case the list had already been taken when the closure's pool failed, so it has
    // to be handed back on the way out.
    for (int pool = 0; pool < 9; ++pool) EXPECT_EQ(pools().inUse(pool, 0), 0) << "pool " << pool;
    // With memory back the next point is shaded.
    GLSLBSDFList* l = newBSDF();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->count(), 1);
    engine.deleteBSDF(rc, l);
  }
}

}  // namespace glslengine_test

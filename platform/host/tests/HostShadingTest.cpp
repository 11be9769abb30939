// Host texture maps and materials at shading points: hostprobe -eval against
// the test map's formula and the test material's albedo, and what host
// objects answer outside the renderer's shade context.
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/host/sdk/Mtl.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/host/testplugins/hosttest/TestCheckerPattern.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/host/tests/PlainShadeContext.h"
#include "platform/host/trender/TRenderMtl.h"
#include "platform/host/trender/TeskProgressCallback.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/TempFolder.h"

#include <cmath>

namespace {

// hostprobe's -eval image of `args` at `size` (WxH), read back.
TUtils::Image evalImage(const std::string& args, const std::string& size, const std::string& file) {
  // These are EXPECT checks because gtest's ASSERT macros only work in functions returning void.
  // After a failed run or read the image still goes back to the caller, so callers assert its size
  // before they touch pixels.
  int status = 0;
  std::string out = hostprobe(args + " -eval " + size + " " + file, status);
  EXPECT_EQ(status, 0) << out;
  TUtils::Image image;
  std::string why;
  EXPECT_TRUE(TUtils::readEXR(file, image, why)) << why;
  return image;
}

TEST(HostShading, EvalOfTheTestMapIsItsFormulaAtEveryPixel) {
  TUtils::TempFolder dir;
  // Width and height differ, so an image with its sides swapped fails the size checks.
  const int w = 17, h = 9;
  TUtils::Image image = evalImage("TestChecker -set size=1.5 -set invert=true -set color1=1,0.5,0.25 "
                                  "-set color2=0,0.1,0.2,0.5",
                                  std::to_string(w) + "x" + std::to_string(h), dir.file("map.exr"));
  ASSERT_EQ(image.width, w);
  ASSERT_EQ(image.height, h);
  // The first colour is set with three components and is expected to come out with alpha 1; the
  // second sets its own alpha of 0.5.
  const AColor c1(1, 0.5f, 0.25f, 1), c2(0, 0.1f, 0.2f, 0.5f);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Each pixel is sampled at its centre, and v runs upwards while rows run downwards. With h =
      // 9, row 0 gives v = 1 - 0.5/9, about 0.944, and row 8 gives about 0.056.
      const AColor want = testCheckerColor(Point3((x + 0.5f) / w, 1.0f - (y + 0.5f) / h, 0), 1.5f, c1, c2, true);
      const float* p = image.pixel(x, y);
      SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
      EXPECT_NEAR(p[0], want.r, 1e-6);
      EXPECT_NEAR(p[1], want.g, 1e-6);
      EXPECT_NEAR(p[2], want.b, 1e-6);
      EXPECT_NEAR(p[3], want.a, 1e-6);
    }
}

TEST(HostShading, EvalOfTheTestMaterialShowsItsAlbedoOnTheSphere) {
  TUtils::TempFolder dir;
  const int n = 16;
  TUtils::Image image = evalImage("TestMtl -set diffuse=0.5,0.25,1", "16x16", dir.file("mtl.exr"));
  ASSERT_EQ(image.width, n);
  int covered = 0;
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      // Pixel centres are mapped to -1..1 with y upwards: column 0 gives -0.9375 and column 15
      // gives 0.9375.
      const float px = 2.0f * (x + 0.5f) / n - 1, py = 1 - 2.0f * (y + 0.5f) / n;
      // The sphere fills the image as a unit disc. With n = 16 each coordinate is an odd number of
      // sixteenths, and two odd squares never add up to 256, so no centre lies exactly on the rim
      // and the strict comparison is unambiguous. The corner pixel gives 1.758 and is off.
      const bool on = px * px + py * py < 1;
      const float* p = image.pixel(x, y);
      SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
      // The expected colour is the plain albedo across the whole disc, with no falloff towards the
      // rim; outside it, all four channels are zero.
      EXPECT_NEAR(p[0], on ? 0.5 : 0, 1e-6);
      EXPECT_NEAR(p[1], on ? 0.25 : 0, 1e-6);
      EXPECT_NEAR(p[2], on ? 1 : 0, 1e-6);
      EXPECT_NEAR(p[3], on ? 1 : 0, 1e-6);
      covered += on;
    }
  // The count comes from the mask computed here, not from the image; it shows that the loop
  // compared plenty of covered pixels. A disc covers about pi/4 of the square, near 201 of 256.
  EXPECT_GT(covered, n * n / 2);
}

TEST(HostShading, EvalSaysWhatItCannotDo) {
  TUtils::TempFolder dir;
  struct Case {
    const char* label;
    // The cases spell out -eval themselves, since evalImage always adds a complete one and expects
    // success.
    std::string args;
    // Matched as a part of the output, because the full text may hold the temporary folder's path,
    // which changes from run to run.
    const char* says;
  } cases[] = {
      {"size without a height", "TestChecker -eval 8 " + dir.file("a.exr"), "-eval takes a size WxH"},
      {"zero width", "TestChecker -eval 0x4 " + dir.file("a.exr"), "-eval takes a size WxH"},
      {"no object", "-eval 4x4 " + dir.file("a.exr"), "usage"},
      {"unwritable file", "TestChecker -eval 4x4 " + dir.file("none/a.exr"), "none/a.exr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int status = 0;
    std::string out = hostprobe(c.args, status);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

// A host map answers only inside a render and only the renderer's context:
// elsewhere opaque black; a host material leaves such an output untouched.
TEST(HostShading, OutsideTheRenderersShadeContextMapsAnswerOpaqueBlack) {
  HostObject map("TestChecker");
  HostObject mtl("TestMtl");
  ASSERT_TRUE(map.obj && mtl.obj);
  RenderGlobalContext global;
  TUtils::TeskContext rc;
  PlainShadeContext plainInRender;
  // A global context alone must not be enough: this context has one but is not the renderer's own
  // type.
  plainInRender.globContext = &global;
  PlainShadeContext plainOutside;
  TUtils::TeskShadeContext rendererOutside(rc, nullptr, 0);
  TUtils::TeskShadeContext rendererInRender(rc, &global, 0);
  // The same point as in the expected pattern below; the two must change together.
  rendererInRender.uvw = Point3(0.25f, 0.25f, 0);
  struct Case {
    const char* label;
    // A reference, so the loop can write to the context's output even through a const Case.
    ShadeContext& sc;
    bool answers;
  } cases[] = {
      {"host context in a render", plainInRender, false},
      {"host context outside a render", plainOutside, false},
      {"renderer context without a global context", rendererOutside, false},
      {"renderer context in a render", rendererInRender, true},
  };
  // The map's parameters are never set here, so this also pins its defaults: size 1, white and
  // black, not inverted.
  const AColor pattern = testCheckerColor(Point3(0.25f, 0.25f, 0), 1, AColor(1, 1, 1, 1), AColor(0, 0, 0, 1), false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const AColor got = static_cast<Texmap*>(map.obj)->EvalColor(c.sc);
    const AColor want = c.answers ? pattern : AColor(0, 0, 0, 1);
    EXPECT_EQ(got, want);
    EXPECT_FLOAT_EQ(static_cast<Texmap*>(map.obj)->EvalMono(c.sc), (want.r + want.g + want.b) / 3);
    if (c.answers) continue;
    // Six different non-zero values, so a write to either colour, even of black, shows up.
    c.sc.out.c = Color(0.1f, 0.2f, 0.3f);
    c.sc.out.t = Color(0.4f, 0.5f, 0.6f);
    static_cast<Mtl*>(mtl.obj)->Shade(c.sc);
    EXPECT_EQ(c.sc.out.c, Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(c.sc.out.t, Color(0.4f, 0.5f, 0.6f));
  }
}

// The renderer's shade context answers from the core's context: the hit,
// its normals on the side the ray came from, the ray's direction, depth,
// shading stamp and shadow flag, and the render's global context.
TEST(HostShading, TheRenderersShadeContextAnswersFromTheCoresContext) {
  struct Case {
    const char* label;
    bool backFace, shadow;
    BOOL inMtlEdit;
  } cases[] = {
      {"camera ray on the front", false, false, FALSE},
      {"shadow ray on the back in the material editor", true, true, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TUtils::TeskContext rc;
    rc.rayresult.wpoint = TUtils::Vector(1, 2, 3);
    rc.rayresult.normal = rc.rayresult.gnormal = TUtils::Vector(0, 0, 1);
    rc.rayresult.backFace = c.backFace;
    rc.rayresult.faceIndex = 7;
    // The ray runs against the +z normal for a front hit and along it for a back hit, matching the
    // backFace flag.
    rc.rayDir = TUtils::Vector(0, 0, c.backFace ? 1.0f : -1.0f);
    rc.rayDepth = 2;
    rc.shadeStamp = 41;
    rc.rayFlags = c.shadow ? TUtils::rayFlagShadow : 0;
    RenderGlobalContext global;
    global.inMtlEdit = c.inMtlEdit;
    TUtils::TeskShadeContext sc(rc, &global, 160);
    // For the back hit side is -1: both normals turn to (0, 0, -1), while V stays the ray's own
    // direction, (0, 0, 1).
    const float side = c.backFace ? -1.0f : 1.0f;
    EXPECT_EQ(sc.P(), Point3(1, 2, 3));
    EXPECT_EQ(sc.Normal(), Point3(0, 0, side));
    EXPECT_EQ(sc.GNormal(), Point3(0, 0, side));
    EXPECT_EQ(sc.V(), Point3(0, 0, -side));
    EXPECT_EQ(sc.mode, c.shadow ? SCMODE_SHADOW : SCMODE_NORMAL);
    EXPECT_EQ(sc.backFace, c.backFace ? TRUE : FALSE);
    EXPECT_EQ(sc.rayLevel, 2);
    EXPECT_EQ(sc.xshadeID, 41);
    EXPECT_EQ(sc.FaceNumber(), 7);
    EXPECT_EQ(sc.CurTime(), 160);
    EXPECT_EQ(sc.InMtlEditor(), c.inMtlEdit);
    EXPECT_EQ(TUtils::teskContextOf(sc), &rc);
    sc.SetNormal(Point3(1, 0, 0));
    EXPECT_EQ(sc.Normal(), Point3(1, 0, 0));
    // SetNormal replaces only the current normal; the original keeps the side-corrected value, not
    // the raw one from the hit.
    EXPECT_EQ(sc.OrigNormal(), Point3(0, 0, side));
  }
}

// The material's colour queries, as the viewport and the host's renderers
// read them, and its renderer-side interface.
TEST(HostShading, MaterialAnswersTheHostsQueriesAndTheRenderersInterface) {
  HostObject mtl("TestMtl");
  ASSERT_TRUE(mtl.obj);
  auto* m = static_cast<Mtl*>(mtl.obj);
  // Only the diffuse colour is set, so the other answers below must not depend on it.
  mtl.block()->SetValue(0, 0, Color(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(m->GetDiffuse(), Color(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(m->GetAmbient(), Color(0, 0, 0));
  EXPECT_EQ(m->GetSpecular(), Color(1, 1, 1));
  EXPECT_EQ(m->GetShininess(), 20.0f);
  EXPECT_EQ(m->GetShinStr(), 0.5f);
  EXPECT_EQ(m->GetXParency(), 0.0f);
  EXPECT_NE(m->GetInterface(TUtils::I_TRENDERMTL), nullptr);
  HostObject map("TestChecker");
  EXPECT_EQ(map.obj->GetInterface(TUtils::I_TRENDERMTL), nullptr);
}

// The renderer for the host's log: "%s  --  %s" lines to the render's
// progress object while a render runs, nothing otherwise; a host library
// reaches the same log (hostprobe's -eval writes it to standard error).
TEST(HostShading, TheRenderersLogWritesObjectAndTextWhileARenderRuns) {
  TUtils::RecordingProgress progress;
  EXPECT_EQ(TUtils::getTeskProgressCallback(), nullptr);
  TUtils::setTeskProgress(&progress);
  ASSERT_NE(TUtils::getTeskProgressCallback(), nullptr);
  TUtils::getTeskProgressCallback()->warning("map ( TestChecker )", "a warning");
  TUtils::getTeskProgressCallback()->error("map ( TestChecker )", "an error");
  // Cleared before the entries are checked, because a failed assertion leaves the test early and
  // progress is a local that the global setting must not outlive.
  TUtils::setTeskProgress(nullptr);
  EXPECT_EQ(TUtils::getTeskProgressCallback(), nullptr);
  const auto entries = progress.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].kind, TUtils::ProgressCallback::lineWarning);
  EXPECT_EQ(entries[0].text, "map ( TestChecker )  --  a warning\n");
  EXPECT_EQ(entries[1].kind, TUtils::ProgressCallback::lineError);
  EXPECT_EQ(entries[1].text, "map ( TestChecker )  --  an error\n");

  TUtils::TempFolder dir;
  int status = 0;
  const std::string out = hostprobe("TestMtl -set diffuse=2,1,1 -eval 4x4 " + dir.file("hot.exr"), status);
  EXPECT_EQ(status, 0) << out;
  // The whole output must be this single line. A 4x4 image has 12 pixel centres inside the disc,
  // so a warning repeated for every shaded pixel would fail here.
  EXPECT_EQ(out, "warning:  ( TestMtl )  --  a diffuse colour above 1 reflects more light than it receives\n");
}

}  // namespace

// The soft box map: its parameter dump, the Part-style edge cases through
// hostprobe -eval on the renderer's shade context (expected values from the
// map's formulas), the frame noise against the octave sum over the
// framework's noise in process, tables of different lengths, clones, and
// the map as a lit panel in tesk-render against hostprobe's grid.
#include "host/textures/softbox/Softbox.h"
#include "host/framework/tests/HostLibraryTest.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostRenderers.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/IMtlRender_Compatibility_MtlBase.h"
#include "platform/host/tests/PlainShadeContext.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/testing/RenderTestSupport.h"
#include "textures/framework/PerlinNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

HostPluginManager& library() { return hostLibrary("tesksoftbox2011.so"); }

// Owns one soft box for the length of a test. The pointer stays null when the class is not
// registered, so tests assert on it before they call anything else. A Map must not be copied: both
// copies would delete the same map.
struct Map {
  Softbox* map = nullptr;
  Map() {
    const HostClass* c = library().registry().find("TeskSoftbox");
    // Create hands back an untyped pointer. It is turned into a Texmap first and then cast down to
    // Softbox, so that the compiler can adjust the address if the two do not start at the same
    // place.
    if (c) map = static_cast<Softbox*>(static_cast<Texmap*>(c->desc->Create(FALSE)));
  }
  ~Map() {
    if (map) map->DeleteMe();
  }
  IParamBlock2* pb() const { return map->pblock; }
  // Brings the map up to date with its block at time 0. Tests call it after changing the block and
  // before evaluating, since the gradients are filled from the tables here. The validity is passed
  // in as the whole of time and not looked at afterwards.
  void update() const {
    Interval valid = FOREVER;
    map->Update(0, valid);
  }
};

// A shade context fixed at one uvw, so a test can evaluate the map at a chosen point. The channel
// asked for is ignored, and all else comes from PlainShadeContext.
class UVWContext : public PlainShadeContext {
public:
  explicit UVWContext(Point3 uvw) : uvw(uvw) {}
  Point3 UVW(int) override { return uvw; }
  Point3 uvw;
};


TEST(Softbox, TheDumpListsTheParametersInDeclarationOrderWithThePresets) {
  int status = 0;
  const std::string out = hostprobe("TeskSoftbox -dump", status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("block 0 id 0 \"Softbox parameters\""), std::string::npos) << out;
  const char* order[] = {"baseColor", "baseTex", "baseTexOn", "baseTintOn", "baseTint", "baseTintStrength",
                         "baseMultiplier", "baseGamma", "spotsOn", "spotsMultiplier", "spotsMode", "spotsUOffset",
                         "spotsUTiling", "spotsUTilingOn", "spotsVOffset", "spotsVTiling", "spotsVTilingOn",
                         "spotsOuterRadius", "spotsInnerRadius", "spotsExponents", "spotsTintOn", "spotsTint",
                         "spotsTintStrength", "vertGradOn", "vertGradFlip", "vertGradPos", "vertGradCol",
                         "horizGradOn", "horizGradFlip", "horizGradPos", "horizGradCol", "radGradOn", "radGradFlip",
                         "radGradPos", "radGradCol", "frameGradOn", "frameGradFlip", "frameGradPos", "frameGradCol",
                         "frameTintOn", "frameTint", "frameTintStrength", "frameNoiseAmount", "frameNoiseSize",
                         "frameNoisePhase", "frameNoiseFractal", "frameNoiseLevels"};
  // Each search starts from the place of the last name found, so a parameter dumped before its
  // predecessor is not found and the order is checked along with the presence.
  size_t at = 0;
  int listed = 0;
  for (const char* name : order) {
    SCOPED_TRACE(name);
    const size_t next = out.find("\"" + std::string(name) + "\"", at);
    ASSERT_NE(next, std::string::npos) << out;
    at = next, listed++;
  }
  EXPECT_EQ(listed, 47);
  // The numbers in front are the places in the list above, counted from 0: 23 names come before
  // vertGradOn, which makes vertGradPos 25 and vertGradCol 26.
  for (const char* preset : {"25 \"vertGradPos\" float[] = [0; 1]", "26 \"vertGradCol\" point3[] = [0,0,0; 1,1,1]",
                             "34 \"radGradCol\" point3[] = [0,0,0; 1,1,1]", "37 \"frameGradPos\" float[] = [0; 0.85; 1]",
                             "38 \"frameGradCol\" point3[] = [1,1,1; 1,1,1; 0,0,0]"})
    EXPECT_NE(out.find(preset), std::string::npos) << preset << "\n" << out;
}

// Any renderer takes the map; the material browser gets its three icons.
TEST(Softbox, TheClassAcceptsEveryRendererAndGivesItsIcons) {
  ClassDesc* desc = library().registry().find("TeskSoftbox")->desc;
  for (ClassDesc* renderer : hostRenderers()) {
    SCOPED_TRACE(renderer->ClassName());
    EXPECT_TRUE(IMtlRender_Compatibility_MtlBase::IsCompatible(*desc, *renderer));
  }
  // The compatibility interface is fetched by its id, as a host would do it, and not by a cast
  // from the descriptor.
  auto* mixin = static_cast<IMtlRender_Compatibility_MtlBase*>(desc->GetInterface(mtlRenderCompatibilityInterfaceID()));
  ASSERT_NE(mixin, nullptr);
  HIMAGELIST list = nullptr;
  // Starting from -1 shows whether the call really filled in the indices, as 0 would be a valid
  // one.
  int index[3] = {-1, -1, -1};
  ASSERT_TRUE(mixin->GetCustomMtlBrowserIcon(list, index[0], index[1], index[2]));
  EXPECT_EQ(ImageList_GetImageCount(list), 3);
  EXPECT_EQ(index[2], 2);
}

// Reset gives the block's defaults: the tables at their declared sizes, without the presets.
TEST(Softbox, ResetGivesTheBlocksDefaults) {
  Map m;
  ASSERT_TRUE(m.map);
  m.pb()->SetValue(sb_baseGamma, 0, 2.0f);
  // Five entries are more than the declared three, so Reset has to shrink the table and not just
  // rewrite its values.
  m.pb()->SetCount(sb_frameGradPos, 5);
  m.map->Reset();
  EXPECT_EQ(m.pb()->GetFloat(sb_baseGamma), 1.0f);
  EXPECT_EQ(m.pb()->Count(sb_frameGradPos), 3);
  // The preset for this entry is 0.85; the 0 shows that Reset leaves the block's plain defaults.
  EXPECT_EQ(m.pb()->GetFloat(sb_frameGradPos, 0, 1), 0.0f);
  // Validity restarts at the start of time and ends at the time updated.
  EXPECT_EQ(m.map->Validity(40).End(), 40);
}

// A colour of three equal channels.
struct Grey {
  // A plain aggregate in the order r, g, b, a, the order of the image's channels, so a case can
  // write its result as a braced list.
  float r, g, b, a;
};

// The cases of the map's evaluation, each one hostprobe -eval at one uvw.
TEST(Softbox, EdgeCasesThroughHostprobeEval) {
  TUtils::TempFolder dir;
  // Moving the white key from 1 to 2 makes room for positions above 1. A corner is at sqrt 2 and
  // reads as about 0.707, where the preset table would already have stopped at white.
  const std::string linearRadial = " -set radGradOn=true -set radGradPos[1]=2";  // colour = position / 2
  // The frame's three keys 0, 0.5, 1 in greys 0, 0.5, 1: colour = position.
  const std::string linearFrame =
      " -set frameGradOn=true -set frameGradPos[1]=0.5 -set frameGradCol[0]=0,0,0 -set frameGradCol[1]=0.5,0.5,0.5"
      " -set frameGradCol[2]=1,1,1";
  // The spot of the defaults (radii 0.4 and 0.5, exponent 1) at distance d.
  auto spot = [](float d, float r = 0.4f, float R = 0.5f) {
    // Works on squared distances. At d = 0.45 the falloff is (0.25 - 0.2025) / (0.25 - 0.16),
    // about 0.53. The inner radius is tested first, so with equal or swapped radii the division is
    // never reached and the result is simply 1 or 0.
    const float d2 = d * d;
    return r * r > d2 ? 1.0f : R * R > d2 ? (R * R - d2) / (R * R - r * r) : 0.0f;
  };
  const float hx = 0.45f;  // a spot coordinate between the default radii
  const std::string red = "1,0,0", blue = "0,0,1";
  // The keys stand away from the ends, at 0.25 and 0.75, so v = 0.1 and v = 0.9 lie outside them
  // and must take the nearest key's colour.
  const std::string ends =
      " -set vertGradOn=true -set vertGradPos[0]=0.25 -set vertGradPos[1]=0.75 -set vertGradCol[0]=" + red +
      " -set vertGradCol[1]=" + blue;
  // The expected values follow by hand. The spot distance is taken from 0.5, so u = 0.95 gives
  // 0.45. The frame position at (0.75, 0.6) is the larger of 2 * 0.25 and 2 * 0.1, so 0.5. Half a
  // tint of (0, 0.5, 1) over white is (0.5, 0.75, 1). A tiling of 3 puts the next spot centre 1/3
  // further along u.
  struct Case {
    const char* label;
    std::string args;
    Point3 uvw;
    Grey expect;
  } cases[] = {
      {"doMaps off: (0, 0, 0, 0)", "-set spotsOn=true -sc doMaps=0", {0.5f, 0.5f, 0}, {0, 0, 0, 0}},
      {"the defaults: white", "", {0.3f, 0.8f, 0}, {1, 1, 1, 1}},
      {"baseTexOn without a texture: black under the hot spot", "-set baseTexOn=true -set spotsOn=true",
       {0.5f + hx, 0.5f, 0}, {spot(hx), spot(hx), spot(hx), 1}},
      {"baseTexOn without a texture, outside the spot: black", "-set baseTexOn=true -set spotsOn=true",
       {0.02f, 0.02f, 0}, {0, 0, 0, 1}},
      {"a centred hot spot of multiplier 2 gives 2", "-set baseTexOn=true -set spotsOn=true -set spotsMultiplier=2",
       {0.5f, 0.5f, 0}, {2, 2, 2, 1}},
      {"a hot spot on white is not held at 1", "-set spotsOn=true", {0.5f, 0.5f, 0}, {2, 2, 2, 1}},
      {"a dark spot never goes below 0", "-set spotsOn=true -set spotsMode=1 -set spotsMultiplier=2",
       {0.5f, 0.5f, 0}, {0, 0, 0, 1}},
      {"a dark spot in its falloff", "-set spotsOn=true -set spotsMode=1", {0.5f, 0.5f + hx, 0},
       {1 - spot(hx), 1 - spot(hx), 1 - spot(hx), 1}},
      {"inner radius beyond the outer: 0 beyond the inner", "-set baseTexOn=true -set spotsOn=true -set spotsInnerRadius=0.3 -set spotsOuterRadius=0.2",
       {0.85f, 0.5f, 0}, {0, 0, 0, 1}},
      {"inner radius beyond the outer: 1 inside the inner", "-set baseTexOn=true -set spotsOn=true -set spotsInnerRadius=0.3 -set spotsOuterRadius=0.2",
       {0.6f, 0.5f, 0}, {1, 1, 1, 1}},
      {"equal radii: 0 at the edge", "-set baseTexOn=true -set spotsOn=true -set spotsInnerRadius=0.3 -set spotsOuterRadius=0.3",
       {0.8f, 0.5f, 0}, {0, 0, 0, 1}},
      {"spotsUTiling 0: a band along v", "-set baseTexOn=true -set spotsOn=true -set spotsUTiling=0",
       {0.5f + hx, 0.5f, 0}, {1, 1, 1, 1}},
      {"U tiling repeats the spot", "-set baseTexOn=true -set spotsOn=true -set spotsUTiling=3 -set spotsUTilingOn=true",
       {0.5f + 1.0f / 3, 0.5f, 0}, {1, 1, 1, 1}},
      {"the radial position is 1 at the middle of the top edge", linearRadial, {0.5f, 1, 0}, {0.5f, 0.5f, 0.5f, 1}},
      {"... and of the left edge", linearRadial, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f, 1}},
      {"... and sqrt 2 in a corner", linearRadial, {1, 0, 0},
       {float(M_SQRT2 / 2), float(M_SQRT2 / 2), float(M_SQRT2 / 2), 1}},
      {"the frame position is 0 at the centre", linearFrame, {0.5f, 0.5f, 0}, {0, 0, 0, 1}},
      {"... 1 on the border", linearFrame, {1, 0.3f, 0}, {1, 1, 1, 1}},
      {"... 1 on the bottom border", linearFrame, {0.6f, 0, 0}, {1, 1, 1, 1}},
      {"... the larger of |2x| and |2y|", linearFrame, {0.75f, 0.6f, 0}, {0.5f, 0.5f, 0.5f, 1}},
      {"... flipped", linearFrame + " -set frameGradFlip=true", {0.75f, 0.6f, 0}, {0.5f, 0.5f, 0.5f, 1}},
      {"frameNoiseAmount 0.001 samples no noise", linearFrame + " -set frameNoiseAmount=0.001", {0.7f, 0.5f, 0.3f},
       {0.4f, 0.4f, 0.4f, 1}},
      {"gamma exactly 1 keeps a negative channel", "-set baseMultiplier=-1", {0.5f, 0.5f, 0}, {-1, -1, -1, 1}},
      {"another gamma makes it 0", "-set baseMultiplier=-1 -set baseGamma=2", {0.5f, 0.5f, 0}, {0, 0, 0, 1}},
      {"gamma 2 on 0.25 gives 0.5", "-set baseColor=0.25,0.25,0.25 -set baseGamma=2", {0.5f, 0.5f, 0},
       {0.5f, 0.5f, 0.5f, 1}},
      {"a tint of strength 0.5", "-set baseTintOn=true -set baseTint=0,0.5,1", {0.5f, 0.5f, 0}, {0.5f, 0.75f, 1, 1}},
      {"below the first key: its colour", ends, {0.5f, 0.1f, 0}, {1, 0, 0, 1}},
      {"above the last key: its colour", ends, {0.5f, 0.9f, 0}, {0, 0, 1, 1}},
      {"flipped: the first key's colour at the top", ends + " -set vertGradFlip=true", {0.5f, 0.9f, 0}, {1, 0, 0, 1}},
      {"the U gradient along u", " -set horizGradOn=true", {0.3f, 0.9f, 0}, {0.3f, 0.3f, 0.3f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    char uvw[96];
    // Nine significant digits carry a float through text without loss, so hostprobe evaluates at
    // exactly the point the expected value was worked out for.
    std::snprintf(uvw, sizeof uvw, " -sc uvw=%.9g,%.9g,%.9g", c.uvw.x, c.uvw.y, c.uvw.z);
    int status = 0;
    // Every case writes the same file. The status is asserted before the image is read, so a
    // failed run cannot be judged by the picture of the case before it.
    const std::string out = hostprobe("TeskSoftbox " + c.args + uvw + " -eval 1x1 " + dir.file("e.exr"), status);
    ASSERT_EQ(status, 0) << out;
    const TUtils::Image image = TUtils::readImage(dir.file("e.exr"));
    ASSERT_EQ(image.width, 1);
    const float* p = image.pixel(0, 0);
    const float want[4] = {c.expect.r, c.expect.g, c.expect.b, c.expect.a};
    for (int k = 0; k < 4; k++) EXPECT_NEAR(p[k], want[k], 2e-6f) << k;
  }
}

// The frame noise written out over the framework's noise: two whole phases
// blended, each the plain noise or the average of L octaves at doubling
// frequencies, at 1000 / size.
double referenceNoise(const TUtils::PerlinNoise& tables, float u, float v, float w, float phase, bool fractal,
                      int levels, float size) {
  TUtils::NoiseParams np(1);
  // A larger size means a lower frequency: the size 37 used below gives 1000 / 37, about 27.
  np.frequency = 1000.0f / size;
  // The noise at one whole phase K. The phase does not animate the noise itself but shifts the
  // sample point by 9, 17 and 51 per whole phase along the three axes.
  auto at = [&](float K) {
    const float x = 9 * K + u, y = 17 * K + v, z = 51 * K + w;
    if (!fractal) return tables.noise(np, x, y, z);
    double sum = 0;
    float h = 1;
    // With three levels the point is scaled by 1, 2 and 4. The octaves count equally, with no
    // weakening of the higher ones, and the sum is divided by their number, so levels must be
    // above 0 here.
    for (int l = 0; l < levels; l++, h *= 2) sum += tables.noise(np, h * x, h * y, h * z);
    return sum / levels;
  };
  // Phase 2.25 splits into 2 and 0.25 and gives 0.75 of the noise at phase 2 plus 0.25 of that at
  // phase 3. At a whole phase only the first term counts.
  const float B = std::floor(phase), f = phase - B;
  return (1 - f) * at(B) + f * at(B + 1);
}

TEST(Softbox, TheFrameNoiseIsTheOctaveSumOverTheFrameworksNoise) {
  const TUtils::PerlinNoise tables;
  const float amount = 0.1f, size = 37;
  // In all three points u is 0.25 from the centre, which gives 2 * 0.25 = 0.5, and v stays nearer,
  // at most 2 * 0.12 = 0.24, so it never decides the position.
  const Point3 points[] = {{0.75f, 0.5f, 0.3f}, {0.75f, 0.62f, 0.05f}, {0.25f, 0.41f, 0.9f}};  // frame position 0.5
  for (float phase : {0.0f, 0.5f, 2.25f})
    for (int levels : {0, 1, 3, 10}) {  // 0: the plain noise
      SCOPED_TRACE("phase " + std::to_string(phase) + ", levels " + std::to_string(levels));
      Map m;
      ASSERT_TRUE(m.map);
      m.pb()->SetValue(sb_frameGradOn, 0, 1);
      // With the middle key at 0.5 and the greys 0, 0.5 and 1 set below, the gradient's colour
      // equals its position, so the noise can be read straight from the result.
      m.pb()->SetValue(sb_frameGradPos, 0, 0.5f, 1);
      m.pb()->SetValue(sb_frameGradCol, 0, Point3(0, 0, 0), 0);
      m.pb()->SetValue(sb_frameGradCol, 0, Point3(0.5f, 0.5f, 0.5f), 1);
      m.pb()->SetValue(sb_frameGradCol, 0, Point3(1, 1, 1), 2);
      m.pb()->SetValue(sb_frameNoiseAmount, 0, amount);
      m.pb()->SetValue(sb_frameNoiseSize, 0, size);
      m.pb()->SetValue(sb_frameNoisePhase, 0, phase);
      m.pb()->SetValue(sb_frameNoiseFractal, 0, levels > 0 ? 1 : 0);
      // The plain noise has no use for a level count, so the block keeps its default there.
      if (levels > 0) m.pb()->SetValue(sb_frameNoiseLevels, 0, levels);
      m.update();
      for (const Point3& p : points) {
        UVWContext sc(p);
        const double N = referenceNoise(tables, p.x, p.y, p.z, phase, levels > 0, levels, size);
        // The noise is scaled by the amount and added to the frame position of 0.5 before the
        // lookup, and the linear gradient hands that sum back as the colour.
        const float expect = amount * float(N) + 0.5f;
        EXPECT_NEAR(m.map->EvalColor(sc).r, expect, 1e-6) << p.x << "," << p.y;
      }
    }
}

TEST(Softbox, TablesOfDifferentLengthsAreReadToTheShorterAndAGradientKeepsTwoKeys) {
  Map m;
  ASSERT_TRUE(m.map);
  m.pb()->SetValue(sb_vertGradOn, 0, 1);
  // Only the positions grow to three; the colours stay at two, so the third position has no
  // partner.
  m.pb()->SetCount(sb_vertGradPos, 3);
  m.pb()->SetValue(sb_vertGradPos, 0, 1.5f, 2);
  m.update();
  // The key at 1.5 is left out, as the shorter table decides the count.
  EXPECT_EQ(m.map->gradients[Softbox::vertical].count(), 2);
  UVWContext sc({0.5f, 0.25f, 0});
  // Between black at 0 and white at 1 the grey at v = 0.25 is 0.25, so the two remaining keys are
  // the presets, undisturbed.
  EXPECT_NEAR(m.map->EvalColor(sc).g, 0.25f, 1e-6f);
  // One key left in a table: the gradient keeps the two it had.
  m.pb()->SetCount(sb_vertGradCol, 1);
  // One usable key is not enough for a gradient, so the update leaves the earlier two keys and the
  // colour stays the same.
  m.update();
  EXPECT_EQ(m.map->gradients[Softbox::vertical].count(), 2);
  EXPECT_NEAR(m.map->EvalColor(sc).g, 0.25f, 1e-6f);
  // A clone evaluates alike and has its own block.
  RemapDir remap;
  auto* copy = static_cast<Softbox*>(m.map->Clone(remap));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->pblock, m.pb());
  // The tables are copied at their current lengths, including the one cut down to a single colour.
  EXPECT_EQ(copy->pblock->Count(sb_vertGradCol), 1);
  Interval valid = FOREVER;
  // The clone gets its own update, as the map's does not reach it.
  copy->Update(0, valid);
  EXPECT_EQ(copy->EvalColor(sc).g, m.map->EvalColor(sc).g);
  // The clone does not belong to the Map above and has to be deleted by hand.
  copy->DeleteMe();
  // The sub-texture slot is baseTex; the block answers for its id only.
  EXPECT_EQ(m.map->NumSubTexmaps(), 1);
  EXPECT_EQ(std::string(m.map->GetSubTexmapSlotName(0).data()), "Base");
  EXPECT_EQ(std::string(m.map->SubAnimName(0).data()), "Params");
  // An index beyond the single sub-animation gives a placeholder name instead of failing.
  EXPECT_EQ(std::string(m.map->SubAnimName(7).data()), "???");
  EXPECT_EQ(m.map->GetParamBlockByID(1), nullptr);
}

// The map as the face of a rectangle light seen straight on, the panel
// filling 32 x 32 pixels of a 48 x 48 image at their centres: each pixel is
// hostprobe -eval 32x32 of the same map times one factor (the light's
// intensity), and the map is symmetric, so the panel's u and v directions
// do not matter.
TEST(Softbox, APanelSeenStraightOnIsTheMapTimesOneFactor) {
  TUtils::TempFolder dir;
  const std::vector<std::string> sets = {"spotsOn=true", "spotsInnerRadius=0.1", "spotsOuterRadius=0.45",
                                         "frameGradOn=true", "frameGradPos[1]=0.6", "baseColor=0.6,0.7,0.8"};
  std::string setList, setArgs;
  // Builds the same settings in two forms: quoted and separated by commas for the scene's JSON,
  // and as -set options for hostprobe. Both sides must get the same map or the comparison means
  // nothing.
  for (const std::string& s : sets) setList += (setList.empty() ? "\"" : ", \"") + s + "\"", setArgs += " -set " + s;
  // fov 45 at distance 3: the image spans 2 * 3 tan(22.5) across; the panel two thirds of it.
  const double half = 3 * std::tan(22.5 * M_PI / 180) * 32 / 48;
  char scene[2048];
  // One sample without jitter goes through each pixel's centre, the same points the grid is
  // evaluated at. The arguments after the text must keep the order of its placeholders: library
  // folder, settings, then the two sizes.
  std::snprintf(scene, sizeof scene, R"({"render": {"width": 48, "height": 48, "samples": 1, "jitter": false,
  "camera": {"position": [0, 0, 3], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 45}},
 "plugins": [
  {"type": "HostTexmap", "name": "panel", "params": {"library": "%s/tesksoftbox2011.so", "class": "TeskSoftbox", "set": [%s]}},
  {"type": "LightRectangle", "name": "box", "params": {"u_size": %.9f, "v_size": %.9f, "intensity": 2,
   "rect_tex": "@panel", "use_rect_tex": true, "tex_resolution": 8, "doubleSided": true}}]})",
                TESK_HOST_PLUGIN_DIR, setList.c_str(), half, half);
  const std::string render = dir.file("panel.exr");
  // The two plugin folders are joined by a semicolon and quoted so that they stay one argument.
  const TUtils::RunResult r = TUtils::runRender("-q -plugindir \"" + std::string(TESK_PLUGIN_DIR) + ";" +
                                                TESK_TEST_PLUGIN_DIR + "\" -o " + render + " " +
                                                dir.write("panel.json", scene));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  int status = 0;
  const std::string out = hostprobe("TeskSoftbox" + setArgs + " -eval 32x32 " + dir.file("grid.exr"), status);
  ASSERT_EQ(status, 0) << out;
  const TUtils::Image image = TUtils::readImage(render), grid = TUtils::readImage(dir.file("grid.exr"));
  ASSERT_EQ(image.width, 48);
  ASSERT_EQ(grid.width, 32);
  // The factor comes from a single pixel. The panel starts at pixel (48 - 32) / 2 = 8, so image
  // pixel 24 and grid pixel 16 are the same point, which lies inside the hot spot and is not
  // black.
  const float factor = image.pixel(24, 24)[0] / grid.pixel(16, 16)[0];
  // A black render would give a factor of 0, and every pixel would then match it.
  EXPECT_GT(factor, 0.1f);
  int compared = 0;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++)
      for (int k = 0; k < 3; k++) {
        const float want = grid.pixel(x, y)[k] * factor, got = image.pixel(x + 8, y + 8)[k];
        // The tolerance is one thousandth of the wanted value, but no tighter than 1e-6, so the
        // dark pixels near the frame are not held to a vanishing difference.
        if (std::fabs(got - want) > 1e-3f * std::max(std::fabs(want), 1e-3f)) {
          // Stops at the first wrong channel; a wrong factor would otherwise report thousands.
          ADD_FAILURE() << "pixel " << x + 8 << "," << y + 8 << " channel " << k << ": " << got << " against " << want;
          return;
        }
        compared++;
      }
  // Confirms that all 3072 channels were really compared.
  EXPECT_EQ(compared, 32 * 32 * 3);
  // Outside the panel the background.
  EXPECT_EQ(image.pixel(2, 2)[0], 0.0f);
}

}  // namespace

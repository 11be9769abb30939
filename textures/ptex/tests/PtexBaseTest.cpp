// PtexBase on small files written for each case (one constant quad face,
// float data): the channel and alpha choice, gamma and sRGB against their
// formulas, gain and offset textures, the sharedArrayOf cache's life and messages.
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"
#include "platform/ptex/Ptexture.h"
#include "platform/ptex/tests/PtexTestFiles.h"
#include "platform/testing/TempFolder.h"
#include "textures/ptex/OrigMesh.h"
#include "textures/ptex/PtexBase.h"
#include "textures/ptex/SharedPtexCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace TUtils {
namespace {

// Renders single-colour Ptex files through PtexBase and compares the result with values worked out
// by hand. Each file holds one constant quad face, and a small subclass supplies the matching
// mesh, so one fixed hit is enough to read the file's channels back. A test sets the public fields
// first, then calls open, which picks the file and channels and joins the library-wide cache, then
// eval, and close gives the cache share back. That cache and its reference count are shared by the
// tests here, so a texture left open in one would disturb the next.
template <class T>
SharedArray<T> sharedArrayOf(const std::vector<T>& values) {
  SharedArray<T> a;
  a.allocate(int(values.size()));
  for (size_t i = 0; i < values.size(); i++) a[int(i)] = values[i];
  return a;
}

// A PtexBase over one unit quad (two triangles) of object space.
class UnitQuadPtex : public PtexBase {
public:
  // When false, no mesh is built and meshReady is left untouched, which is how a texture without a
  // mesh is tested.
  bool withMesh = true;

protected:
  void buildMeshDescription(double) override {
    if (!withMesh) return;
    auto* mesh = new OrigPolyMesh();
    // One face with corners 0 to 3, cut along the diagonal into triangles 0 1 2 and 0 2 3. The
    // hit's edges have to agree with the first of these.
    OrigMeshLists lists{sharedArrayOf<Vector>({Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)}),
                        sharedArrayOf<int>({0, 1, 2, 3}), sharedArrayOf<int>({4}), sharedArrayOf<int>({0, 1, 2, 0, 2, 3})};
    mesh->setLists(lists);
    mesh->readDegrees(lists.origFacesDegree);
    origMesh = mesh;
    // Set last, once the lists and degrees are in place.
    meshReady = true;
  }
  // Leaves the path as the test wrote it, so files are found in the temporary folder without any
  // search.
  void resolvePath(char*, int, ProgressCallback*) override {}
  // Leaves colour space and gamma exactly as each test assigns them.
  void adjustColorSettings() override {}
};

// A hit at (0.25, 0.25) of the quad's first triangle.
TeskContext quadHit() {
  TeskContext rc;
  rc.rayresult.faceIndex = 0;
  // The weights sum to 1 and match the other fields: p0 + 0 * e1 + 0.25 * e2 is (0.25, 0.25, 0),
  // the hit point below. The face is constant, so the exact spot does not change the colour.
  rc.rayresult.bary = Vector(0.75f, 0.0f, 0.25f);
  rc.rayresult.p0 = Vector(0, 0, 0);
  rc.rayresult.e1 = Vector(1, 0, 0);
  rc.rayresult.e2 = Vector(1, 1, 0);
  rc.rayresult.hitPoint = TracePoint(0.25, 0.25, 0);
  return rc;
}

// A file of one constant quad face with these channel values.
std::string writeConstantFile(const TempFolder& dir, const std::string& name, const std::vector<float>& values, int alpha,
                              int meshType = 1) {
  PtexTest::FileSpec spec;
  spec.meshType = meshType;
  spec.dataType = 3;
  // The number of values decides the channel count; alpha is an index into the same values, or -1
  // for none.
  spec.channels = int(values.size());
  spec.alpha = alpha;
  PtexTest::Face face;
  face.constant = true;
  spec.faces = {face};
  spec.constants = values;
  spec.levelData = {{{}}};
  const std::vector<uint8_t> bytes = PtexTest::write(spec);
  const std::string path = dir.file(name);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before a caller can open the path. Binary mode keeps the bytes free of newline translation.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// Gives the same colour at each hit, so a gain or offset has a known value in the sums.
class ConstantTexture : public TextureInterface {
public:
  explicit ConstantTexture(const AColor& c) : c(c) {}
  PluginBase* getPlugin() override { return nullptr; }
  AColor getTexColor(TeskContext&) override { return c; }
  AColor c;
};

// Pairs the channels an owner asks for with those open is expected to leave in the same fields. An
// expected alpha of -1 means no alpha channel is used.
struct ChannelCase {
  std::string label;
  std::vector<float> values;  // the file's channels
  int fileAlpha;
  int autoColor, autoAlpha;
  int r, g, b, a;  // the owner's channels
  int alphaType;
  int expectR, expectG, expectB, expectA;  // chosen
};

TEST(PtexBase, ChannelsAndAlphaAreChosenFromTheFileOrClamped) {
  const std::vector<float> one = {0.4f}, two = {0.2f, 0.7f}, three = {0.1f, 0.2f, 0.3f},
                           four = {0.1f, 0.2f, 0.3f, 0.4f}, six = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
  // Automatic colour takes the channels around the file's alpha: with four channels, alpha 0 gives
  // 1, 2, 3 and alpha 3 gives 0, 1, 2. Two channels become grey from the one that is not alpha.
  // Three channels with an alpha leave too few for a colour, so the owner's 1, 0, 1 stay. Manual
  // colour channels are clamped to the file: 7 becomes 2 and -4 becomes 0 with three channels. A
  // manual alpha out of range is dropped to -1 instead of clamped.
  const std::vector<ChannelCase> cases = {
      {"one channel: grey, alpha from luminance", one, -1, 1, 1, 0, 1, 2, -1, 1, 0, 0, 0, -1},
      {"two channels, no alpha", two, -1, 1, 1, 0, 1, 2, -1, -1, 0, 0, 0, -1},
      {"three channels, no alpha", three, -1, 1, 1, 2, 0, 1, -1, -1, 0, 1, 2, -1},
      {"four channels, alpha 0", four, 0, 1, 1, 0, 1, 2, -1, 1, 1, 2, 3, 0},
      {"four channels, alpha 3", four, 3, 1, 1, 2, 2, 2, -1, 1, 0, 1, 2, 3},
      {"two channels, alpha 1", two, 1, 1, 1, 0, 1, 2, -1, 1, 0, 0, 0, 1},
      {"two channels, alpha 0", two, 0, 1, 1, 0, 1, 2, -1, 1, 1, 1, 1, 0},
      {"three channels with alpha keep the owner's", three, 2, 1, 1, 1, 0, 1, -1, 1, 1, 0, 1, 2},
      {"six channels with alpha", six, 5, 1, 1, 3, 4, 5, -1, 1, 0, 1, 2, 5},
      {"automatic colour without automatic alpha", four, 0, 1, 0, 0, 1, 2, -1, 1, 1, 2, 3, -1},
      {"manual channels are clamped", three, -1, 0, 0, 7, -4, 1, -1, 1, 2, 0, 1, -1},
      {"a manual alpha beyond the file counts as none", three, -1, 0, 0, 0, 1, 2, 9, 1, 0, 1, 2, -1},
      {"a manual alpha", four, -1, 0, 0, 0, 1, 2, 3, 1, 0, 1, 2, 3},
      {"solid alpha", four, 3, 1, 1, 0, 1, 2, -1, 0, 0, 1, 2, 3},
  };
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder dir;
    UnitQuadPtex p;
    p.fileName = writeConstantFile(dir, "c.ptx", c.values, c.fileAlpha).c_str();
    p.autoColor = c.autoColor;
    p.autoAlpha = c.autoAlpha;
    p.redChannel = c.r, p.greenChannel = c.g, p.blueChannel = c.b, p.alphaChannel = c.a;
    p.alphaType = c.alphaType;
    // No colour conversion, so the stored values can be compared directly.
    p.colorSpace = 0;
    p.open(nullptr, 1, 0, 0.0);
    // A texture that failed to open renders white, which would make the comparisons below
    // meaningless.
    ASSERT_TRUE(p.getTexture());
    // open writes its choice over the requested channels, so the fields now hold what eval reads.
    EXPECT_EQ(p.redChannel, c.expectR);
    EXPECT_EQ(p.greenChannel, c.expectG);
    EXPECT_EQ(p.blueChannel, c.expectB);
    EXPECT_EQ(p.alphaChannel, c.expectA);
    TeskContext rc = quadHit();
    const AColor got = p.eval(rc);
    const float R = c.values[size_t(c.expectR)], G = c.values[size_t(c.expectG)], B = c.values[size_t(c.expectB)];
    EXPECT_NEAR(got.color.r, R, 1e-6f);
    EXPECT_NEAR(got.color.g, G, 1e-6f);
    EXPECT_NEAR(got.color.b, B, 1e-6f);
    // Type 0 is opaque whatever the file holds, and type 1 reads the chosen alpha channel. Type 1
    // without such a channel, and the other types used here, fall back to luminance: 0.1, 0.2, 0.3
    // gives 0.03 + 0.118 + 0.033 = 0.181.
    const float alpha = c.alphaType == 0                        ? 1.0f
                        : c.alphaType == 1 && c.expectA != -1 ? c.values[size_t(c.expectA)]
                                                              : 0.3f * R + 0.59f * G + 0.11f * B;
    EXPECT_NEAR(got.alpha, alpha, 1e-6f);
  }
}

struct ColourCase {
  std::string label;
  int colorSpace;
  float gamma;
  float value;
  float expected;
};

TEST(PtexBase, GammaAndSRGBConvertTheColourChannels) {
  // Gamma raises a value to 1 / gamma, but only above 0.001: at gamma 2, 0.001 stays while 0.0011
  // becomes about 0.033. A gamma within 1e-6 of 1 counts as 1. sRGB divides by 12.92 on its linear
  // part, so 0.04 gives about 0.0031, and uses the power curve above it.
  const std::vector<ColourCase> cases = {
      {"gamma 2: 0.25 becomes 0.5", 1, 2.0f, 0.25f, 0.5f},
      {"gamma 2: 0.001 stays", 1, 2.0f, 0.001f, 0.001f},
      {"gamma 2: 0.0011 converts", 1, 2.0f, 0.0011f, std::sqrt(0.0011f)},
      {"gamma 1 within 1e-6 leaves it", 1, 1.0000005f, 0.25f, 0.25f},
      {"gamma 1.1", 1, 1.1f, 0.25f, std::pow(0.25f, 1 / 1.1f)},
      {"linear ignores the gamma", 0, 2.0f, 0.25f, 0.25f},
      {"sRGB: 0.04 is on the linear part", 2, 1.0f, 0.04f, 0.04f / 12.92f},
      {"sRGB: 0.5", 2, 1.0f, 0.5f, 0.21404114f},
      {"sRGB: 1", 2, 1.0f, 1.0f, 1.0f},
      {"an unknown colour space leaves it", 5, 2.0f, 0.25f, 0.25f},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder dir;
    UnitQuadPtex p;
    p.fileName = writeConstantFile(dir, "g.ptx", {c.value, c.value * 0.5f, 0.3f, 0.9f}, 3).c_str();
    p.colorSpace = c.colorSpace;
    p.gamma = c.gamma;
    p.alphaType = 1;
    p.open(nullptr, 1, 0, 0.0);
    TeskContext rc = quadHit();
    const AColor got = p.eval(rc);
    EXPECT_NEAR(got.color.r, c.expected, 2e-6f);
    // At gamma 2 a converted alpha would come out near 0.949, well outside the tolerance.
    EXPECT_NEAR(got.alpha, 0.9f, 1e-6f) << "alpha is never converted";
  }
}

TEST(PtexBase, GainMultipliesAndOffsetAddsToTheColourOnly) {
  TempFolder dir;
  UnitQuadPtex p;
  p.fileName = writeConstantFile(dir, "c.ptx", {0.2f, 0.4f, 0.6f, 0.5f}, 3).c_str();
  p.colorSpace = 0;
  p.alphaType = 1;
  // The gain comes first: red is 0.2 * 2 + 0.1 = 0.5, where adding before multiplying would give
  // 0.6. Both textures have an alpha of their own that would change 0.5 to 0.7 if it were applied.
  ConstantTexture gain(AColor(2, 0.5f, 0, 0)), offset(AColor(0.1f, 0.1f, 0.1f, 0.7f));
  p.colorGain = &gain;
  p.colorOffset = &offset;
  p.open(nullptr, 1, 0, 0.0);
  TeskContext rc = quadHit();
  const AColor got = p.eval(rc);
  EXPECT_NEAR(got.color.r, 0.5f, 1e-6f);
  EXPECT_NEAR(got.color.g, 0.3f, 1e-6f);
  EXPECT_NEAR(got.color.b, 0.1f, 1e-6f);
  EXPECT_NEAR(got.alpha, 0.5f, 1e-6f);
}

// Keeps the order in which lines were logged, which the cache test relies on when it looks at the
// first and last line.
std::vector<std::string> linesOf(const RecordingProgress& log, ProgressCallback::LineKind kind) {
  std::vector<std::string> out;
  for (const auto& e : log.entries())
    if (e.entry == RecordingProgress::entryLine && e.kind == kind) out.push_back(e.text);
  return out;
}

TEST(PtexBase, WithoutAFileOrAMeshTheTextureIsWhite) {
  TempFolder dir;
  const std::string good = writeConstantFile(dir, "c.ptx", {0.2f, 0.4f, 0.6f}, -1);
  const std::string broken = dir.write("broken.ptx", "Ptex but not really");
  struct Case {
    const char* label;
    std::string file;
    bool mesh;
    int filter;
    bool warns;  // a warning naming the file
  } cases[] = {{"missing file", dir.file("missing.ptx"), true, 0, true},
               {"malformed file", broken, true, 0, true},
               {"empty name", "", true, 0, false},
               {"no mesh", good, false, 0, false},
               {"unknown filter type", good, true, 9, true}};
  // Each case has to end in plain white, whichever part is missing. Where warns is false the
  // warnings are not checked at all, so such a case says nothing about whether one is given.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UnitQuadPtex p;
    p.fileName = c.file.c_str();
    p.withMesh = c.mesh;
    p.filterType = c.filter;
    p.ownerName = "tex";
    RecordingProgress log;
    p.open(&log, 2, 0, 0.0);
    TeskContext rc = quadHit();
    const AColor got = p.eval(rc);
    EXPECT_EQ(got, AColor(1, 1, 1, 1));
    std::vector<std::string> warnings = linesOf(log, ProgressCallback::lineWarning);
    if (c.warns) {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find(c.file), std::string::npos) << warnings[0];
    }
    p.close();
    // Holds after the failed opens too: whatever share of the cache an open took, close has given
    // it back.
    EXPECT_EQ(SharedPtexCache::library().refCount, 0);
  }
}

// A file of 1,100 channels (channel c holds c / 1100): the channels a
// texture reads must span at most the 1,024 floats of its buffer, alpha
// included; a wider span renders white with a warning naming the texture
// and the file, the widest that fits renders its channels.
TEST(PtexBase, ChannelsSpanningMoreThanTheBufferRenderWhiteWithAWarning) {
  TempFolder dir;
  const int n = 1100;
  std::vector<float> values(static_cast<size_t>(n));
  // Neighbouring channels differ by about 0.0009, far more than the tolerance, so reading the
  // wrong channel would fail the test.
  for (int c = 0; c < n; c++) values[size_t(c)] = float(c) / n;
  const std::string file = writeConstantFile(dir, "wide.ptx", values, n - 1);
  // The span runs from the lowest to the highest channel read, gaps included: 0 to 1024 is 1,025
  // floats and too wide, 0 to 1023 is exactly 1,024 and fits. Alpha 1,099 widens the span only
  // when alphaType reads it; with type 2 the alpha is computed from the colour, and the span is
  // just 3.
  struct Case {
    const char* label;
    int r, g, b, a, alphaType;
    bool white;
  } cases[] = {
      {"colour over 1,024 channels", 0, 1, 1024, -1, 0, true},
      {"colour over 1,100 channels", 0, 1, n - 1, -1, 0, true},
      {"alpha 1,099 beside colour 0 to 2", 0, 1, 2, n - 1, 1, true},
      {"colour over exactly 1,024 channels", 0, 1, 1023, -1, 0, false},
      {"alpha used only by its luminance", 0, 1, 2, n - 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UnitQuadPtex p;
    p.fileName = file.c_str();
    // Automatic choice is off, as it would replace the channels each case sets.
    p.autoColor = 0;
    p.autoAlpha = 0;
    p.redChannel = c.r, p.greenChannel = c.g, p.blueChannel = c.b, p.alphaChannel = c.a;
    p.alphaType = c.alphaType;
    p.colorSpace = 0;
    p.ownerName = "tex";
    RecordingProgress log;
    p.open(&log, 1, 0, 0.0);
    TeskContext rc = quadHit();
    const AColor got = p.eval(rc);
    std::vector<std::string> refused;
    // Read after eval, so a warning from either open or eval is counted. Other warnings are passed
    // over.
    for (const std::string& w : linesOf(log, ProgressCallback::lineWarning))
      if (w.find("cannot be filtered") != std::string::npos) refused.push_back(w);
    if (c.white) {
      EXPECT_EQ(got, AColor(1, 1, 1, 1));
      ASSERT_EQ(refused.size(), 1u);
      EXPECT_NE(refused[0].find("\"tex\""), std::string::npos) << refused[0];
      EXPECT_NE(refused[0].find(file), std::string::npos) << refused[0];
    } else {
      EXPECT_TRUE(refused.empty());
      EXPECT_NEAR(got.color.r, values[size_t(c.r)], 1e-6f);
      EXPECT_NEAR(got.color.g, values[size_t(c.g)], 1e-6f);
      EXPECT_NEAR(got.color.b, values[size_t(c.b)], 1e-6f);
    }
    p.close();
  }
}

TEST(SharedPtexCache, TwoTexturesShareOneCacheMadeByTheFirst) {
  TempFolder dir;
  const std::string file = writeConstantFile(dir, "c.ptx", {0.2f, 0.4f, 0.6f}, -1);
  // Within this test the name means the library-wide cache and hides the helper template above.
  SharedPtexCache& sharedArrayOf = SharedPtexCache::library();
  // A cache still held from elsewhere would be joined instead of created, and the size asked for
  // below would have no effect.
  ASSERT_EQ(sharedArrayOf.refCount, 0);
  RecordingProgress log;
  UnitQuadPtex a, b;
  a.fileName = b.fileName = file.c_str();
  // The size counts only when the cache is made. The first open makes it with 300 MB; the reset
  // before the second open does not touch it, since b joins the cache that exists.
  sharedArrayOf.requestSize(300ull << 20);
  a.open(&log, 1, 0, 0.0);
  sharedArrayOf.resetSize();
  b.open(&log, 1, 0, 0.0);
  EXPECT_EQ(a.cache, b.cache);
  EXPECT_EQ(sharedArrayOf.refCount, 2);
  EXPECT_EQ(a.getTexture(), b.getTexture());
  a.close();
  a.close();  // a second close gives back nothing more
  EXPECT_EQ(sharedArrayOf.refCount, 1);
  std::vector<std::string> details = linesOf(log, ProgressCallback::lineDetail);
  int created = 0, released = 0;
  for (const std::string& d : details) {
    created += d == "Created Ptex cache with size 300.00 MB\n";
    released += d == "Releasing Ptex cache\n";
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(released, 0);
  // The last holder lets the cache go. close takes no log, yet the release line appears in the one
  // given to open.
  b.close();
  details = linesOf(log, ProgressCallback::lineDetail);
  EXPECT_EQ(details.back(), "Releasing Ptex cache\n");
  EXPECT_EQ(sharedArrayOf.cache, nullptr);
  // The next cache has the size asked for then.
  RecordingProgress next;
  // With no cache left, this open makes a new one at the size resetSize went back to, 100 MB, and
  // not at the earlier 300.
  a.open(&next, 1, 0, 0.0);
  EXPECT_EQ(linesOf(next, ProgressCallback::lineDetail).front(), "Created Ptex cache with size 100.00 MB\n");
  a.close();
}

TEST(SharedPtexCache, SizeRequestsKeepTheLargest) {
  // A separate object, so the library-wide cache keeps its size and count.
  SharedPtexCache c;
  // Below the default of 100 MB, so it changes nothing. Later, 200 MB does not lower the 300
  // already asked for. Only resetSize brings the size down.
  c.requestSize(50ull << 20);
  EXPECT_EQ(c.sizeBytes, SharedPtexCache::defaultSizeBytes);
  c.requestSize(300ull << 20);
  c.requestSize(200ull << 20);
  EXPECT_EQ(c.sizeBytes, 300ull << 20);
  c.resetSize();
  EXPECT_EQ(c.sizeBytes, 104857600u);
  c.release();  // nothing held: nothing happens
  EXPECT_EQ(c.refCount, 0);
}

TEST(PtexBase, AnImageFileListPicksTheFileOfTheFrame) {
  TempFolder dir;
  writeConstantFile(dir, "a.ptx", {0.25f}, -1);
  writeConstantFile(dir, "b.ptx", {0.75f}, -1);
  const std::string list = dir.write("seq.ifl", "a.ptx 2\nb.ptx\n");
  UnitQuadPtex p;
  p.fileName = list.c_str();
  p.colorSpace = 0;
  // The list has three entries, a, a, b, so frames 2 and 5 show b, and frame 3 wraps round to a.
  for (int frame : {0, 1, 2, 3, 5}) {
    SCOPED_TRACE(frame);
    p.open(nullptr, 1, frame, 0.0);
    TeskContext rc = quadHit();
    EXPECT_NEAR(p.eval(rc).color.r, frame % 3 == 2 ? 0.75f : 0.25f, 1e-6f);
    p.close();
  }
}

TEST(PtexBase, AnImageSequenceSubstitutesTheFrameNumber) {
  TempFolder dir;
  writeConstantFile(dir, "tex_0007.ptx", {0.25f}, -1);
  writeConstantFile(dir, "tex_0012.ptx", {0.75f}, -1);
  UnitQuadPtex p;
  // Only a pattern: no file of this name is written. Its four digits give the width of the number
  // put in.
  p.fileName = dir.file("tex_0001.ptx").c_str();
  p.colorSpace = 0;
  p.useImageSequence = 1;
  // The number used is imageNumber + imageOffset, 5 + 2 = 7 here and 10 + 2 = 12 below. The frame
  // given to open is 0 both times and plays no part.
  p.imageNumber = 5;
  p.imageOffset = 2;
  p.open(nullptr, 1, 0, 0.0);
  TeskContext rc = quadHit();
  EXPECT_NEAR(p.eval(rc).color.r, 0.25f, 1e-6f);
  p.imageNumber = 10;
  // Opened again without a close in between; the texture has to move to the new file instead of
  // keeping the first.
  p.open(nullptr, 1, 0, 0.0);
  EXPECT_NEAR(p.eval(rc).color.r, 0.75f, 1e-6f);
}

}  // namespace
}  // namespace TUtils

// The built TexPtex library: its parameters as paramdump lists them, its
// identity, the per-thread result cache, the shared cache's size and life as
// the log tells them, and the warnings for a file or mesh it cannot use.
// Files are written here (one constant face) so that every value is known.
#include "framework/base/TeskPlugin.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"
#include "platform/ptex/tests/PtexTestFiles.h"
#include "platform/testing/LoadedLibrary.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// The library is loaded on the first call and then shared by the tests of this process, so
// whatever state it holds can carry over from one test to the next.
// CacheSizeOfTheRenderAndItsSharedCache relies on this.
LoadedLibrary& texPtexLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexPtex.so");
  return lib;
}

// The number of values sets the number of channels: {0.2f, 0.4f, 0.6f} gives a file of three
// channels, {0.5f} one of a single channel. The one face is marked constant, so its colour goes
// into constants and levelData gets only an empty entry.
std::string writeConstantFile(const TempFolder& dir, const std::string& name, const std::vector<float>& values) {
  PtexTest::FileSpec spec;
  spec.meshType = 1;
  spec.dataType = 3;
  spec.channels = int(values.size());
  PtexTest::Face face;
  face.constant = true;
  spec.faces = {face};
  spec.constants = values;
  spec.levelData = {{{}}};
  const std::vector<uint8_t> bytes = PtexTest::write(spec);
  const std::string path = dir.file(name);
  // The stream is a temporary that ends with this statement, which flushes and closes the file
  // before the caller gets the path.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// A texture that counts how often it is asked, as a gain of 1.
class CountingTexture : public Plugin, public TextureInterface {
public:
  // The cast picks the TextureInterface part of an object with two bases, whose address can differ
  // from that of the Plugin part. Other ids are left to the base class.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    return Plugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  // White as a multiplier leaves the texture's colour as it is, so a test can check the colour and
  // the count in the same step. The counter is a plain int, fit for the one thread that the tests
  // here call from.
  AColor getTexColor(TeskContext&) override {
    calls++;
    return AColor(1, 1, 1, 1);
  }
  int calls = 0;
};

TeskParamValue I(int v) { return TeskParamValue::ofInt(v); }
TeskParamValue S(const std::string& v) { return TeskParamValue::ofText(v); }
TeskParamValue Ints(const std::vector<int>& v) {
  std::vector<TeskParamValue> items;
  for (int x : v) items.push_back(TeskParamValue::ofInt(x));
  return TeskParamValue::ofList(items);
}
TeskParamValue Vectors(const std::vector<Vector>& v) {
  std::vector<TeskParamValue> items;
  for (const Vector& x : v) items.push_back(TeskParamValue::ofVector(x));
  return TeskParamValue::ofList(items);
}

// TexPtex objects of the built library on a renderer of `threads` threads
// whose log a test reads.
class TexPtexRig {
public:
  // The renderer is given the addresses of two members of this rig, so a rig must not be copied or
  // moved while its renderer is in use.
  explicit TexPtexRig(int threads = 1) : threadManager(threads) {
    renderer.getSequenceData().threadManager = &threadManager;
    renderer.getSequenceData().progress = &log;
  }
  // Plugins go back to the descriptor that made them. Only those from make() are listed in made; a
  // texture that a test passes in as a value, such as a CountingTexture, stays the test's own. The
  // body runs before the members are destroyed, so renderer and log still exist here.
  ~TexPtexRig() {
    for (Plugin* p : made) desc()->deletePlugin(p);
  }
  static PluginDesc* desc() { return texPtexLibrary().find("TexPtex"); }

  // A texture on the unit quad (two triangles), with extra values.
  Plugin* make(const std::string& name, const std::string& file,
               const std::vector<std::pair<const char*, TeskParamValue>>& extra = {}) {
    Plugin* p = desc()->newPlugin(nullptr);
    p->setPluginName(name.c_str());
    made.push_back(p);
    set(p, "ptex_file", S(file));
    set(p, "vertices", Vectors({Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)}));
    set(p, "origFaces", Ints({0, 1, 2, 3}));
    set(p, "origFacesDegree", Ints({4}));
    set(p, "faces", Ints({0, 1, 2, 0, 2, 3}));
    // The extras come after the defaults because MeshListsThatDisagreeGiveNoMeshAndAWarning passes
    // names already set above, such as origFaces, and counts on the later value being the one
    // used.
    for (const auto& [n, v] : extra) set(p, n, v);
    return p;
  }
  static void set(Plugin* p, const char* name, const TeskParamValue& v) {
    tesk(p)->setParameter(new TeskPluginParameter(name, v));
  }
  static TeskPluginInterface* tesk(Plugin* p) { return static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN)); }
  static TextureInterface* texture(Plugin* p) { return static_cast<TextureInterface*>(p->getInterface(EXT_TEXTURE)); }

  // Each of the four phase methods takes all the textures through one phase, in the order they
  // were made, before the caller moves on. Tests call them as renderBegin, then frameBegin and
  // frameEnd for each frame, then renderEnd. A cache shared by several textures depends on this:
  // every texture has begun the render before the first one begins a frame.
  void renderBegin() {
    for (Plugin* p : made) tesk(p)->renderBegin(&renderer);
  }
  void frameBegin() {
    for (Plugin* p : made) tesk(p)->frameBegin(&renderer);
  }
  void frameEnd() {
    for (Plugin* p : made) tesk(p)->frameEnd(&renderer);
  }
  void renderEnd() {
    for (Plugin* p : made) tesk(p)->renderEnd(&renderer);
  }
  // Gives copies of the log lines of one kind in the order they were logged; entries of the log
  // that are not lines are passed over.
  std::vector<std::string> lines(ProgressCallback::LineKind kind) const {
    std::vector<std::string> out;
    for (const auto& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.kind == kind) out.push_back(e.text);
    return out;
  }
  // Adds 1 for a line that holds the text anywhere, so a line with the text twice still counts
  // once. The search minds case: "faces" is not found in "origFaces".
  int count(ProgressCallback::LineKind kind, const std::string& text) const {
    int n = 0;
    for (const std::string& l : lines(kind)) n += l.find(text) != std::string::npos;
    return n;
  }

  // Members are destroyed in reverse order, so the renderer goes before the log and the thread
  // manager it points to. Keep it declared after them.
  ThreadManager threadManager;
  RecordingProgress log;
  TeskRenderer renderer;
  std::vector<Plugin*> made;
};

// A hit at (0.25, 0.25) of the unit quad's first triangle, with a shading point stamp.
TeskContext quadHit(int stamp, int depth = 0) {
  TeskContext rc;
  rc.rayresult.faceIndex = 0;
  // The weights add up to 1 and must agree with hitPoint: p0 + 0 * e1 + 0.25 * e2 = 0.25 * (1, 1,
  // 0) = (0.25, 0.25, 0). The point lies on the diagonal that both triangles of the quad share.
  // The edges are those of face 0, from vertex 0 to vertices 1 and 2, so a change of the quad in
  // make() has to be repeated here.
  rc.rayresult.bary = Vector(0.75f, 0.0f, 0.25f);
  rc.rayresult.p0 = Vector(0, 0, 0);
  rc.rayresult.e1 = Vector(1, 0, 0);
  rc.rayresult.e2 = Vector(1, 1, 0);
  rc.rayresult.hitPoint = TracePoint(0.25, 0.25, 0);
  rc.currentPoint = rc.rayresult.hitPoint;
  rc.shadeStamp = stamp;
  rc.rayDepth = depth;
  return rc;
}

TEST(TexPtex, ParamdumpListsTheParametersInOrder) {
  const std::string out = std::string(::testing::TempDir()) + "/texptex-params.txt";
  const std::string command =
      std::string(TESK_BIN_DIR) + "/paramdump -plugindir " + TESK_PLUGIN_DIR + " TexPtex >" + out + " 2>&1";
  // The tool's error output goes into the same file, so a stray warning breaks the comparison as
  // surely as a changed default, text or order. A failed run stops the test before the file is
  // read.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "Parameters for plugin 'TexPtex'\n"
            "  ptex_file: string = \"\", The Ptex texture file\n"
            "  use_image_sequence: integer = 0, \n"
            "  image_number: integer = 0, \n"
            "  image_offset: integer = 0, \n"
            "  ifl_start_frame: integer = 0\n"
            "  ifl_playback_rate: float = 1\n"
            "  ifl_end_condition: integer = 0, Image file list (IFL) end condition: 0 - Loop; 1 - Ping Pong; 2 - Hold;\n"
            "  filter_type: integer = 0, Type of filter used for the texture\n"
            "  width: float = 1, width parameter used for filtering\n"
            "  blur: float = 0, blur parameter used for filtering\n"
            "  sharpness: float = 0, Sharpness parameter for the general bicubic filter\n"
            "  lerp: bool = false, Interpolation between mipmap levels\n"
            "  reverse_vertices: bool = false, Reverses the order of vertices\n"
            "  cache_size: integer = 50, The size of the texture cache(in MB)\n"
            "  r_channel: integer = 0, The index of the channel which will be used as a red channel.\n"
            "  g_channel: integer = 1, The index of the channel which will be used as a green channel.\n"
            "  b_channel: integer = 2, The index of the channel which will be used as a blue channel.\n"
            "  a_channel: integer = -1, The index of the channel which will be used as a alpha channel.\n"
            "  auto_color: bool = true, Use automatic color channel selection.\n"
            "  auto_alpha: bool = true, Use automatic alpha channel selection.\n"
            "  alpha_type: integer = -1, Where to take the alpha from.\n"
            "  color_space: integer = 1, 0 - linear, 1 - gamma corrected, 2 - sRGB\n"
            "  gamma: float = 1\n"
            "  vertices: vector, unlimited list\n"
            "  origFaces: integer, unlimited list\n"
            "  faces: integer, unlimited list\n"
            "  origFacesDegree: integer, unlimited list\n"
            "  color: output acolor texture, The final texture color\n"
            "  color_gain: acolor texture = AColor(1, 1, 1, 1), A multiplier for the texture color\n"
            "  color_offset: acolor texture = AColor(0, 0, 0, 0), An additional offset for the texture color\n");
}

TEST(TexPtex, TheLibraryAndItsDescriptor) {
  ASSERT_TRUE(texPtexLibrary().ok());
  PluginLibDesc* lib = texPtexLibrary().libDesc();
  ASSERT_TRUE(lib);
  EXPECT_STREQ(lib->getName(), "TexPtex");
  EXPECT_STREQ(lib->getDescription(), "Ptex texture for Tesk");
  PluginDesc* desc = TexPtexRig::desc();
  ASSERT_TRUE(desc);
  // 20100607000 does not fit 32 bits: the descriptor answers its low 32 bits.
  EXPECT_EQ(uint32_t(desc->getPluginID()), uint32_t(20100607000ull & 0xffffffffull));
  EXPECT_TRUE(desc->supportsInterface(EXT_TEXTURE));
  EXPECT_TRUE(desc->supportsInterface(EXT_TESK_PLUGIN));
  EXPECT_FALSE(desc->supportsInterface(EXT_TEXTURE_FLOAT));
  // No render is begun on this rig, so the checks below have to hold for a texture that has only
  // been made and given its parameters.
  TexPtexRig rig;
  Plugin* p = rig.make("t", "");
  EXPECT_TRUE(TexPtexRig::texture(p));
  // The output parameter "color" must be the very object that answers EXT_TEXTURE, so that both
  // ways of reaching the texture lead to the same colour.
  EXPECT_EQ(TexPtexRig::tesk(p)->paramList->getOutputParamCache("color"), TexPtexRig::texture(p));
  AColor lo, hi;
  TexPtexRig::texture(p)->getTexColorBounds(lo, hi);
  EXPECT_EQ(lo, AColor(0, 0, 0, 0));
  EXPECT_EQ(hi, AColor(1, 1, 1, 1));
}

// The colour gain serves as a probe: it is asked only when a colour is worked out anew, so
// gain.calls tells cached answers from fresh ones, which the returned colour alone could not.
TEST(TexPtex, TheSamePointAtTheSameDepthFiltersOnce) {
  TempFolder dir;
  const std::string file = writeConstantFile(dir, "c.ptx", {0.2f, 0.4f, 0.6f});
  TexPtexRig rig;
  CountingTexture gain;
  // Colour space 0 is linear, so the 0.4 written to the file is expected back unchanged.
  Plugin* p = rig.make("cached", file, {{"color_gain", TeskParamValue::ofPlugin(&gain)}, {"color_space", I(0)}});
  rig.renderBegin();
  rig.frameBegin();
  TextureInterface* tex = TexPtexRig::texture(p);
  // A result is reused only if both stamp and depth match: 7 at depth 0 costs one call however
  // often it is asked, depth 2 makes it 2, and stamp 8 makes it 3. With rayFlagNoResultCache each
  // lookup is worked out afresh, giving 4 and 5. The last step drops the flag and stays at 5, so
  // flagged lookups leave a usable result behind.
  struct Step {
    const char* label;
    int stamp, depth;
    unsigned flags;
    int calls;  // the gain's calls after the step
  } steps[] = {{"first", 7, 0, 0, 1},          {"same point", 7, 0, 0, 1},       {"same point again", 7, 0, 0, 1},
               {"deeper", 7, 2, 0, 2},         {"deeper again", 7, 2, 0, 2},     {"new point", 8, 0, 0, 3},
               {"flag 0x400000", 8, 0, rayFlagNoResultCache, 4}, {"flag again", 8, 0, rayFlagNoResultCache, 5},
               {"cached result kept", 8, 0, 0, 5}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    TeskContext rc = quadHit(s.stamp, s.depth);
    rc.rayFlags = s.flags;
    const AColor c = tex->getTexColor(rc);
    EXPECT_NEAR(c.color.g, 0.4f, 1e-6f);
    EXPECT_EQ(gain.calls, s.calls);
  }
  // A new frame forgets the results.
  rig.frameEnd();
  rig.frameBegin();
  // Stamp 8 at depth 0 was answered from the cache in the last step of the frame before. Here it
  // has to cost a sixth call.
  TeskContext rc = quadHit(8);
  tex->getTexColor(rc);
  EXPECT_EQ(gain.calls, 6);
  rig.frameEnd();
  rig.renderEnd();
}

TEST(TexPtex, CacheSizeOfTheRenderAndItsSharedCache) {
  TempFolder dir;
  const std::string file = writeConstantFile(dir, "c.ptx", {0.5f});
  // The expected size is the larger of 100 MB and the greatest size asked for: 50 gives 100, 50
  // with 300 gives 300, and -5 with 120 gives 120. A size of zero or less also brings one warning.
  // The last case follows one of 120 MB in the same loaded library, so it shows that a size does
  // not linger after its render.
  struct SizeCase {
    const char* label;
    std::vector<int> sizes;  // one texture each
    const char* created;
    int warnings;
  } cases[] = {{"the default 50", {50}, "Created Ptex cache with size 100.00 MB\n", 0},
               {"300 in one of two", {50, 300}, "Created Ptex cache with size 300.00 MB\n", 0},
               {"zero asks for nothing", {0}, "Created Ptex cache with size 100.00 MB\n", 1},
               {"negative asks for nothing", {-5, 120}, "Created Ptex cache with size 120.00 MB\n", 1},
               {"after a render the size is back", {50}, "Created Ptex cache with size 100.00 MB\n", 0}};
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.label);
    TexPtexRig rig;
    for (size_t i = 0; i < c.sizes.size(); i++)
      rig.make("tex" + std::to_string(i), file, {{"cache_size", I(c.sizes[i])}});
    rig.renderBegin();
    rig.frameBegin();
    const std::vector<std::string> details = rig.lines(ProgressCallback::lineDetail);
    EXPECT_EQ(rig.count(ProgressCallback::lineDetail, "Created Ptex cache"), 1);
    EXPECT_EQ(rig.count(ProgressCallback::lineDetail, c.created), 1);
    EXPECT_EQ(rig.count(ProgressCallback::lineWarning, "cache_size"), c.warnings);
    if (c.warnings) {
      // In both cases with a warning the bad size stands first in the list, hence the name tex0.
      EXPECT_EQ(rig.count(ProgressCallback::lineWarning, "TexPtex \"tex0\": cache_size"), 1);
    }
    rig.frameEnd();
    // Checked before renderEnd, because the cache has to be gone when the frame ends and not only
    // when the render does.
    EXPECT_EQ(rig.count(ProgressCallback::lineDetail, "Releasing Ptex cache"), 1);
    rig.renderEnd();
  }
}

TEST(TexPtex, TwoTexturesShareOneCacheOverFrames) {
  TempFolder dir;
  const std::string file = writeConstantFile(dir, "c.ptx", {0.5f});
  TexPtexRig rig;
  Plugin* a = rig.make("a", file);
  rig.make("b", file);
  rig.renderBegin();
  for (int frame = 0; frame < 3; frame++) {
    rig.renderer.getFrameData().frameNumber = frame;
    rig.frameBegin();
    // A new stamp for each frame makes the lookup a new point, whatever the result cache may hold.
    TeskContext rc = quadHit(frame + 1);
    EXPECT_NEAR(TexPtexRig::texture(a)->getTexColor(rc).color.r, 0.5f, 1e-6f);
    rig.frameEnd();
  }
  rig.renderEnd();
  // One cache for each of the three frames, not one for each texture, which would make 6. The file
  // is still reported by each texture in each frame: 2 * 3 = 6 lines.
  EXPECT_EQ(rig.count(ProgressCallback::lineDetail, "Created Ptex cache"), 3);
  EXPECT_EQ(rig.count(ProgressCallback::lineDetail, "Releasing Ptex cache"), 3);
  EXPECT_EQ(rig.count(ProgressCallback::lineDetail, "PTex file \"" + file + "\" loaded.\n"), 6);
}

TEST(TexPtex, AFileItCannotOpenWarnsOncePerFrameAndRendersWhite) {
  TempFolder dir;
  // file() only gives a path and nothing is written there, while write() creates a file whose
  // content is not Ptex. The two take different ways to fail but must end the same.
  const std::string missing = dir.file("missing.ptx");
  const std::string broken = dir.write("broken.ptx", "not a Ptex file at all");
  for (const std::string& file : {missing, broken}) {
    SCOPED_TRACE(file);
    TexPtexRig rig;
    Plugin* p = rig.make("t", file);
    rig.renderBegin();
    for (int frame = 0; frame < 2; frame++) {
      rig.frameBegin();
      TeskContext rc = quadHit(frame + 1);
      EXPECT_EQ(TexPtexRig::texture(p)->getTexColor(rc), AColor(1, 1, 1, 1));
      rig.frameEnd();
    }
    rig.renderEnd();
    // This counts every warning of the render, so the lookups may not add any of their own: two
    // frames, two warnings, and the next line checks that both name the file.
    EXPECT_EQ(rig.lines(ProgressCallback::lineWarning).size(), 2u);
    EXPECT_EQ(rig.count(ProgressCallback::lineWarning, file), 2);
  }
}

TEST(TexPtex, MeshListsThatDisagreeGiveNoMeshAndAWarning) {
  TempFolder dir;
  const std::string file = writeConstantFile(dir, "c.ptx", {0.5f});
  // Each case spoils one list of the good quad, which has vertices 0 to 3, four corners and two
  // triangles. Index 4 is the first one out of range, a degree of 5 wants a corner more than the
  // four there are, and a quad needs 2 triangles where three indices hold only 1. The last field
  // is a piece of text the warning must contain, so that it names the actual cause.
  struct MeshCase {
    const char* label;
    const char* param;
    TeskParamValue value;
    const char* why;
  } cases[] = {
      {"an origFaces index past the vertices", "origFaces", Ints({0, 1, 2, 7}), "origFaces"},
      {"a faces index past the vertices", "faces", Ints({0, 1, 2, 0, 2, 4}), "faces"},
      {"degrees beyond origFaces", "origFacesDegree", Ints({5}), "add up to 5"},
      {"more triangles than faces holds", "faces", Ints({0, 1, 2}), "make 2 triangles"},
      {"no degrees", "origFacesDegree", Ints({}), "origFacesDegree"},
      {"no vertices", "vertices", Vectors({}), "vertices"},
  };
  for (const MeshCase& c : cases) {
    SCOPED_TRACE(c.label);
    TexPtexRig rig;
    Plugin* p = rig.make("badMesh", file, {{c.param, c.value}});
    rig.renderBegin();
    rig.frameBegin();
    TeskContext rc = quadHit(1);
    // The Ptex file itself is good here and holds 0.5, so white can only come from the missing
    // mesh.
    EXPECT_EQ(TexPtexRig::texture(p)->getTexColor(rc), AColor(1, 1, 1, 1));
    EXPECT_EQ(rig.count(ProgressCallback::lineWarning, "TexPtex \"badMesh\": no mesh description"), 1);
    EXPECT_EQ(rig.count(ProgressCallback::lineWarning, c.why), 1);
    rig.frameEnd();
    rig.renderEnd();
  }
}

}  // namespace

// The real-time description of mapped textures through the loaded test
// texture (its raw colour is its uvw): the 512 x 512 bake against the texel
// centres' uvw, untouched by placement, UV noise and output modifiers;
// nothing outside a render; the targets and outputs it refuses; and the
// framework's blocks around it (a colour multiplier, out_alpha); texprobe
// -rt on it and on an OpenCL test texture's functions, arrays and includes.
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/testing/FileBytes.h"
#include "platform/testing/RenderTestSupport.h"
#include "textures/framework/RTDescription.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

using namespace textest;

namespace {

// A plugin without the interface gives null, which the cast keeps null, so describe can still tell
// that case apart.
RTTexInterface* rtOf(const TextureRig::Texture& t) {
  return static_cast<RTTexInterface*>(t.plugin->getInterface(EXT_RTTEX));
}

// The answer starts at -1, which matches neither the 1 of a served request nor the 0 of a refused
// one, so a texture that was never asked fails either check.
struct Written {
  int answer = -1;
  std::string text;
};

// Each call writes into a fresh ShaderSource, so the text holds this call's output alone. The
// bitmaps go into the caller's OCLData and add up over several calls with the same one.
Written describe(RTTexInterface* rt, const char* output, const char* target, OCLData* data) {
  Written w;
  ShaderSource s;
  w.answer = rt ? rt->writeRTSource(output, "", target, s, data) : -1;
  w.text = s.getText();
  return w;
}

// The packed texel of the uvw test texture at row i, column j.
uint32_t uvwTexel(int i, int j) {
  // Samples sit at texel centres, and v falls as the row grows, so row 0 is the top of the unit
  // square. For i = 0, j = 0 this gives u = 0.5 / 512 and v = 1 - 0.5 / 512.
  const float u = (float(j) + 0.5f) / 512.0f, v = 1.0f - (float(i) + 0.5f) / 512.0f;
  // Alpha is full, u goes to bits 16-23, v to bits 8-15, and the low byte stays 0 for w. 256 * u
  // is j / 2 + 0.25, so its fraction is 0.25 or 0.75: float rounding cannot tip the floor, and the
  // largest value, 255.75, still fits a byte. Texel (0, 0) has 0.25 and 255.75, which pack to
  // 0xFF00FF00.
  return 0xFF000000u | uint32_t(std::floor(256.0f * u)) << 16 | uint32_t(std::floor(256.0f * v)) << 8;
}

// A failed ASSERT here leaves only this helper; the calling test goes on.
void expectUVWBake(const OCLData::Bitmap& b) {
  ASSERT_EQ(b.width, 512);
  ASSERT_EQ(b.height, 512);
  // The loop below indexes without a bounds check, so the pixel count has to be settled first.
  ASSERT_EQ(b.pixels.size(), 512u * 512u);
  int bad = 0;
  // Both loops stop at five mismatches, or a wholly wrong bake would report up to 262144 failures.
  for (int i = 0; i < 512 && bad < 5; i++)
    for (int j = 0; j < 512 && bad < 5; j++)
      if (b.pixels[size_t(i) * 512 + size_t(j)] != uvwTexel(i, j)) {
        ADD_FAILURE() << "texel " << i << ", " << j << ": " << std::hex << b.pixels[size_t(i) * 512 + size_t(j)]
                      << " want " << uvwTexel(i, j);
        bad++;
      }
}

TEST(MappedTextureRT, BakesTheRawColourOverTheUnitSquare) {
  ASSERT_TRUE(testMapped().ok()) << dlerror();
  struct Case {
    const char* label;
    Params params;
  };
  // Both cases are held to the same texels, so the second passes only if none of its settings
  // changes the bake.
  const Case cases[] = {
      {"plain", {}},
      {"placement, UV noise and modifiers never reach the bake",
       {{"placement_type", I(2)}, {"u", F(0.25)}, {"w", F(0.5)}, {"uv_noise_on", B(true)}, {"uv_noise_amount", F(3)},
        {"invert", B(true)}, {"color_mult", AC(0.5f, 0.5f, 0.5f, 1)}, {"alpha_offset", F(-1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    TextureRig::Texture& t = rig.make(testMapped(), "TestMappedTexture", c.params);
    ASSERT_NE(t.plugin, nullptr);
    // The bitmap takes its name from the plugin, which is checked below.
    t.plugin->setPluginName("bakedTex");
    // Without a running render the description would come back empty, with no bitmap to inspect.
    rig.begin();
    OCLData data;
    const Written w = describe(rtOf(t), "color", "MaterialDescriptor", &data);
    EXPECT_EQ(w.answer, 1);
    EXPECT_EQ(w.text, "bitmap 0\n");  // no generator: its description is empty
    ASSERT_EQ(data.getBitmaps().size(), 1u);
    EXPECT_EQ(data.getBitmaps()[0].name, "bakedTex");
    EXPECT_EQ(data.getBitmaps()[0].flags, 1);
    EXPECT_EQ(data.getBitmaps()[0].gamma, 1.0f);
    expectUVWBake(data.getBitmaps()[0]);
    EXPECT_EQ(rig.renderer.getContextsInUse(), 0);  // the bake gave its context back
  }
}

TEST(MappedTextureRT, RefusesWhatItDoesNotServe) {
  ASSERT_TRUE(testMapped().ok()) << dlerror();
  TextureRig rig;
  TextureRig::Texture& t = rig.make(testMapped(), "TestMappedTexture");
  // One OCLData serves every call in this test, so the final emptiness check covers the call
  // outside the render as well as the refusals.
  OCLData data;
  // Outside a render: served, nothing baked or written.
  const Written outside = describe(rtOf(t), "color", "MaterialDescriptor", &data);
  EXPECT_EQ(outside.answer, 1);
  EXPECT_EQ(outside.text, "");
  rig.begin();
  struct Case {
    const char* label;
    const char* output;
    const char* target;
  };
  // Each case changes one argument of the accepted pair "color" and "MaterialDescriptor", so a
  // refusal can be traced to that argument.
  const Case cases[] = {
      {"OpenCL", "color", "OCL"},
      {"the out_alpha output", "out_alpha", "MaterialDescriptor"},
      {"a target differing in case", "color", "materialdescriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Written w = describe(rtOf(t), c.output, c.target, &data);
    // The text is empty outside a render too; only the answer, 0 here and 1 there, separates a
    // refusal from a served request.
    EXPECT_EQ(w.answer, 0);
    EXPECT_EQ(w.text, "");
  }
  EXPECT_TRUE(data.getBitmaps().empty());
}

// The static local is built on the first call and then shared, so the library object outlives the
// rigs that make plugins from it.
LoadedLibrary& channelGenerators() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_UVWGenChannel.so");
  return lib;
}

// A colour multiplier connected to a mapped texture: the texture's block is
// its generator's description (none without a generator) and its bitmap.
TEST(MappedTextureRT, BlocksAroundTheBake) {
  ASSERT_TRUE(testMapped().ok()) << dlerror();
  ASSERT_TRUE(rtTestTextures().ok()) << dlerror();
  ASSERT_TRUE(channelGenerators().ok()) << dlerror();
  // The transform is the nine numbers of an identity matrix and three zeros. The leading 1 of wrap
  // and the 2 of map_channel come from the wrap_u and uvw_channel values set below.
  const std::string channelText =
      "uvw_transform 1.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,1.000000,"
      "0.000000,0.000000,0.000000\nwrap 1,0,0\ncrop 0,0,0\nmap_channel 2\n";
  struct Case {
    const char* label;
    bool generator;
    std::string generatorText;
  } cases[] = {{"no generator", false, ""}, {"a channel generator", true, channelText}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    Params mappedParams;
    // The generator has to exist before the mapped texture, whose parameters carry its pointer.
    if (c.generator) {
      TextureRig::Texture& gen =
          rig.make(channelGenerators(), "UVWGenChannel", {{"uvw_channel", I(2)}, {"wrap_u", I(1)}});
      ASSERT_NE(gen.plugin, nullptr);
      mappedParams.push_back({"uvwgen", P(gen.plugin)});
    }
    TextureRig::Texture& mapped = rig.make(testMapped(), "TestMappedTexture", mappedParams);
    TextureRig::Texture& mult =
        rig.make(rtTestTextures(), "TestRTTexture", {{"invert_alpha", B(false)}, {"color_mult", P(mapped.plugin)}});
    rig.begin();
    OCLData data;
    data.addBitmapFile(std::vector<int>(4, 0).data(), 2, 2, 1.0f, "first", 0);  // the bake gets index 1
    const Written w = describe(rtOf(mult), "color", "MaterialDescriptor", &data);
    EXPECT_EQ(w.answer, 1);
    // The generator's text runs straight into the bitmap line, so it must end in a newline or be
    // empty. Without a generator the middle block is just "subtex" and "bitmap 1".
    EXPECT_EQ(w.text, "color 0.5 0.5 0.5 1.0\nsubtex\n" + c.generatorText + "bitmap 1\nsubtex\nbitmap -980\n");
    ASSERT_EQ(data.getBitmaps().size(), 2u);
    expectUVWBake(data.getBitmaps()[1]);

    // Here the plugin behind the out_alpha output is asked for its own "color", which is served;
    // asking the mapped texture itself for "out_alpha" is refused.
    auto* alpha = mapped.output<PluginInterface>("out_alpha");
    ASSERT_NE(alpha, nullptr);
    ShaderSource s;
    EXPECT_EQ(alpha->getPlugin() ? static_cast<RTTexInterface*>(alpha->getPlugin()->getInterface(EXT_RTTEX))
                                       ->writeRTSource("color", "", "MaterialDescriptor", s, &data)
                                 : -1,
              1);
    // The same OCLData already holds the filler and the colour's bake, so this description's
    // bitmap gets index 2.
    EXPECT_EQ(s.getText(), c.generatorText + "bitmap 2\nsubtex\nbitmap -974\n");
  }
}

TEST(MappedTextureRT, TexprobePrintsTheDescriptionAndWritesTheBitmaps) {
  TempFolder dir;
  const std::string scene = dir.write(
      "scene.json",
      R"({"render": {"width": 8, "height": 8},
          "plugins": [{"type": "TestMappedTexture", "name": "tex", "params": {"use_3d_mapping": false}}]})");
  const std::string probe = std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + ";" +
                            TESK_TEST_PLUGIN_DIR + "\" ";
  std::string out;
  const RunResult r =
      runProgram(probe + "-rt MaterialDescriptor color -bitmaps " + dir.path.string() + " " + scene + " tex", &out);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  // The first line is the description itself, the second texprobe's listing of the bitmap it
  // wrote.
  EXPECT_EQ(out, "bitmap 0\nbitmap 0: 512 x 512\n");
  const std::string bytes = readFileBytes(dir.file("bitmap-0.png"));
  // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so the reads below stay inside
  // the file. Width starts at byte 16 and height at byte 20, both big-endian: 00 00 02 00 is 2 *
  // 256 = 512.
  ASSERT_GT(bytes.size(), 33u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // IHDR: 512 x 512, 8 bits, colour type 6 (RGBA).
  EXPECT_EQ(bytes.substr(16, 8), std::string("\0\0\x02\0\0\0\x02\0", 8));
  EXPECT_EQ(bytes[24], 8);
  EXPECT_EQ(bytes[25], 6);

  struct Refused {
    const char* label;
    std::string args;
  };
  // The first case pairs a real texture with a target it refuses, the second an accepted target
  // with an output that does not exist.
  const Refused refused[] = {
      {"OpenCL", "-rt OCL color " + scene + " tex"},
      {"no such output", "-rt MaterialDescriptor color " + scene + " tex::nothing"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.label);
    const RunResult bad = runProgram(probe + c.args, &out);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.errors.find("tex"), std::string::npos) << bad.errors;
  }
}

// The OpenCL test texture through texprobe -rt: the variable argument names
// what its text assigns (none: an empty name), and after the text come its
// function table, its float arrays and its include files.
TEST(MappedTextureRT, TexprobePrintsTheFunctionsArraysAndIncludesOfADescription) {
  TempFolder dir;
  const std::string scene = dir.write(
      "scene.json",
      R"({"render": {"width": 8, "height": 8},
          "plugins": [{"type": "TestOCLTexture", "name": "ocl", "params": {"raw_color": [0.3, 0.5, 1]}}]})");
  const std::string probe = std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + ";" +
                            TESK_TEST_PLUGIN_DIR + "\" ";
  // This part is the same with and without a variable name; only the assignment line before it
  // differs. The raw_color of the scene shows up as the first three components of the float4.
  const std::string tables = "function testOCLColor:\n"
                             "float4 testOCLColor() { return testOCLIdentity((float4)(0.3, 0.5, 1.0, 1.0)); }\n"
                             "float array testocl_values: 4 floats at 0\ninclude testocl.cl\n";
  struct Case {
    const char* label;
    std::string args, expected;
  } cases[] = {
      {"with a variable", "-rt OCL color result " + scene + " ocl", "result = testOCLColor();\n" + tables},
      {"without one", "-rt OCL color " + scene + " ocl", " = testOCLColor();\n" + tables},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string out;
    const RunResult r = runProgram(probe + c.args, &out);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(out, c.expected);
  }
  std::string out;
  // The refusal mirrors the mapped texture's: this one serves OCL and turns down
  // MaterialDescriptor.
  const RunResult refused = runProgram(probe + "-rt MaterialDescriptor color result " + scene + " ocl", &out);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.errors.find("ocl"), std::string::npos) << refused.errors;
}

}  // namespace

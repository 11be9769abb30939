// The relight through tesk-render: small scenes (y up, white material)
// whose .trsh files the bake writes in the same test, relit under a white
// environment, directional lights and a sun; the picture against the
// clamped cosine's SH projection; the frame-numbered files; the faults,
// each with its one line while the other nodes relight.
#include "lights/skymodel/SunSpectrum.h"
#include "platform/testing/RenderTestSupport.h"
#include "sh/ShWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace TUtils;

// Named: the test programs build as unity files, beside the bake's tests.
namespace shrelight {

// The two plug-in folders share one quoted value, parted by a semicolon. The spaces at both ends
// let callers join a program name, more arguments or the scene's path directly.
std::string arguments() { return std::string(" -plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q "; }

// A 4 x 4 quad of two triangles at height y, facing +y, at x offset `x`
// (4 x 4 cells of 8 triangles with `cells` 2).
std::string quad(const std::string& name, int id, float x = 0, int cells = 1) {
  std::string vertices, faces;
  for (int j = 0; j <= cells; j++)
    for (int i = 0; i <= cells; i++)
      vertices += std::string(vertices.empty() ? "" : ", ") + "[" + std::to_string(x - 2 + 4.0f * i / cells) + ", 0, " +
                  std::to_string(-2 + 4.0f * j / cells) + "]";
  std::string faceNormals;
  for (int j = 0; j < cells; j++)
    for (int i = 0; i < cells; i++) {
      // The cell's corners by row-major index: b follows a in its row, d and c lie in the next
      // row. With cells 1 they are a 0, b 1, c 3 and d 2, and the triangles are 0 2 3 and 0 3 1.
      // Both wind counter-clockwise seen from +y, which agrees with the normal.
      const int a = j * (cells + 1) + i, b = a + 1, c = a + cells + 2, d = a + cells + 1;
      for (int v : {a, d, c, a, c, b}) {
        faces += std::string(faces.empty() ? "" : ", ") + std::to_string(v);
        faceNormals += std::string(faceNormals.empty() ? "" : ", ") + "0";
      }
    }
  // Begins with a comma because the text is appended to an open plug-in list. The nodeID ties the
  // node to its object in the .trsh file, so bake and relight scenes must use the same id.
  return R"(,
    {"type": "GeomStaticMesh", "name": ")" + name + R"(Mesh", "params": {"vertices": [)" + vertices + R"(], "faces": [)" +
         faces + R"(], "normals": [[0, 1, 0]], "faceNormals": [)" + faceNormals + R"(]}},
    {"type": "Node", "name": ")" + name + R"(", "params": {"geometry": "@)" + name +
         R"(Mesh", "material": "@white", "user_attributes": "nodeID=)" + std::to_string(id) + R"("}})";
}

// `plugins` must be empty or begin with a comma, since it follows the white material directly. The
// camera is aimed at the origin, so the floor there covers the middle pixels while nodes offset by
// 20 stay out of the picture.
std::string scene(const std::string& out, const std::string& environment, const std::string& plugins) {
  return R"({"render": {"width": 8, "height": 8, "samples": 1, "output": ")" + out + R"(",
    "camera": {"position": [0, 5, 5], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
  "plugins": [
    {"type": "SettingsEnvironment", "name": "env", "params": {"gi_color": )" + environment + R"(}},
    {"type": "TestBSDFMtl", "name": "white", "params": {"bsdf": "diffuse", "color": [1, 1, 1]}})" + plugins + "]}";
}

std::string relighter(const std::string& file, const std::string& params = "") {
  return R"(,
    {"type": "SphericalHarmonicsRenderer", "name": "relight", "params": {"file_name": ")" + file + "\"" + params + "}}";
}

// Light straight above (+y): the transform's third column.
std::string directional(const std::string& color, const std::string& more = "") {
  return R"(,
    {"type": "MayaLightDirect", "name": "sunny", "params": {"color": )" + color +
         R"(, "shadowRadius": 0, "transform": {"matrix": [[1, 0, 0], [0, 0, -1], [0, 1, 0]], "offset": [0, 0, 0]})" + more +
         "}}";
}

// Bakes the scene's meshes (the base path without ".trsh").
void bakeInto(const TempFolder& dir, const std::string& base, const std::string& mode, const std::string& meshes) {
  // `mode` is pasted in as the last parameter, so a caller can add further ones after the number,
  // as in 0, "node": "@floor". What counts is the .trsh file; the picture is not read.
  const std::string path = dir.write("bake.json", scene("unused.exr", "[1, 1, 1]", R"(,
    {"type": "SphericalHarmonicsExporter", "name": "bake", "params": {"file_name": ")" + base +
                                                                 R"(", "file_format": 1, "subdivs": 80, "bands": 4, "mode": )" +
                                                                 mode + "}}" + meshes));
  const RunResult r = runRender(arguments() + path);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
}

struct Relit {
  RunResult run;
  Image image;
};

// The scene's output has to be name.exr in the same folder, as that is the picture read back.
// `image` names another file for when a frame range adds numbers to the output name.
Relit relight(const TempFolder& dir, const std::string& name, const std::string& text, const std::string& args = "",
              const std::string& image = "") {
  Relit r;
  r.run = runRender(arguments() + args + dir.write(name + ".json", text));
  const std::string out = image.empty() ? dir.file(name + ".exr") : dir.file(image);
  // No picture is no failure here, since some tests expect the render to stop. Where a name is
  // reused, an earlier picture stays if a run writes none, so the exit code must be checked too.
  if (std::filesystem::exists(out)) r.image = readImage(out);
  return r;
}

// The mean of the image's middle 2 x 2 pixels, which see the floor.
Color middle(const Image& image) {
  Color sum(0.0f);
  // Keeps the pixel reads below inside the picture. A fatal assertion cannot be used in a function
  // that returns a value, so the failure is recorded and black returned.
  if (image.width < 8 || image.height < 8) {
    ADD_FAILURE() << "no picture";
    return sum;
  }
  for (int y = 3; y <= 4; y++)
    for (int x = 3; x <= 4; x++) {
      const float* p = image.pixel(x, y);
      sum += Color(p[0], p[1], p[2]);
    }
  return sum * 0.25f;
}

size_t occurrences(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) n++;
  return n;
}

// Bands 0-3 of the clamped cosine under a unit light straight above: 1/4 + 1/2 + 5/16.
constexpr float underDirectionalLight = 1.0625f;

TEST(ShRelight, FurnaceAndTheBandWindow) {
  TempFolder dir;
  const std::string base = dir.file("open");
  bakeInto(dir, base, "1", quad("floor", 1));
  // Expected value under a white upper hemisphere. Bands 0 and 1 of the clamped cosine give one
  // half each; band 2 adds nothing because the hemisphere has none, band 3 because the cosine has
  // none. The window leaves band 0 alone and scales band 1 by its factor f, so the sum is (1 + f)
  // / 2, which is 1 without filtering.
  auto halfSphere = [](float strength) { return (1 + shWindowFactor(1, shWindowWidth(3, strength))) / 2; };
  // Refined files of both point kinds relight alike (the floor cut everywhere).
  const std::string refined = R"(1, "adaptive_on": true, "adaptive_thresh": -1, "adaptive_depth": 2, "adaptive_edge": 0.01)";
  bakeInto(dir, dir.file("perVertex"), refined, quad("floor", 1));
  bakeInto(dir, dir.file("perNormal"), refined + R"(, "per_normal": true)", quad("floor", 1));
  // An empty `file` means the unrefined bake. A full white sphere has light in band 0 only, which
  // the window does not change, so filtering keeps 1. For strengths 1 and 0 the widths 5 and 15
  // are written out with L = 3, independent of shWindowWidth, which serves only the case of
  // strength 0.5, the default.
  struct Case {
    const char* label;
    std::string params;
    float expected;
    std::string file = "";
  } cases[] = {
      {"refined per vertex", R"(, "is_hemispherical": 0)", 1.0f, dir.file("perVertex")},
      {"refined per normal", R"(, "is_hemispherical": 0)", 1.0f, dir.file("perNormal")},
      {"full sphere", R"(, "is_hemispherical": 0)", 1.0f},
      {"full sphere, filtered", R"(, "is_hemispherical": 0, "apply_filtering": 1)", 1.0f},
      {"half sphere", "", 1.0f},
      {"half sphere, strength 0.5 (width 10)", R"(, "apply_filtering": 1)", halfSphere(0.5f)},
      {"half sphere, strength 1 (width L + 2)", R"(, "apply_filtering": 1, "filter_strength": 1)",
       (1 + shWindowFactor(1, 5)) / 2},
      {"half sphere, strength 0 (width 3 (L + 2))", R"(, "apply_filtering": 1, "filter_strength": 0)",
       (1 + shWindowFactor(1, 15)) / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Relit r = relight(dir, "furnace", scene(dir.file("furnace.exr"), "[1, 1, 1]", relighter((c.file.empty() ? base : c.file) + ".trsh", c.params) + quad("floor", 1)));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.errors;
    const Color m = middle(r.image);
    EXPECT_NEAR(m.r, c.expected, 0.01);
    // Exact: an occlusion bake has one value for the three channels and the environment is white,
    // so nothing can part them.
    EXPECT_EQ(m.r, m.g);
    EXPECT_EQ(m.r, m.b);
  }
}

TEST(ShRelight, DirectionalLightsAndTheSun) {
  TempFolder dir;
  const std::string occlusion = dir.file("occ"), colour = dir.file("rgb");
  bakeInto(dir, occlusion, "1", quad("floor", 1));
  bakeInto(dir, colour, "3", quad("floor", 1));
  Color disc, illum;
  // The turbidity 3 and ozone 0.35 have to match those of the sun scene below; of the two results
  // only illum enters the expected colour.
  computeSunColor(0, 3, 0.35f, 6.95e5, 2, 0, disc, &illum);
  const Color sun = illum * (2 * 0.5f * 0.001f * underDirectionalLight);  // intensity 0.5, units 0.001
  // A light straight above contributes its colour times 1.0625: 0.8 gives 0.85, 0.5 gives 0.53125
  // and 0.2 gives 0.2125. An occlusion file has one value for all channels and takes the light's
  // red for it, hence 1.0625 grey under red and black under green.
  struct Case {
    const char* label;
    std::string file, lights;
    Color expected;
  } cases[] = {
      {"a coloured light", colour, directional("[0.8, 0.5, 0.2]"), Color(0.85f, 0.53125f, 0.2125f)},
      {"occlusion under a red light is grey", occlusion, directional("[1, 0, 0]"), Color(underDirectionalLight)},
      {"occlusion under a green light is black", occlusion, directional("[0, 1, 0]"), Color(0.0f)},
      {"the sun at the zenith", colour, R"(,
    {"type": "SunLight", "name": "sun", "params": {"turbidity": 3, "ozone": 0.35, "intensity_multiplier": 0.5,
      "size_multiplier": 1, "up_vector": [0, 1, 0],
      "transform": {"matrix": [[1, 0, 0], [0, 0, -1], [0, 1, 0]], "offset": [0, 0, 0]}}})",
       sun},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Relit r = relight(dir, "lit",
                            scene(dir.file("lit.exr"), "[0, 0, 0]",
                                  relighter(c.file + ".trsh", R"(, "sample_environment": 0)") + c.lights + quad("floor", 1)));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.errors;
    const Color m = middle(r.image);
    // The tolerance is 0.01 up to an expected value of 1 and one percent of the value above that.
    EXPECT_NEAR(m.r, c.expected.r, 0.01 * std::max(1.0f, c.expected.r));
    EXPECT_NEAR(m.g, c.expected.g, 0.01 * std::max(1.0f, c.expected.g));
    EXPECT_NEAR(m.b, c.expected.b, 0.01 * std::max(1.0f, c.expected.b));
  }
}

TEST(ShRelight, FramesReadTheirFilesAndTakeTheLightsOnceOrPerFrame) {
  TempFolder dir;
  // Frame 12's file holds the open floor, which relights to 1; the file named in the settings is
  // darker, so the picture tells which of them was read.
  bakeInto(dir, dir.file("shot0012"), "1", quad("floor", 1));
  // The named file (which render begin reads too) holds a floor under a roof: darker.
  bakeInto(dir, dir.file("shot0000"), "1",
           quad("floor", 1) + R"(,
    {"type": "GeomStaticMesh", "name": "roofMesh", "params": {"vertices": [[-3, 0.5, -3], [3, 0.5, -3], [3, 0.5, 3], [-3, 0.5, 3]],
      "faces": [0, 1, 2, 0, 2, 3], "normals": [[0, -1, 0]], "faceNormals": [0, 0, 0, 0, 0, 0]}},
    {"type": "Node", "name": "roof", "params": {"geometry": "@roofMesh", "user_attributes": "nodeID=2",
      "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 0]}}})");
  {
    SCOPED_TRACE("shot0000.trsh at frame 12 reads shot0012.trsh");
    const Relit r = relight(dir, "shot",
                            scene(dir.file("shot.exr"), "[1, 1, 1]",
                                  relighter(dir.file("shot0000.trsh"), R"(, "use_single_trsh": 0)") + quad("floor", 1)),
                            "-frame 12 ");  // a single frame keeps the plain name
    ASSERT_EQ(r.run.exitCode, 0) << r.run.errors;
    EXPECT_NEAR(middle(r.image).r, 1.0f, 0.01);
  }
  // A light whose colour halves from frame 1 to 2: per frame the pictures
  // follow it; taken once, at render begin (time 0), they keep frame 0's.
  const std::string animated = directional(R"({"keys": [[1, [1, 1, 1]], [2, [0.5, 0.5, 0.5]]]})");
  // The .trsh file is the same for both frames, as use_single_trsh is left at its default 1. Frame
  // 1 gives 1.0625 either way. Frame 2 gives 0.53125 per frame, while the light taken once at time
  // 0, before the first key, has that key's colour and keeps 1.0625.
  for (int perFrame : {1, 0}) {
    SCOPED_TRACE(perFrame ? "per frame" : "once");
    const Relit r = relight(dir, "anim",
                            scene(dir.file("anim.exr"), "[0, 0, 0]",
                                  relighter(dir.file("shot0012.trsh"), R"(, "sample_environment": 0, "precalc_light_per_frame": )" +
                                                                           std::to_string(perFrame)) +
                                      animated + quad("floor", 1)),
                            "-frames 1-2 ", "anim0002.exr");
    ASSERT_EQ(r.run.exitCode, 0) << r.run.errors;
    const Image first = readImage(dir.file("anim0001.exr"));
    EXPECT_NEAR(middle(first).r, underDirectionalLight, 0.01);
    EXPECT_NEAR(middle(r.image).r, perFrame ? underDirectionalLight / 2 : underDirectionalLight, 0.01);
  }
}

TEST(ShRelight, FaultsGiveTheirLineOnceAndTheOtherNodesRelight) {
  TempFolder dir;
  const std::string base = dir.file("two");
  bakeInto(dir, base, "1", quad("floor", 1) + quad("small", 2, 20));
  bakeInto(dir, dir.file("single"), R"(0, "node": "@floor")", quad("floor", 1));
  const std::string good = quad("floor", 1);
  const Relit reference = relight(dir, "reference", scene(dir.file("reference.exr"), "[1, 1, 1]", relighter(base + ".trsh") + good));
  ASSERT_EQ(reference.run.exitCode, 0) << reference.run.errors;
  EXPECT_NEAR(middle(reference.image).r, 1.0f, 0.01);
  // Nodes out of the picture, each with a fault of its own; the floor relights as before.
  struct Node {
    const char* label;
    // Id 7 is not among the file's 1 and 2. Id 2 on a grid of 2 x 2 cells has 9 vertices against
    // the 4 baked. The box carries id 1, which the file knows, so only its lack of a mesh is at
    // fault.
    std::string plugins, line;
  } nodes[] = {
      {"an id the file lacks", quad("stranger", 7, 20), "Cannot find spherical harmonics for Node ."},
      {"a file from another mesh", quad("small", 2, 20, 2), "Node does not match its spherical harmonics in \""},
      {"no mesh", R"(,
    {"type": "GeomBox", "name": "box", "params": {}},
    {"type": "Node", "name": "boxNode", "params": {"geometry": "@box", "user_attributes": "nodeID=1",
      "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [20, 0, 0]}}})",
       "Node is not polygonal mesh and has no spherical harmonics."},
  };
  for (const Node& n : nodes) {
    SCOPED_TRACE(n.label);
    const Relit r = relight(dir, "fault", scene(dir.file("fault.exr"), "[1, 1, 1]", relighter(base + ".trsh") + good + n.plugins));
    EXPECT_EQ(r.run.exitCode, 0) << r.run.errors;
    EXPECT_EQ(occurrences(r.run.errors, n.line), 1u) << r.run.errors;
    EXPECT_EQ(differingValues(r.image, reference.image), 0);
  }
  // Faults of the file: an error each, and the render stops.
  struct File {
    const char* label;
    std::string params, line;
  } files[] = {
      {"a missing file", R"(, "file_name": ")" + dir.file("none.trsh") + "\"", "Cannot open file: \""},
      {"a one-object file", R"(, "file_name": ")" + dir.file("single.trsh") + "\"", "contains data for one object only"},
      {"no frame suffix", R"(, "use_single_trsh": 0)", "don't have correct frame number suffix"},
      {"another file than the node's", R"(, "file_name": ")" + base + ".trsh\"", "Input file doesn't match to the one in TeskShInfo!"},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.label);
    // file_name stands twice where the case gives its own; the later one has to take effect, or
    // the base file would be read without an error.
    std::string settings = R"(,
    {"type": "SphericalHarmonicsRenderer", "name": "relight", "params": {"file_name": ")" + base + ".trsh\"" + f.params + "}}";
    std::string meshes = good;
    // This fault lies in the node, not in the settings: its attributes name another .trsh than the
    // settings do. The 8 is the length of nodeID=1.
    if (std::string(f.label) == "another file than the node's")
      meshes.replace(meshes.find("nodeID=1"), 8, "nodeID=1;trshFileName=elsewhere.trsh");
    const Relit r = relight(dir, "broken", scene(dir.file("broken.exr"), "[1, 1, 1]", settings + meshes));
    EXPECT_NE(r.run.exitCode, 0);
    EXPECT_EQ(occurrences(r.run.errors, f.line), 1u) << r.run.errors;
  }
}

// Environment directions beyond memory: one line with the count, the lights still relight.
TEST(ShRelight, EnvironmentDirectionsBeyondMemoryAreLeftOut) {
  TempFolder dir;
  const std::string base = dir.file("open");
  bakeInto(dir, base, "1", quad("floor", 1));
  // The half sphere takes 20000 * 20000 / 2 = 200000000 directions. The environment is white so
  // that, were it included, it would add about 1 to the 1.0625 expected from the light.
  const Relit r = relight(dir, "huge",
                          scene(dir.file("huge.exr"), "[1, 1, 1]",
                                relighter(base + ".trsh", R"(, "subdivs": 20000, "is_hemispherical": 1)") +
                                    directional("[1, 1, 1]") + quad("floor", 1)));
  ASSERT_EQ(r.run.exitCode, 0) << r.run.errors;
  EXPECT_EQ(occurrences(r.run.errors, "plugin \"relight\", parameter \"subdivs\": the 200000000 environment directions "
                                      "of 20000 cannot be made; the relight leaves the environment out"),
            1u)
      << r.run.errors;
  EXPECT_NEAR(middle(r.image).r, underDirectionalLight, 0.01);
}

// Eight render threads on two processors: each thread's scratch is its own.
TEST(ShRelight, MoreThreadsThanProcessors) {
  TempFolder dir;
  const std::string base = dir.file("open");
  bakeInto(dir, base, "1", quad("floor", 1));
  const std::string path = dir.write("threads.json", scene(dir.file("threads.exr"), "[1, 1, 1]", relighter(base + ".trsh") + quad("floor", 1)));
  // taskset pins the program to processors 2 and 3, so the test needs a machine that has both, and
  // the eight threads have to share them.
  const RunResult r = runProgram("taskset -c 2,3 " + std::string(TESK_BIN_DIR) + "/tesk-render" + arguments() +
                                 "-threads 8 " + path);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_NEAR(middle(readImage(dir.file("threads.exr"))).r, 1.0f, 0.01);
}

}  // namespace shrelight

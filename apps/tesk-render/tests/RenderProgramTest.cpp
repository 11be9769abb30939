// tesk-render as users run it: scenes rendered to files and read back, the
// same image from any number of threads, and broken scenes and arguments
// that each end with one clear message.
#include "platform/testing/RenderTestSupport.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace TUtils;

namespace {

// The plain mean of the three channels, with no weights: a pixel of 1, 1, 1 gives 1, the scale on
// which the thresholds below are set.
float luminance(const float* p) { return (p[0] + p[1] + p[2]) / 3; }

// The bunny lit by the environment, a soft shadow where it meets the ground,
// and the environment itself wherever the camera ray escapes.
TEST(RenderProgramTest, BunnyOnGroundIsLitAndShadowsTheGround) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  const int W = 64, H = 48;
  const std::string with = dir.file("with.exr"), without = dir.file("without.exr");
  const std::string withDepth = dir.file("with-depth.exr"), withoutDepth = dir.file("without-depth.exr");
  // Two renders of the same size and sample count. The second is the reference: its colours and
  // depths stand for the view with nothing but the ground, so any difference between the two comes
  // from the bunny.
  RunResult a = runRender("-q -depth " + withDepth + " " + writeBunnyScene(dir, "with.json", W, H, 16, with));
  ASSERT_EQ(a.exitCode, 0) << a.errors;
  RunResult b = runRender("-q -depth " + withoutDepth + " " +
                          writeBunnyScene(dir, "without.json", W, H, 16, without, false, true));
  ASSERT_EQ(b.exitCode, 0) << b.errors;
  EXPECT_EQ(a.errors, "");  // -q: nothing on standard error
  const Image img = readImage(with), ground = readImage(without);
  const Image depth = readImage(withDepth), groundDepth = readImage(withoutDepth);
  ASSERT_EQ(img.width, W);
  ASSERT_EQ(img.height, H);

  // Pixels of the bunny: nearer than the ground behind them, or in front of the sky.
  auto isBunny = [&](int x, int y) {
    // In the depth image, channel 3 tells whether anything was hit and channel 0 holds the
    // distance. A miss becomes infinity, so that one comparison serves both cases: a hit at 5
    // before an empty background passes (5 < infinity), while two misses do not (infinity <
    // infinity is false).
    const float d = depth.pixel(x, y)[3] > 0 ? depth.pixel(x, y)[0] : INFINITY;
    const float g = groundDepth.pixel(x, y)[3] > 0 ? groundDepth.pixel(x, y)[0] : INFINITY;
    // The factor leaves a margin for ground seen in both renders: with the ground at 10, a pixel
    // must be nearer than 9.99 to count as bunny.
    return d < g * 0.999f;
  };
  // The loop sorts each pixel into at most one group, testing sky first, then bunny, then the two
  // ground groups. Ground that is neither just below the bunny nor in a bottom corner is left out
  // of the sums.
  int sky = 0, bunny = 0;
  double bunnyLight = 0, nearShadowed = 0, nearOpen = 0, farShadowed = 0, farOpen = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const float* p = img.pixel(x, y);
      if (depth.pixel(x, y)[3] == 0) {
        // Away from the silhouettes every camera ray escapes: exactly the environment colour.
        bool open = true;
        // A pixel whose own depth is a miss may still border on geometry that some of its colour
        // samples hit, so the whole 3 by 3 neighbourhood must be empty too. The ranges are clamped
        // to the image: at a corner four pixels are looked at.
        for (int j = std::max(y - 1, 0); j <= std::min(y + 1, H - 1); j++)
          for (int i = std::max(x - 1, 0); i <= std::min(x + 1, W - 1); i++) open &= depth.pixel(i, j)[3] == 0;
        if (open) {
          EXPECT_EQ(p[0], 1.0f) << x << "," << y;
        }
        // Silhouette pixels count as sky as well, although their colour is not checked.
        sky++;
        continue;
      }
      if (isBunny(x, y)) {
        bunny++;
        bunnyLight += luminance(p);
        continue;
      }
      // Ground just below the bunny in the image lies in front of its foot.
      bool belowBunny = false;
      // Rows are numbered downwards, so y - k is above this pixel. The range test comes first and
      // keeps isBunny from reading a negative row when y is less than 3.
      for (int k = 1; k <= 3; k++) belowBunny |= y - k >= 0 && isBunny(x, y - k);
      if (belowBunny) {
        // Both sums run over the same pixels of the two renders, so their ratio shows how much
        // light the bunny takes away, whatever the ground's own brightness there.
        nearShadowed += luminance(p);
        nearOpen += luminance(ground.pixel(x, y));
      } else if (y > H - 4 && (x < 4 || x >= W - 4)) {
        // The two bottom corners: rows 45 to 47 and columns 0 to 3 and 60 to 63, which makes 3 * 8
        // = 24 pixels. The mean below divides by that 24, so a change to the image size, the
        // corner size or the camera must keep all of them on open ground or change the divisor.
        farShadowed += luminance(p);
        farOpen += luminance(ground.pixel(x, y));
      }
    }
  // The groups must be large enough for their means to say something: of the 3072 pixels more than
  // 153 must be sky and more than 384 bunny. Without this, a camera that misses the bunny would
  // leave a division by zero below.
  EXPECT_GT(sky, W * H / 20);
  EXPECT_GT(bunny, W * H / 8);
  // Lit but grey: between black and the environment.
  EXPECT_GT(bunnyLight / bunny, 0.25);
  EXPECT_LT(bunnyLight / bunny, 0.9);
  // An unoccluded grey diffuse plane under a white sky reflects its albedo.
  EXPECT_NEAR(farOpen / 24, 0.6, 0.05);
  // Far from the bunny its presence may change the ground's light by a tenth at most, so the
  // darkening measured next to it is a shadow and not a change of the whole image.
  EXPECT_NEAR(farShadowed / farOpen, 1.0, 0.1);
  // The two checks that follow divide by this sum, so the test stops here if no ground pixel was
  // found below the bunny.
  ASSERT_GT(nearOpen, 0);
  // Contact shadow: the ground at the foot must lose more than a fifth of its light, yet keep more
  // than a tenth, since the environment still reaches it from the sides the bunny leaves free.
  EXPECT_LT(nearShadowed / nearOpen, 0.8) << "no contact shadow";
  EXPECT_GT(nearShadowed / nearOpen, 0.1) << "the shadow is not soft";
}

TEST(RenderProgramTest, OneAndEightThreadsGiveTheSameImage) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  // The output named in the scene is replaced by -o in each run, so one scene file serves both
  // thread counts and the two runs differ in nothing else.
  const std::string scene = writeBunnyScene(dir, "scene.json", 48, 32, 4, dir.file("unused.exr"));
  std::vector<std::vector<float>> images;
  for (int threads : {1, 8}) {
    const std::string out = dir.file("t" + std::to_string(threads) + ".exr");
    RunResult r = runRender("-q -threads " + std::to_string(threads) + " -o " + out + " " + scene);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    images.push_back(readImage(out).rgba);
  }
  // The size, 6144 floats, is checked first: two empty or truncated images would compare equal as
  // well.
  ASSERT_EQ(images[0].size(), size_t(48 * 32 * 4));
  // Exact equality, with no tolerance. Floating-point sums depend on their order, so samples added
  // up in whatever order the threads finish could already fail here.
  EXPECT_TRUE(images[0] == images[1]);
}

TEST(RenderProgramTest, SettingsChooseSizeFileRegionsAndSamples) {
  TempFolder dir;
  // The \"render\" block asks for 10x10 and one sample and names no output, and the settings
  // plug-ins ask for something else. The checks below therefore pass only if the plug-ins win:
  // 24x16, picked.exr in img_dir, and 2 * 2 = 4 samples from fixed_subdivs.
  const std::string scene = dir.write("scene.json", R"({
    "render": {"width": 10, "height": 10, "samples": 1,
               "camera": {"position": [0, 0, 5], "target": [0, 0, 0], "fov": 40}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.25, 0.5, 0.75]}},
      {"type": "SettingsOutput", "name": "out",
       "params": {"img_width": 24, "img_height": 16, "img_file": "picked.exr", "img_dir": ")" + dir.path.string() + R"("}},
      {"type": "SettingsRegionsGenerator", "name": "buckets", "params": {"xc": 5, "yc": 3, "seqtype": 3}},
      {"type": "SettingsImageSampler", "name": "sampler", "params": {"fixed_subdivs": 2}}
    ]})");
  // Run without -q, because the size and sample count are read from what the program reports on
  // standard error.
  RunResult r = runRender(scene);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_NE(r.errors.find("24x16, 4 samples"), std::string::npos) << r.errors;
  const Image img = readImage(dir.file("picked.exr"));
  ASSERT_EQ(img.width, 24);
  ASSERT_EQ(img.height, 16);
  // The scene has no geometry, so each ray escapes and each pixel holds the environment colour; a
  // region that was skipped would show. The three values are exact in binary, and so is the mean
  // of four equal samples, hence the strict comparison.
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 24; x++) {
      const float* p = img.pixel(x, y);
      ASSERT_EQ(p[0], 0.25f);
      ASSERT_EQ(p[1], 0.5f);
      ASSERT_EQ(p[2], 0.75f);
    }
}

// The node places its geometry: its transform moves it, `visible` false leaves it out.
TEST(RenderProgramTest, NodesPlaceAndHideTheirGeometry) {
  TempFolder dir;
  // The camera stands at z = 5 and the quad at z = 0, so the centre depth is 5, or 7 once the
  // offset moves the quad to z = -2. Moved by 5 along x, the quad spans x from 4 to 6 and the
  // centre ray passes it by.
  struct Case {
    const char* what;
    std::string nodeParams;
    float depth;  // at the image centre; 0: the ray escapes
  } cases[] = {
      {"in place", "", 5.0f},
      {"moved back", R"(, "transform": {"matrix": [[1,0,0],[0,1,0],[0,0,1]], "offset": [0, 0, -2]})", 7.0f},
      {"moved aside", R"(, "transform": {"matrix": [[1,0,0],[0,1,0],[0,0,1]], "offset": [5, 0, 0]})", 0.0f},
      {"hidden", R"(, "visible": false)", 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Nothing in this scene gives light, and nothing needs to: the checks read the depth pass, not
    // the image.
    const std::string scene = dir.write("scene.json", R"({
      "render": {"width": 9, "height": 9, "samples": 1, "output": ")" + dir.file("image.exr") + R"(",
                 "camera": {"position": [0, 0, 5], "target": [0, 0, 0], "fov": 40}},
      "plugins": [
        {"type": "GeomStaticMesh", "name": "quad",
         "params": {"vertices": [[-1,-1,0],[1,-1,0],[1,1,0],[-1,1,0]], "faces": [0,1,2, 0,2,3]}},
        {"type": "Node", "name": "node", "params": {"geometry": "@quad")" + c.nodeParams + "}}]}");
    RunResult r = runRender("-q -depth " + dir.file("depth.exr") + " " + scene);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const Image depth = readImage(dir.file("depth.exr"));
    // With 9 by 9 pixels the centre of pixel (4, 4) lies on the view axis, so its depth is the
    // plain distance along z. An even size would have no such pixel.
    const float* p = depth.pixel(4, 4);
    // A depth of 0 in the table stands for a miss, where both the hit channel and the distance are
    // expected to be 0.
    EXPECT_EQ(p[3], c.depth > 0 ? 1.0f : 0.0f);
    EXPECT_NEAR(p[0], c.depth, 1e-5f);
  }
}

// "jitter": false puts every sample through its pixel's centre: with the
// sky (radiance 1) left of a black plane's edge, each pixel is exactly lit
// or black, as the pinhole formula maps its centre, whatever the samples;
// with jitter the pixel across the edge is a mix.
TEST(RenderProgramTest, WithoutJitterEverySampleGoesThroughThePixelCentre) {
  const int W = 16, H = 3;
  // The edges fall on either side of a pixel centre. Pixel 8 has its centre at 8.5: black for an
  // edge at 8.3, lit for 8.7. The edges 3.49 and 12.51 pass the centres 3.5 and 12.5 by only 0.01,
  // so a small shift of the sample position would flip a pixel.
  const struct {
    double edge;  // image x of the edge: lit where x < edge
    int samples;
    bool jitter;
  } rows[] = {{8.3, 16, false}, {8.7, 16, false}, {3.49, 9, false}, {12.51, 4, false}, {8.3, 64, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE("edge " + std::to_string(r.edge) + ", samples " + std::to_string(r.samples) +
                 (r.jitter ? ", jitter" : ", no jitter"));
    TempFolder dir;
    // A 90 degree view from the origin down -z: image x maps to 2 x / W - 1 on the plane z = -1.
    const std::string x = std::to_string(2 * r.edge / W - 1);
    // The edge 8.3 becomes x = 0.0375 on the plane. to_string keeps six decimals, an error of at
    // most 0.000004 pixel, far below the 0.01 that the closest rows allow. The plane reaches 20 to
    // the right, up and down, while the view at z = -1 spans -1 to 1 across, so it covers all of
    // the image right of the edge.
    const std::string scene = dir.write(
        "scene.json", R"({"render": {"width": )" + std::to_string(W) + R"(, "height": )" + std::to_string(H) +
                          R"(, "samples": )" + std::to_string(r.samples) + R"(, "jitter": )" +
                          (r.jitter ? "true" : "false") + R"(, "output": "unused.exr",
          "camera": {"position": [0, 0, 0], "target": [0, 0, -1], "up": [0, 1, 0], "fov": 90}},
          "plugins": [
            {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1], "gi_color": [0, 0, 0]}},
            {"type": "GeomStaticMesh", "name": "blackMesh",
             "params": {"vertices": [[)" + x + R"(, -20, -1], [20, -20, -1], [20, 20, -1], [)" + x + R"(, 20, -1]],
                        "faces": [0, 1, 2, 0, 2, 3]}},
            {"type": "Node", "name": "black", "params": {"geometry": "@blackMesh"}}]})");
    const std::string out = dir.file("out.exr");
    // No light reaches the plane (gi_color black): its hits are black.
    RunResult run = runRender("-q -o " + out + " " + scene);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Image img = readImage(out);
    ASSERT_EQ(img.width, W);
    for (int y = 0; y < H; y++)
      for (int px = 0; px < W; px++) {
        const float got = img.pixel(px, y)[0];
        // The same rule as in the renderer's mapping: a pixel is lit when its centre lies left of
        // the edge, so pixel 7 (7.5) is lit for 8.3 and pixel 8 (8.5) is not.
        const bool lit = px + 0.5 < r.edge;
        // Jitter changes just the pixel that the edge crosses: for 8.3 about 0.3 of pixel 8 is
        // sky. The bounds are wide because the samples are random; pixels beside it lie wholly on
        // one side and stay exact.
        if (r.jitter && px == int(r.edge)) {
          EXPECT_GT(got, 0.05f) << px << "," << y;
          EXPECT_LT(got, 0.95f) << px << "," << y;
        } else {
          EXPECT_EQ(got, lit ? 1.0f : 0.0f) << px << "," << y;
        }
      }
  }
}

TEST(RenderProgramTest, BrokenScenesAndArgumentsSayWhatIsWrong) {
  TempFolder dir;
  dir.write("bad.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\n");
  const std::string sky = R"({"type": "SettingsEnvironment", "name": "sky"})";
  const std::string mesh = R"({"type": "GeomStaticMesh", "name": "m", "params": {"vertices": [[0,0,0],[1,0,0],[0,1,0]], "faces": [0,1,2]}})";
  const std::string render = R"("render": {"width": 8, "height": 8, "samples": 1, "output": ")" + dir.file("out.png") + R"("})";
  struct Case {
    const char* what;
    std::string scene;      // written as broken.json; empty: no file
    std::string arguments;  // before the scene
    // 2 when an option or its value is refused as such, 1 when the scene cannot be read, set up or
    // written. A file extension that does not fit, after -o or -depth, belongs to the second
    // group.
    int exitCode;
    std::string message;
  } cases[] = {
      {"missing file", "", "", 1, "missing.json: cannot open the scene file"},
      {"malformed JSON", "{\"plugins\": [", "", 1, "broken.json: malformed JSON"},
      {"unknown plug-in type", "{" + render + R"(, "plugins": [{"type": "NoSuchPlugin", "name": "x"}]})", "", 1,
       "broken.json: plugin \"x\": unknown plug-in type \"NoSuchPlugin\""},
      {"unknown parameter", "{" + render + R"(, "plugins": [{"type": "Node", "name": "n", "params": {"colour": 1}}]})",
       "", 1, "broken.json: plugin \"n\", parameter \"colour\": \"Node\" has no such parameter"},
      {"wrong value type", "{" + render + R"(, "plugins": [{"type": "Node", "name": "n", "params": {"visible": "yes"}}]})",
       "", 1, "broken.json: plugin \"n\", parameter \"visible\": expected true or false, got \"yes\""},
      {"dangling reference", "{" + render + R"(, "plugins": [{"type": "Node", "name": "n", "params": {"geometry": "@ghost"}}]})",
       "", 1, "broken.json: plugin \"n\", parameter \"geometry\": refers to \"@ghost\", which the scene does not define"},
      {"OBJ with bad indices", "{" + render + R"(, "plugins": [{"type": "GeomStaticMesh", "name": "m", "obj": "bad.obj"}]})",
       "", 1, "broken.json: plugin \"m\": " + dir.file("bad.obj") + ":3: vertex index out of range"},
      {"node without geometry", "{" + render + R"(, "plugins": [{"type": "Node", "name": "n"}]})", "", 1,
       "broken.json: plugin \"n\", parameter \"geometry\": a node needs a geometry source"},
      {"geometry that is none", "{" + render + ", \"plugins\": [" + sky + R"(, {"type": "Node", "name": "n", "params": {"geometry": "@sky"}}]})",
       "", 1, "broken.json: plugin \"n\", parameter \"geometry\": the plug-in is no geometry source"},
      {"no output file", R"({"render": {"width": 8, "height": 8}, "plugins": [)" + mesh + "]}", "", 1,
       "broken.json: no output file"},
      {"unknown image format", "{" + render + ", \"plugins\": [" + mesh + "]}", "-o " + dir.file("out.bmp"), 1,
       "broken.json: the output file \"" + dir.file("out.bmp") + "\" is none of " + writableImageExtensions},
      {"bad image size from the settings",
       "{" + render + R"(, "plugins": [{"type": "SettingsOutput", "name": "o", "params": {"img_width": 0}}]})", "", 1,
       "broken.json: plugin SettingsOutput, parameter \"img_width\"/\"img_height\": the image size 0x8"},
      {"bad region size", "{" + render + R"(, "plugins": [{"type": "SettingsRegionsGenerator", "name": "r", "params": {"xc": 0}}]})",
       "", 1, "broken.json: plugin SettingsRegionsGenerator, parameter \"xc\"/\"yc\"/\"xymeans\": no regions"},
      {"jitter not a boolean", R"({"render": {"output": "x.png", "jitter": 0}})", "", 1,
       "broken.json: \"render\": \"jitter\" must be true or false, got 0"},
      {"light_mis not a boolean", R"({"render": {"output": "x.png", "light_mis": "yes"}})", "", 1,
       "broken.json: \"render\": \"light_mis\" must be true or false, got \"yes\""},
      {"sub_bsdfs not a boolean", R"({"render": {"output": "x.png", "sub_bsdfs": 1}})", "", 1,
       "broken.json: \"render\": \"sub_bsdfs\" must be true or false, got 1"},
      {"a negative max_expanded", R"({"render": {"output": "x.png", "max_expanded": -1}})", "", 1,
       "broken.json: \"render\": \"max_expanded\" must be a whole number of at least 0, not -1"},
      {"throw_at_touch of 0", R"({"render": {"output": "x.png", "throw_at_touch": 0}})", "", 1,
       "broken.json: \"render\": \"throw_at_touch\" must be a whole number of at least 1, not 0"},
      {"channels not a list", R"({"render": {"output": "x.png", "channels": 105}})", "", 1,
       "broken.json: \"render\", \"channels\": expected a list of at most 64 render channel ids, got 105"},
      {"a negative channel id", R"({"render": {"output": "x.png", "channels": [4, -1]}})", "", 1,
       "broken.json: \"render\", \"channels\": a render channel id cannot be negative, got -1"},
      {"degenerate view", R"({"render": {"output": "x.png", "camera": {"position": [0,0,0], "target": [0,0,0]}}})", "", 1,
       "broken.json: \"render\", \"camera\": the position, target, up and fov give no view"},
      {"unwritable output", "{" + render + "}", "-o /nonexistent-folder/x.png", 1, "/nonexistent-folder/x.png"},
      {"bad thread count", "{" + render + "}", "-threads 0", 2, "-threads takes a number from 1 to 1024, not \"0\""},
      {"unknown option", "{" + render + "}", "-fast", 2, "unknown option -fast"},
      {"unknown ray server", "{" + render + "}", "-rayserver kd", 2, "-rayserver takes embree or default, not \"kd\""},
      {"depth pass not EXR", "{" + render + "}", "-depth " + dir.file("d.png"), 1, "the depth pass goes to an .exr file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty scene text gives a path that is never written. The others overwrite the same
    // broken.json, next to bad.obj, so a relative \"obj\" name finds it.
    const std::string path = c.scene.empty() ? dir.file("missing.json") : dir.write("broken.json", c.scene);
    RunResult r = runRender(c.arguments + " " + path);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.errors;
    // The message is searched for as a part of the output, so the table can give just the telling
    // piece and leave out what surrounds it.
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("Sanitizer"), std::string::npos) << r.errors;  // ASan exits with 1 too
    if (c.exitCode == 1) {
      // One message of the program's own, its last line (a plug-in may have warned before it).
      EXPECT_EQ(r.errors.find("tesk-render: "), r.errors.rfind("tesk-render: ")) << r.errors;
      // Finds where the last line starts. The search begins at size - 2 to step over the final
      // newline: for \"a\\ntesk-render: x\\n\" (17 characters) it finds the newline at 1, and the
      // line starts at 2. With a single line there is none before it, and the line starts at 0.
      // The 13 is the length of \"tesk-render: \".
      const size_t last = r.errors.rfind('\n', r.errors.size() - 2);
      EXPECT_EQ(r.errors.compare(last == std::string::npos ? 0 : last + 1, 13, "tesk-render: "), 0) << r.errors;
      EXPECT_EQ(r.errors.back(), '\n');
    }
    // The folder is shared by all cases, so an image left behind by one would fail this check in
    // the later ones too.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.png")));
  }
}

}  // namespace

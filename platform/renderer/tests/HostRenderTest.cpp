// Host objects through tesk-render: the test host library's texture map as
// HostTexmap on a quad answers its formula at every pixel's hit uvw, its
// material as HostMtl shades through the renderer's TRenderMtl::shade to the
// white furnace's answer and to the same picture as the same BSDF through
// TestBSDFMtl, and broken host objects stop the render with one line. The
// test library's render element as HostRenderElement in the bump scene
// shows the screen-normal channel the scene writes, scaled by its
// multiplier, alike on one thread and on eight.
#include "platform/host/testplugins/hosttest/TestCheckerPattern.h"
#include "platform/testing/RenderTestSupport.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace TUtils;

namespace {

// A JSON member without braces or a trailing comma, so users splice it in after an opening brace
// and continue with ", \"class\": ...".
const char* const hostLibrary = "\"library\": \"hosttest2011.so\"";

// A quad in z = 0 from (-1, -1) to (1, 1) with uvw (x + 1, y + 1, 0) / 2 on
// map channel 1, seen straight down -z from (0.3, -0.2, 4), shown by a light
// material whose colour is `texture`.
const int width = 40, height = 30;
// The scene gets this value through std::to_string, which keeps six decimals. A value with more
// digits would give the render a slightly different angle from the one the expected hits are
// computed with.
const double fov = 0.9;  // radians, horizontal
// quadScene writes the same three numbers as literals in the view's offset, so the two places must
// change together.
const double eye[3] = {0.3, -0.2, 4.0};

// `texture` must define a plug-in named "tex", because the light material refers to "@tex", and
// must come without a trailing comma. `more` lands in the middle of the list, so unless it is
// empty it has to end with its own comma.
std::string quadScene(const std::string& output, const std::string& texture, const std::string& more = "") {
  return "{\"render\": {\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
         ", \"samples\": 1, \"jitter\": false, \"output\": \"" + output +
         "\"},\n\"plugins\": [\n"
         "{\"type\": \"RenderView\", \"name\": \"view\", \"params\": {\"fov\": " + std::to_string(fov) +
         ", \"transform\": {\"matrix\": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], \"offset\": [0.3, -0.2, 4]}}},\n"
         "{\"type\": \"GeomStaticMesh\", \"name\": \"quad\", \"params\": {\"vertices\": [[-1, -1, 0], [1, -1, 0], "
         "[1, 1, 0], [-1, 1, 0]], \"faces\": [0, 1, 2, 0, 2, 3], \"map_channels\": [[1, [[0, 0, 0], [1, 0, 0], "
         "[1, 1, 0], [0, 1, 0]], [0, 1, 2, 0, 2, 3]]]}},\n" +
         texture + ",\n" + more +
         "{\"type\": \"TestBSDFMtl\", \"name\": \"mtl\", \"params\": {\"bsdf\": \"light\", \"color\": \"@tex\"}},\n"
         "{\"type\": \"Node\", \"name\": \"plane\", \"params\": {\"geometry\": \"@quad\", \"material\": \"@mtl\"}},\n"
         "{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": [0, 0, 0]}}\n]}\n";
}

// The trailing space lets callers append further options directly. The quotes keep the two
// folders, joined by a semicolon, together as one argument.
std::string plugins() { return std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" "; }

// Recomputes for each pixel centre where its ray meets the quad and compares the rendered colour
// with testCheckerColor at that uvw. This relies on the scene's single sample without jitter, as a
// ray anywhere else in the pixel would see another uvw.
TEST(HostRender, TexmapOnAQuadAnswersThePatternAtTheHitUvw) {
  TempFolder dir;
  const std::string out = dir.file("quad.exr");
  // color1 is given with three components and color2 with four, so both ways of writing a colour
  // are exercised.
  const std::string tex = std::string("{\"type\": \"HostTexmap\", \"name\": \"tex\", \"params\": {") + hostLibrary +
                          ", \"class\": \"TestChecker\", \"set\": [\"size=1.5\", \"color1=1,0.5,0.25\", "
                          "\"color2=0,0.1,0.2,1\"]}}";
  const RunResult r = runRender(plugins() + "-q " + dir.write("scene.json", quadScene(out, tex)));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image image = readImage(out);
  ASSERT_EQ(image.width, width);
  // The width of one pixel at distance 1: 2 tan(0.45) / 40 is about 0.0242, which makes about
  // 0.0966 on the quad, 4 away from the eye. Pixels are square, so the same step serves both axes.
  const double s = 2 * std::tan(fov / 2) / width;
  const AColor c1(1, 0.5f, 0.25f, 1), c2(0, 0.1f, 0.2f, 1);
  int hits = 0;
  for (int py = 0; py < height; py++)
    for (int px = 0; px < width; px++) {
      // Rows count downwards while y points up, hence the minus sign. Pixel (20, 15) gives dx =
      // 0.0121 and dy = -0.0121, so the hit is near (0.348, -0.248) and its uvw near (0.674,
      // 0.376).
      const double dx = (px + 0.5 - width / 2.0) * s, dy = -(py + 0.5 - height / 2.0) * s;
      // The ray eye + t (dx, dy, -1) meets z = 0 at t = eye z.
      const double x = eye[0] + eye[2] * dx, y = eye[1] + eye[2] * dy;
      // Leaves out rays that miss the quad and a thin rim inside its border, where rounding could
      // decide between hit and miss.
      if (std::fabs(x) > 0.99 || std::fabs(y) > 0.99) continue;
      const ::AColor want = testCheckerColor(Point3(float((x + 1) / 2), float((y + 1) / 2), 0), 1.5f, c1, c2, false);
      const float* p = image.pixel(px, py);
      EXPECT_NEAR(p[0], want.r, 1e-5) << "pixel " << px << ", " << py;
      EXPECT_NEAR(p[1], want.g, 1e-5) << "pixel " << px << ", " << py;
      EXPECT_NEAR(p[2], want.b, 1e-5) << "pixel " << px << ", " << py;
      hits++;
    }
  // With this view 20 columns by 20 rows pass the rim test, 400 pixels in all. Without this check
  // the test would also pass if the loop skipped every pixel.
  EXPECT_GT(hits, 200);
}

// A sphere of the test material inside a uniform white environment; the
// same diffuse BSDF through TestBSDFMtl for the comparison.
TEST(HostRender, MaterialThroughTheRendererMatchesTheFurnaceAndTheSameBSDF) {
  MtlTempFolder dir;
  struct Case {
    const char* label;
    const char* color;  // r,g,b
    double rgb[3];
  } cases[] = {
      {"albedo 1", "1,1,1", {1, 1, 1}},
      {"coloured", "0.5,0.25,1", {0.5, 0.25, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FurnaceScene host;
    host.materialType = "HostMtl";
    host.mtlParams = std::string("{") + hostLibrary + ", \"class\": \"TestMtl\", \"set\": [\"diffuse=" + c.color + "\"]}";
    host.meshParams = facetedSphereParams(16, 32);
    host.position[2] = 3.2f;
    host.fov = 40;
    // Copied after mesh, position and field of view are set, so that the two scenes differ in
    // nothing but the material's type and parameters.
    FurnaceScene same = host;
    same.materialType = "TestBSDFMtl";
    // The colour text "r,g,b" serves both syntaxes: as it stands in the host object's assignment,
    // and here as the start of a JSON array that a fourth component of 1 completes.
    same.mtlParams = std::string("{\"bsdf\": \"diffuse\", \"color\": [") + c.color + ", 1]}";
    Image hostImage, hostDepth, sameImage, sameDepth;
    std::string errors;
    ASSERT_TRUE(renderFurnace(dir, "host", host, hostImage, hostDepth, errors)) << errors;
    ASSERT_TRUE(renderFurnace(dir, "same", same, sameImage, sameDepth, errors)) << errors;
    const Mean h = objectMean(hostImage, hostDepth), t = objectMean(sameImage, sameDepth);
    // Makes sure the means rest on a real number of object pixels before they are compared.
    ASSERT_GT(h.pixels, 100);
    for (int k = 0; k < 3; k++) {
      // Under uniform white light a diffuse surface reflects exactly its albedo, so the mean must
      // equal the colour itself. The tolerance is one percent of the channel's value, for example
      // 0.0025 for an albedo of 0.25.
      EXPECT_NEAR(h.rgb[k], c.rgb[k], 0.01 * c.rgb[k]) << "channel " << k;
      // Tighter than the furnace check alone, which would let the two materials lie on opposite
      // sides of the albedo and differ by up to two percent.
      EXPECT_NEAR(h.rgb[k], t.rgb[k], 0.01 * c.rgb[k]) << "channel " << k;
    }
  }
}

// What a host object writes to the renderer for the host's log reaches the
// render's messages, named as the scene names the object.
TEST(HostRender, TheHostObjectsLogLinesReachTheRendersMessages) {
  TempFolder dir;
  // Only fills the "tex" slot that quadScene's light material needs; the object under test is the
  // extra plug-in below.
  const std::string tex = "{\"type\": \"TestBSDFMtl\", \"name\": \"tex\", \"params\": {}}";
  // No node uses this material, so its message has to arrive without the quad being shaded by it.
  // The red component of 2 is what goes above 1.
  const std::string hot = std::string("{\"type\": \"HostMtl\", \"name\": \"hot\", \"params\": {") + hostLibrary +
                          ", \"class\": \"TestMtl\", \"set\": [\"diffuse=2,1,1\"]}},\n";
  const RunResult r = runRender(plugins() + "-q " + dir.write("scene.json", quadScene(dir.file("hot.exr"), tex, hot)));
  // The message is a warning: the render still has to succeed, and the line has to appear although
  // -q is given.
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_NE(r.errors.find("hot ( TestMtl )  --  a diffuse colour above 1 reflects more light than it receives\n"),
            std::string::npos)
      << r.errors;
}

TEST(HostRender, BrokenHostObjectsStopTheRenderWithOneLine) {
  TempFolder dir;
  // The file exists but cannot be loaded, which sets this case apart from a library that is not
  // found. Its expected message is checked only up to the folder's path.
  dir.write("junk2011.so", "not a shared object");  // found beside the scene
  struct Case {
    const char* label;
    std::string params;
    // The text expected right after the scene file's path and a colon; it may be just the start of
    // the message.
    std::string says;
  } cases[] = {
      {"unknown library", "\"library\": \"nosuch2011.so\", \"class\": \"TestChecker\"",
       "plugin \"tex\", parameter \"library\": no host library \"nosuch2011.so\""},
      {"a file that is no host library", "\"library\": \"junk2011.so\", \"class\": \"TestChecker\"",
       "plugin \"tex\", parameter \"library\": " + dir.path.string()},
      {"unknown class", std::string(hostLibrary) + ", \"class\": \"TestNothing\"",
       "plugin \"tex\", parameter \"class\": no host class \"TestNothing\""},
      {"a material for a texture", std::string(hostLibrary) + ", \"class\": \"TestMtl\"",
       "plugin \"tex\", parameter \"class\": \"TestMtl\" is no texture map class"},
      {"unknown parameter", std::string(hostLibrary) + ", \"class\": \"TestChecker\", \"set\": [\"nosuch=1\"]",
       "plugin \"tex\", parameter \"set\": TestChecker has no parameter \"nosuch\""},
      {"bad value", std::string(hostLibrary) + ", \"class\": \"TestChecker\", \"set\": [\"repeat=many\"]",
       "plugin \"tex\", parameter \"set\": \"many\" is not a int value of \"repeat\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string scene = dir.write("broken.json", quadScene(dir.file("broken.exr"),
                                        "{\"type\": \"HostTexmap\", \"name\": \"tex\", \"params\": {" + c.params + "}}"));
    const RunResult r = runRender(plugins() + "-q " + scene);
    EXPECT_EQ(r.exitCode, 1) << r.errors;
    EXPECT_NE(r.errors.find(scene + ": " + c.says), std::string::npos) << r.errors;
    // Exactly one newline means that no second message follows the first error.
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
  }
}

// scenes/bump.json small, asking for the screen normal channel (131), with
// the given plug-ins added.
std::string bumpScene(const TempFolder& dir, const std::string& output, const std::string& more) {
  // If the file cannot be opened the text stays empty, and the replacements below then report the
  // failure.
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/bump.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  // Changes the first match only. A text that is not found fails the test, so an edit to bump.json
  // cannot silently leave the scene at full size or without the added plug-ins.
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
  };
  replace("\"width\": 480, \"height\": 240, \"samples\": 32, \"seed\": 1, \"output\": \"out/bump.png\"",
          "\"width\": 48, \"height\": 24, \"samples\": 4, \"seed\": 1, \"output\": \"" + output +
              "\", \"channels\": [131]");
  // The changed scene is written to the temporary folder, where a relative mesh name would no
  // longer lead to the mesh beside the original scene.
  replace("\"obj\": \"sphere.obj\"", "\"obj\": \"" + std::string(TESK_SOURCE_DIR) + "/scenes/sphere.obj\"");
  // Inserted in front of the existing plug-ins, so each added one must end with a comma, as those
  // from element() do.
  replace("\"plugins\": [", "\"plugins\": [" + more);
  return dir.write("bump.json", s);
}

// `sets` is a comma-separated list of quoted assignments without the brackets; an empty string
// gives an empty list and leaves the element at its defaults.
std::string element(const std::string& name, const std::string& sets) {
  return "{\"type\": \"HostRenderElement\", \"name\": \"" + name + "\", \"params\": {" + hostLibrary +
         ", \"class\": \"TestChannelElement\", \"set\": [" + sets + "]}},\n";
}

// Renders one scene on one thread and on eight, then checks each element's image against the other
// run's and against the plain channel image times the expected factor.
TEST(HostRender, RenderElementsShowTheChannelTheyNameScaledByTheirMultiplier) {
  TempFolder dir;
  const std::string scene = bumpScene(
      dir, dir.file("bump.exr"),
      element("plain", "") + element("twice", "\"elementName=twice\", \"multiplier=2\"") +
          element("minus", "\"elementName=minus\", \"multiplier=-1\"") +
          element("raw", "\"elementName=raw\", \"filterOn=false\"") +
          element("off", "\"elementName=off\", \"enabled=false\""));
  for (const char* threads : {"1", "8"}) {
    // The -o option gives each run its own output name, t1.exr or t8.exr. The channel and element
    // files take their names from it, as in t1.131.exr and t1.twice.exr, so the second run does
    // not overwrite the first.
    const RunResult r = runRender(plugins() + "-q -threads " + threads + " -o " + dir.file(std::string("t") + threads + ".exr") +
                                  " " + scene);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
  }
  const Image channel = readImage(dir.file("t1.131.exr"));
  double sum = 0;
  for (int y = 0; y < channel.height; y++)
    for (int x = 0; x < channel.width; x++) sum += std::fabs(channel.pixel(x, y)[0]) + std::fabs(channel.pixel(x, y)[2]);
  // In an all-zero channel every multiplier would give the same picture, and the comparisons below
  // would prove nothing.
  ASSERT_GT(sum, 1.0) << "the channel shows nothing to compare";
  // "plain" sets no elementName, so its file carries the class name instead. "raw" turns the
  // filter off and is still expected to equal the channel, with factor 1.
  struct Case {
    const char* file;
    float factor;
  } cases[] = {{"TestChannelElement", 1}, {"twice", 2}, {"minus", -1}, {"raw", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Image one = readImage(dir.file(std::string("t1.") + c.file + ".exr"));
    const Image eight = readImage(dir.file(std::string("t8.") + c.file + ".exr"));
    ASSERT_EQ(one.width, channel.width);
    ASSERT_EQ(one.height, channel.height);
    EXPECT_EQ(differingValues(one, eight), 0);
    // Counts components that differ from factor times channel: where the channel holds 0.3,
    // "twice" must hold 0.6 and "minus" -0.3, so negative values have to survive into the file.
    int off = 0;
    for (int y = 0; y < channel.height; y++)
      for (int x = 0; x < channel.width; x++)
        for (int k = 0; k < 3; k++)
          if (std::fabs(one.pixel(x, y)[k] - c.factor * channel.pixel(x, y)[k]) > 1e-6f) off++;
    EXPECT_EQ(off, 0);
  }
  // A disabled element must not even leave an empty image behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("t1.off.exr")));
}

TEST(HostRender, BrokenRenderElementsStopTheRenderWithOneLine) {
  TempFolder dir;
  struct Case {
    const char* label;
    std::string elements;
    // In the last case neither element sets elementName, so both fall back to the class name, and
    // the error names the second plug-in as the one in conflict with the first.
    std::string says;
  } cases[] = {
      {"unknown class",
       std::string("{\"type\": \"HostRenderElement\", \"name\": \"el\", \"params\": {") + hostLibrary +
           ", \"class\": \"TestNothing\"}},\n",
       "plugin \"el\", parameter \"class\": no host class \"TestNothing\""},
      {"a material for an element",
       std::string("{\"type\": \"HostRenderElement\", \"name\": \"el\", \"params\": {") + hostLibrary +
           ", \"class\": \"TestMtl\"}},\n",
       "plugin \"el\", parameter \"class\": \"TestMtl\" is no render element class"},
      {"a value the block refuses", element("el", "\"multiplier=lots\""),
       "plugin \"el\", parameter \"set\": \"lots\" is not a float value of \"multiplier\""},
      {"two elements of one name", element("a", "") + element("b", ""),
       "plugin \"b\": the render element's name \"TestChannelElement\" is that of plugin \"a\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The texture slot gets a valid material, so the element passed as `more` is the only thing in
    // the scene that can stop the render.
    const std::string scene = dir.write("broken.json", quadScene(dir.file("broken.exr"),
                                        "{\"type\": \"TestBSDFMtl\", \"name\": \"tex\", \"params\": {}}", c.elements));
    const RunResult r = runRender(plugins() + "-q " + scene);
    EXPECT_EQ(r.exitCode, 1) << r.errors;
    EXPECT_NE(r.errors.find(scene + ": " + c.says), std::string::npos) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
  }
}

}  // namespace

// Host objects on host nodes through tesk-render, as the renderer for the
// host drives them: the test host library's TestSphere renders as the
// core's own sphere of the same size (GeomParticleSystem) does, pixel for
// pixel, also blurred by its node's motion over the frame's ticks; its
// renderer-for-host calls arrive in order (frame after frame); an object
// whose instance answers null renders nothing while the others render;
// the render hook hears notifications 20 and 21 around the render with the
// render's parameters, its render-only node renders, and theHold is back as
// it was; a scene naming an unknown library, class, node or parent stops
// with one line.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

// A namespace of its own: the file shares a unity unit with HostRenderTest.cpp.
namespace hostobjectrender {

const int width = 64, height = 32;

std::string plugins() { return std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" "; }

std::string matrixAt(double x) {
  return "{\"matrix\": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], \"offset\": [" + std::to_string(x) + ", 0, 0]}";
}

// The core's sphere (a one-particle GeomParticleSystem) on a node at x,
// moving by dx over frame 0 when dx is not 0.
std::string coreSphere(const std::string& name, double x, double dx) {
  const std::string transform =
      dx == 0 ? matrixAt(x) : "{\"keys\": [[0, " + matrixAt(x) + "], [1, " + matrixAt(x + dx) + "]]}";
  return "{\"type\": \"GeomParticleSystem\", \"name\": \"" + name + "Geom\", \"params\": {\"render_type\": 7, "
         "\"positions\": [[0, 0, 0], [0, 0, 0]], \"radii\": [0, 0.9]}},\n"
         "{\"type\": \"Node\", \"name\": \"" + name + "\", \"params\": {\"geometry\": \"@" + name +
         "Geom\", \"transform\": " + transform + "}}";
}

// The host sphere on a host node at x, moving by dx over the frame's 160 ticks.
std::string hostSphere(const std::string& name, double x, double dx, const std::string& set = "") {
  const std::string transform =
      dx == 0 ? matrixAt(x) : "{\"keys\": [[0, " + matrixAt(x) + "], [160, " + matrixAt(x + dx) + "]]}";
  return "{\"name\": \"" + name + "\", \"object\": {\"library\": \"hosttest2011.so\", \"class\": \"TestSphere\", "
         "\"set\": [\"radius=0.9\"" + set + "]}, \"transform\": " + transform + "}";
}

std::string scene(const std::string& output, const std::vector<std::string>& plugins,
                  const std::vector<std::string>& hostNodes, bool blur = false) {
  std::string s = "{\"render\": {\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
                  ", \"samples\": " + (blur ? "4" : "1") + ", \"seed\": 3, \"output\": \"" + output +
                  "\", \"camera\": {\"position\": [0, 0, 6], \"target\": [0, 0, 0], \"up\": [0, 1, 0], \"fov\": 50}},\n"
                  "\"plugins\": [\n"
                  "{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": [0.1, 0.2, 0.3], "
                  "\"gi_color\": [0.8, 0.8, 0.8]}},\n"
                  "{\"type\": \"LightDirect\", \"name\": \"sun\", \"params\": {\"transform\": {\"matrix\": [[0.8, -0.36, "
                  "-0.48], [0, 0.8, -0.6], [0.6, 0.48, 0.64]], \"offset\": [0, 6, 8]}, \"intensity\": 1.5}}";
  if (blur)
    s += ",\n{\"type\": \"SettingsMotionBlur\", \"name\": \"blur\", \"params\": {\"on\": true, \"geom_samples\": 3, "
         "\"duration\": 1, \"interval_center\": 0.5}}";
  for (const std::string& p : plugins) s += ",\n" + p;
  s += "\n],\n\"host_nodes\": [\n";
  for (size_t i = 0; i < hostNodes.size(); i++) s += (i ? ",\n" : "") + hostNodes[i];
  return s + "\n]}\n";
}

// The pixels of columns [x0, x1) that differ by more than 1e-5.
int differing(const Image& a, const Image& b, int x0, int x1) {
  int n = 0;
  for (int y = 0; y < height; y++)
    for (int x = x0; x < x1; x++)
      for (int c = 0; c < 4; c++)
        if (std::fabs(a.pixel(x, y)[c] - b.pixel(x, y)[c]) > 1e-5f) {
          n++;
          break;
        }
  return n;
}

bool isBackground(const float* p) { return std::fabs(p[0] - 0.1f) < 1e-4f && std::fabs(p[2] - 0.3f) < 1e-4f; }

TEST(HostObjectRender, TheHostSphereIsTheCoreSpherePixelForPixel) {
  TempFolder dir;
  struct Case {
    const char* label;
    double dx;  // the motion over the frame
  };
  for (const Case& c : std::vector<Case>{{"still", 0}, {"blurred by its motion over the frame's ticks", 0.8}}) {
    SCOPED_TRACE(c.label);
    const bool blur = c.dx != 0;
    // Host left and core right, then swapped: each half shows both kinds at one place.
    const std::string a = dir.file("a.exr"), b = dir.file("b.exr");
    ASSERT_EQ(runRender(plugins() + "-q " + dir.write("a.json", scene(a, {coreSphere("core", 1.3, c.dx)},
                                                                    {hostSphere("host", -1.3, c.dx)}, blur)))
                  .exitCode,
              0);
    const RunResult r = runRender(plugins() + "-q " + dir.write("b.json", scene(b, {coreSphere("core", -1.3, c.dx)},
                                                                              {hostSphere("host", 1.3, c.dx)}, blur)));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const Image ia = readImage(a), ib = readImage(b);
    ASSERT_EQ(ia.width, width);
    EXPECT_EQ(differing(ia, ib, 0, width / 2), 0);
    EXPECT_EQ(differing(ia, ib, width / 2, width), 0);
    // Both spheres are there, the blurred ones wider than still ones.
    int covered = 0;
    for (int x = 0; x < width; x++) covered += isBackground(ia.pixel(x, height / 2)) ? 0 : 1;
    // Two spheres of 0.9 seen from 6 at 50 degrees over 64 pixels: 21 pixels
    // each; the blur's 0.8 adds up to 9 (its far ends seen by few samples).
    EXPECT_GT(covered, blur ? 44 : 36);
    EXPECT_LT(covered, blur ? 66 : 48);
  }
}

TEST(HostObjectRender, CallsArriveInOrderAndANullInstanceRendersNothing) {
  TempFolder dir;
  const std::string out = dir.file("calls.exr");
  const std::string text = scene(out, {}, {hostSphere("left", -1.3, 0, ", \"trace=true\""),
                                           hostSphere("right", 1.3, 0, ", \"trace=true\", \"null_instance=true\"")});
  const RunResult r = runRender(plugins() + "-frames 0-1 " + dir.write("calls.json", text));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  std::vector<std::string> left, right;
  std::istringstream lines(r.errors);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("TestSphere left: ", 0) == 0) left.push_back(line.substr(17));
    if (line.rfind("TestSphere right: ", 0) == 0) right.push_back(line.substr(18));
  }
  std::vector<std::string> frame = {"frameBegin", "instance frameBegin", "instance compileGeometry",
                                    "instance frameEnd", "frameEnd"};
  std::vector<std::string> want = {"init", "newRenderInstance", "renderBegin", "instance renderBegin"};
  for (int f = 0; f < 2; f++) want.insert(want.end(), frame.begin(), frame.end());
  want.insert(want.end(), {"instance renderEnd", "renderEnd", "deleteRenderInstance"});
  EXPECT_EQ(left, want) << r.errors;
  // The object without an instance gets its object calls and renders nothing.
  EXPECT_EQ(right, (std::vector<std::string>{"init", "newRenderInstance", "renderBegin", "frameBegin", "frameEnd",
                                            "frameBegin", "frameEnd", "renderEnd"}));
  const Image image = readImage(dir.file("calls0001.exr"));
  ASSERT_EQ(image.width, width);
  EXPECT_FALSE(isBackground(image.pixel(width / 2 - 17, height / 2)));
  EXPECT_TRUE(isBackground(image.pixel(width / 2 + 17, height / 2)));
}

TEST(HostObjectRender, TheRenderHookHearsTheRenderAndItsNodeRenders) {
  TempFolder dir;
  const std::string out = dir.file("hook.exr");
  const std::string hook = "{\"name\": \"hook\", \"object\": {\"library\": \"hosttest2011.so\", \"class\": "
                           "\"TestRenderHook\", \"set\": [\"offset=1.3,0,0\", \"radius=0.9\"]}}";
  const RunResult r = runRender(plugins() + dir.write("hook.json", scene(out, {}, {hook})));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const size_t pre = r.errors.find("TestRenderHook: pre-render 64x32 frame 0 motion blur 0 renderer Tesk");
  const size_t post = r.errors.find("TestRenderHook: post-render hold suspended 0");
  ASSERT_NE(pre, std::string::npos) << r.errors;
  ASSERT_NE(post, std::string::npos) << r.errors;
  EXPECT_LT(pre, post);
  // Once each: the scene file's reading makes the hook too, but no render runs then.
  EXPECT_EQ(r.errors.find("pre-render", post), std::string::npos);
  EXPECT_EQ(r.errors.find("post-render", post + 20), std::string::npos);
  const Image image = readImage(out);
  ASSERT_EQ(image.width, width);
  EXPECT_FALSE(isBackground(image.pixel(width / 2 + 17, height / 2)));
  EXPECT_TRUE(isBackground(image.pixel(width / 2 - 17, height / 2)));
}

TEST(HostObjectRender, BadHostNodesStopWithOneLine) {
  TempFolder dir;
  struct Case {
    const char* label;
    std::string node;
    const char* says;
  };
  for (const Case& c : std::vector<Case>{
           {"unknown library", "{\"name\": \"n\", \"object\": {\"library\": \"nosuch2011.so\", \"class\": \"TestSphere\"}}",
            "host node \"n\": object \"TestSphere\": no host library \"nosuch2011.so\""},
           {"unknown class", "{\"name\": \"n\", \"object\": {\"library\": \"hosttest2011.so\", \"class\": \"NoSuch\"}}",
            "host node \"n\": object \"NoSuch\": no host class \"NoSuch\" is loaded"},
           {"a material for an object", "{\"name\": \"n\", \"object\": {\"library\": \"hosttest2011.so\", \"class\": \"TestMtl\"}}",
            "host node \"n\": object \"TestMtl\" is no geometric object class"},
           {"a texture map as modifier", "{\"name\": \"n\", \"object\": {\"library\": \"hosttest2011.so\", \"class\": "
            "\"TestSphere\"}, \"modifiers\": [{\"library\": \"hosttest2011.so\", \"class\": \"TestChecker\"}]}",
            "host node \"n\": modifier \"TestChecker\" is no modifier class"},
           {"unknown parent", "{\"name\": \"n\", \"parent\": \"nobody\"}", "host node \"n\": its parent \"nobody\""},
           {"a parent loop", "{\"name\": \"n\", \"parent\": \"m\"}, {\"name\": \"m\", \"parent\": \"n\"}",
            "host node \"n\": its parents form a loop"},
       }) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.write("bad.json", scene(dir.file("bad.exr"), {}, {c.node}));
    const RunResult r = runRender(plugins() + "-q " + path);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errors.find(path + ": " + c.says), std::string::npos) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
  }
}

}  // namespace hostobjectrender

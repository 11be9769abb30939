// The hair loader on the road of tesk-render: the build's HairTrObj2011.so
// (a start-up library of the host plug-in folder, loaded for a host scene
// that never names it) with the stand-in HairTrPrims2011 beside it, under a
// scene of the fake hair system (hairsystemfake2011.so: its effect in
// "host_effects", hair nodes with its modifier). Each created instance
// draws one flat strand at a place of its index in the record's colours;
// the modifiers here give each strand one colour (A = B), so a fully
// covered pixel shows that colour exactly. Also in process: two renders of
// the demo scene leave no helper node and no bound stand-in, and the scene
// is as the file made it once the loader's post-render notification ran
// (under LSan the process leaks nothing).
#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Notify.h"
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneHostLibraries.h"
#include "platform/renderer/SceneNode.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace TUtils {
namespace {

const int width = 64, height = 48;
const float background[3] = {0.2f, 0.2f, 0.2f};

std::string plugins() { return std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" "; }

struct Colour {
  float r, g, b;
  std::string text() const {
    std::ostringstream s;
    s << r << "," << g << "," << b;
    return s.str();
  }
};

// A hair node with one hair modifier per colour, in stack order (colour A;
// colour B the same, or the tip's when given).
struct HairNode {
  std::string name;
  std::vector<Colour> modifiers;
  std::vector<Colour> tips = {};
};

std::string scene(const std::string& output, int effectHelpers, const std::vector<HairNode>& nodes) {
  std::ostringstream s;
  s << "{\"render\": {\"width\": " << width << ", \"height\": " << height
    << ", \"samples\": 1, \"jitter\": false, \"output\": \"" << output
    << "\", \"camera\": {\"position\": [0, 0, 4], \"target\": [0, 0, 0], \"up\": [0, 1, 0], \"fov\": 45}},\n"
    << "\"plugins\": [{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": ["
    << background[0] << ", " << background[1] << ", " << background[2] << "]}}],\n"
    << "\"host_effects\": [{\"library\": \"hairsystemfake2011.so\", \"class\": \"FakeHairEffect\", \"set\": [\"helpers="
    << effectHelpers << "\"]}],\n\"host_nodes\": [";
  for (size_t i = 0; i < nodes.size(); i++) {
    s << (i ? ",\n" : "\n") << "{\"name\": \"" << nodes[i].name
      << "\", \"object\": {\"library\": \"hairsystemfake2011.so\", \"class\": \"FakeHairObject\"}, \"modifiers\": [";
    for (size_t m = 0; m < nodes[i].modifiers.size(); m++)
      s << (m ? ", " : "") << "{\"library\": \"hairsystemfake2011.so\", \"class\": \"FakeHairModifier\", \"set\": [\"color_a="
        << nodes[i].modifiers[m].text() << "\", \"color_b="
        << (m < nodes[i].tips.size() ? nodes[i].tips[m] : nodes[i].modifiers[m]).text() << "\"]}";
    s << "]}";
  }
  s << "]}\n";
  return s.str();
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// The index the stand-in was asked to create for each colour A ("r g b"),
// from its "prims: static <index> ... colours r g b / ..." lines.
std::map<std::string, int> createdIndices(const std::string& errors, int& lines) {
  std::map<std::string, int> indices;
  lines = 0;
  std::istringstream in(errors);
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("prims: static ", 0) != 0) continue;
    lines++;
    const int index = std::stoi(l.substr(14));
    const size_t from = l.find("colours ") + 8, to = l.find(" / ");
    indices[l.substr(from, to - from)] = index;
  }
  return indices;
}

std::string key(const Colour& c) {
  std::ostringstream s;
  s << c.r << " " << c.g << " " << c.b;
  return s.str();
}

bool near(const float* p, const float* c) {
  return std::fabs(p[0] - c[0]) < 1e-4f && std::fabs(p[1] - c[1]) < 1e-4f && std::fabs(p[2] - c[2]) < 1e-4f;
}

// Of each colour: how many pixels show it exactly, and their mean column.
struct Coverage {
  int pixels = 0;
  double column = 0;
};

Coverage coverage(const Image& image, const Colour& c) {
  const float want[3] = {c.r, c.g, c.b};
  Coverage k;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++)
      if (near(image.pixel(x, y), want)) {
        k.pixels++;
        k.column += x;
      }
  if (k.pixels) k.column /= k.pixels;
  return k;
}

int notBackground(const Image& image) {
  int n = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) n += !near(image.pixel(x, y), background);
  return n;
}

const Colour red{1, 0, 0}, green{0, 1, 0}, blue{0, 0, 1}, yellow{1, 1, 0};

// Nodes with 1, 1 and 2 hair modifiers: four helpers, indices 0 to 3, a
// node's modifiers next to each other in stack order; the picture shows
// one strand per instance in its modifier's colour, placed by its index,
// and nothing else (a strand of two colours goes from A at the root to B at
// the tip); after the render the helpers are deleted. With the
// effect's parameter 9 other than 3 nothing is made, bound or drawn.
TEST(HairTrRender, OneStrandPerHairInstanceInItsModifiersColour) {
  TempFolder dir;
  const std::vector<HairNode> nodes = {{"a", {red}}, {"b", {green}}, {"c", {blue, yellow}}};
  const std::string out = dir.file("hair.exr");
  const RunResult r = runRender(plugins() + dir.write("hair.json", scene(out, 3, nodes)));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  int lines = 0;
  const std::map<std::string, int> index = createdIndices(r.errors, lines);
  ASSERT_EQ(lines, 4) << r.errors;
  ASSERT_EQ(index.size(), 4u) << r.errors;
  std::vector<int> all;
  for (const auto& [colour, i] : index) all.push_back(i);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(index.at(key(yellow)), index.at(key(blue)) + 1) << "node c's modifiers in stack order";
  EXPECT_EQ(count(r.errors, "Helper Nodes deleted: 4\n"), 1) << r.errors;
  EXPECT_EQ(count(r.errors, "prims: setDRA "), 1) << r.errors;

  const Image image = readImage(out);
  ASSERT_EQ(image.width, width);
  std::vector<std::pair<int, double>> columns;  // index, mean column
  int strandPixels = 0;
  for (const Colour& c : {red, green, blue, yellow}) {
    SCOPED_TRACE(key(c));
    const Coverage k = coverage(image, c);
    EXPECT_GT(k.pixels, 15);
    strandPixels += k.pixels;
    columns.push_back({index.at(key(c)), k.column});
  }
  // Left to right in index order, and nothing but the strands and their edges.
  std::sort(columns.begin(), columns.end());
  for (size_t i = 1; i < columns.size(); i++) EXPECT_LT(columns[i - 1].second + 5, columns[i].second);
  EXPECT_LT(notBackground(image), 2 * strandPixels + 40);

  // Colour A at the root (the strand's lowest pixels), B at the tip.
  const std::string gradientOut = dir.file("gradient.exr");
  const RunResult gradient =
      runRender(plugins() + dir.write("gradient.json", scene(gradientOut, 3, {{"a", {red}, {blue}}})));
  ASSERT_EQ(gradient.exitCode, 0) << gradient.errors;
  const Image g = readImage(gradientOut);
  int top = height, bottom = -1;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      if (!near(g.pixel(x, y), background)) top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_LT(top, bottom - 10);
  const auto strandColour = [&](int y) {
    float best[3] = {0, 0, 0};
    for (int x = 0; x < width; x++)
      if (const float* p = g.pixel(x, y); p[0] + p[2] > best[0] + best[2]) std::copy(p, p + 3, best);
    return std::pair<float, float>{best[0], best[2]};
  };
  const auto [rootRed, rootBlue] = strandColour(bottom - 1);
  const auto [tipRed, tipBlue] = strandColour(top + 1);
  EXPECT_GT(rootRed, 0.8f);
  EXPECT_LT(rootBlue, 0.2f);
  EXPECT_LT(tipRed, 0.2f);
  EXPECT_GT(tipBlue, 0.8f);

  const std::string noneOut = dir.file("none.exr");
  const RunResult none = runRender(plugins() + dir.write("none.json", scene(noneOut, 2, nodes)));
  ASSERT_EQ(none.exitCode, 0) << none.errors;
  EXPECT_EQ(count(none.errors, "prims: "), 0) << none.errors;
  EXPECT_EQ(count(none.errors, "HairTrPrims2011.dll"), 0) << none.errors;
  EXPECT_EQ(count(none.errors, "HairTrObject"), 0) << none.errors;
  EXPECT_EQ(notBackground(readImage(noneOut)), 0);
}

// A scene's effect that is no render effect, or no class at all, stops the
// render with one line naming the scene and the effect.
TEST(HairTrRender, BadHostEffectsStopWithOneLine) {
  TempFolder dir;
  struct Case {
    const char* label;
    const char* from;  // the text of the good scene replaced
    const char* to;
    const char* says;
  };
  const Case cases[] = {
      {"a modifier as effect", "\"class\": \"FakeHairEffect\"", "\"class\": \"FakeHairModifier\"",
       "host effect \"FakeHairModifier\": effect \"FakeHairModifier\" is no render effect class"},
      {"an unknown class", "\"class\": \"FakeHairEffect\"", "\"class\": \"NoSuch\"",
       "host effect \"NoSuch\": effect \"NoSuch\": no host class \"NoSuch\" is loaded"},
      {"not a list", "\"host_effects\": [", "\"host_effects\": {\"x\": [", "\"host_effects\" is not a list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text = scene(dir.file("bad.exr"), 3, {{"a", {red}}});
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen(c.from), c.to);
    if (std::string(c.label) == "not a list") text.replace(text.find("]}],"), 4, "]}]},");
    const std::string path = dir.write("bad.json", text);
    const RunResult r = runRender(plugins() + "-q " + path);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errors.find(path + ": " + c.says), std::string::npos) << r.errors;
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
  }
}

std::string debugText;
void collect(const char* text) { debugText += text; }

// What the scene holds once the loader's post-render notification ran
// (this one is registered after the loader's, so it comes after it).
struct SceneAfter {
  int nodes = -1, helpers = -1;
};
SceneAfter after;
void afterPostRender(void*, NotifyInfo*) {
  Interface* ip = GetCOREInterface();
  INode* root = ip ? ip->GetRootNode() : nullptr;
  if (!root) return;
  after.nodes = root->NumberOfChildren();
  after.helpers = 0;
  for (int i = 0; i < root->NumberOfChildren(); i++) {
    Object* o = root->GetChildNode(i)->GetObjectRef();
    CStr name;
    if (o) o->GetClassName(name);
    after.helpers += name == "HairTrObject";
  }
}

bool stubLoaded() {
  void* h = dlopen((std::string(TESK_HOST_PLUGIN_DIR) + "/HairTrPrims2011.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// The demo scene rendered twice in this process (the loader stays loaded
// for the rest of it: CTest runs each test in a process of its own): each
// render makes and deletes its four helpers, binds and unbinds the
// stand-in, and leaves the scene's two nodes as they were.
TEST(HairTrRender, TheDemoSceneTwiceInOneProcessLeavesNothing) {
  ASSERT_EQ(loadStartupHostLibraries(), "");
  RegisterNotification(afterPostRender, nullptr, NOTIFY_POST_RENDER);
  hostSetDebugOutputSink(collect);
  debugText.clear();
  TempFolder dir;
  const std::string path =
      dir.write("hosthair.json", editedText(std::string(TESK_SCENES_DIR) + "/hosthair.json",
                                            {{"\"width\": 160, \"height\": 120, \"samples\": 4",
                                              "\"width\": 32, \"height\": 24, \"samples\": 1"},
                                             {"out/hosthair.png", dir.file("hosthair.exr")}}));
  DefaultPluginManager* manager = openScenePlugins(TESK_PLUGIN_DIR);
  for (int render = 0; render < 2; render++) {
    SCOPED_TRACE(render);
    after = {};
    Scene scene;
    RenderOptions options;
    options.quiet = true;
    RenderResult result;
    std::string error;
    ASSERT_TRUE(loadScene(path, *manager, scene, error) && renderScene(scene, options, result, error)) << error;
    EXPECT_EQ(after.nodes, 2);
    EXPECT_EQ(after.helpers, 0);
    EXPECT_FALSE(stubLoaded());
    EXPECT_EQ(count(debugText, "Helper Nodes deleted: 4\n"), render + 1) << debugText;
    EXPECT_EQ(count(debugText, "HairTrPrims.dll - OK\n"), render + 1) << debugText;
  }
  closeScenePlugins(manager);
  hostSetDebugOutputSink(nullptr);
  UnRegisterNotification(afterPostRender, nullptr, NOTIFY_POST_RENDER);
}

}  // namespace
}  // namespace TUtils

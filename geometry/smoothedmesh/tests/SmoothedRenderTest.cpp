// GeomStaticSmoothedMesh through tesk-render: smoothed nodes of the cube
// inside the cube itself (a limit surface lies inside its cage) leave the
// picture as it is, and each bad input among them gives its one warning
// naming the plug-in while the picture of the rest stays the same.
#include "platform/render/tests/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace TUtils;

namespace {

const std::string cube =
    R"({"type": "GeomStaticMesh", "name": "cubeMesh", "params": {"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0],
       [0, 0, 1], [1, 0, 1], [0, 1, 1], [1, 1, 1]], "faces": [0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
       2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5], "edge_visibility": [869219571, 51]}})";
// The cube again, with a face that repeats a vertex and a reordered copy of face 0.
const std::string badCube =
    R"({"type": "GeomStaticMesh", "name": "badMesh", "params": {"vertices": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0],
       [0, 0, 1], [1, 0, 1], [0, 1, 1], [1, 1, 1]], "faces": [0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
       2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5, 0, 0, 1, 3, 2, 0]}})";

std::string scene(const std::string& output, const std::string& extra) {
  return R"({"render": {"width": 24, "height": 18, "samples": 2, "seed": 1, "output": ")" + output +
         R"(", "camera": {"position": [3, 2.5, 4], "target": [0, 0.4, 0], "up": [0, 1, 0], "fov": 40}},
  "plugins": [
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1]}},
    )" + cube + R"(, )" + badCube + R"(,
    {"type": "Node", "name": "cube", "params": {"geometry": "@cubeMesh"}},
    {"type": "GeomStaticMesh", "name": "ground", "params": {"vertices": [[-4, 0, -4], [4, 0, -4], [4, 0, 4], [-4, 0, 4]],
     "faces": [0, 2, 1, 0, 3, 2]}},
    {"type": "Node", "name": "groundNode", "params": {"geometry": "@ground"}})" +
         extra + "]}";
}

std::string smoothed(const std::string& name, const std::string& params) {
  return R"(, {"type": "GeomStaticSmoothedMesh", "name": ")" + name + R"(", "params": {)" + params +
         R"(}}, {"type": "Node", "name": ")" + name + R"(Node", "params": {"geometry": "@)" + name + R"("}})";
}

int lines(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

TEST(SmoothedMeshRender, NodesSetUpAndBadInputIsReportedByName) {
  TempFolder dir;
  dir.write("plain.json", scene(dir.file("plain.exr"), ""));
  const RunResult plain = runRender(dir.file("plain.json"));
  ASSERT_EQ(plain.exitCode, 0) << plain.errors;
  const Image reference = readImage(dir.file("plain.exr"));

  struct Case {
    const char* label;
    std::string nodes;
    std::vector<std::string> warnings;  // each exactly once
  } cases[] = {
      {"a smoothed cube", smoothed("smooth", R"("mesh": "@cubeMesh")"), {}},
      {"max_subdivs above 2048", smoothed("many", R"("mesh": "@cubeMesh", "use_globals": false, "max_subdivs": 1000000)"),
       {"The max subdivs 1000000 of many is above 2048; using 2048."}},
      {"edge_length 0", smoothed("short", R"("mesh": "@cubeMesh", "use_globals": false, "edge_length": 0)"),
       {"The edge length of short is below 0.001; using 0.001."}},
      {"repeated-index and duplicate faces", smoothed("broken", R"("mesh": "@badMesh")"),
       {"Some faces of broken were removed because they had zero area.",
        "Some faces of broken were removed because they were duplicates of other faces."}},
      {"a mesh that is no mesh plug-in", smoothed("lost", R"("mesh": "@sky")"),
       {"lost has no triangle mesh to smooth; it adds nothing to the scene."}},
      {"no mesh", smoothed("empty", ""), {"empty has no triangle mesh to smooth; it adds nothing to the scene."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    dir.write("s.json", scene(dir.file("s.exr"), c.nodes));
    const RunResult r = runRender(dir.file("s.json"));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    for (const std::string& w : c.warnings) EXPECT_EQ(lines(r.errors, w), 1) << r.errors;
    EXPECT_EQ(lines(r.errors, "warning"), int(c.warnings.size())) << r.errors;
    const Image image = readImage(dir.file("s.exr"));
    ASSERT_EQ(image.width, reference.width);
    EXPECT_EQ(image.rgba, reference.rgba);
  }
}

}  // namespace

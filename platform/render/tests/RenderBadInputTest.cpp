// tesk-render on scenes a user breaks by an ordinary mistake: values the
// parameter's type cannot hold, nesting past the reader's limit, misspelt
// keys, meshes that are no file or never end, a material that is none. Each
// ends, within the run's time limit, with one clear line naming the file and
// the object, a non-zero exit, no sanitizer report and no image; the
// neighbours just inside each limit still render.
#include "platform/render/tests/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace TUtils;

namespace {

// Wraps `inner` in `depth` lists: nested(2, "") is "[[]]". The result is text, so depth costs no
// recursion here.
std::string nested(int depth, const std::string& inner) {
  return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

// Builds each scene as text from a good one with one part replaced, runs tesk-render on it and
// checks exit code, message and image. The text is put together by hand because a JSON writer
// could not carry values such as 1e400 to the program.
TEST(RenderBadInputTest, BrokenScenesEndWithOneLineNamingTheObject) {
  TempFolder dir;
  const std::string out = dir.file("out.png");
  // Three vertices and no face; alone it makes the OBJ without faces, and with the line "f 1 2 3"
  // the valid triangle.
  const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  dir.write("nofaces.obj", tri);
  dir.write("tri.obj", tri + "f 1 2 3\n");
  // Nothing ever writes to the two FIFOs, so a reader that simply opened one would block until the
  // time limit. ASSERT stops the test here, since the FIFO cases mean nothing without them.
  ASSERT_EQ(mkfifo(dir.file("pipe.obj").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.file("pipe.json").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path / "folder");
  // Named like an OBJ file but leading to a folder, so neither the extension nor the link itself
  // may decide whether the mesh is readable.
  std::filesystem::create_directory_symlink(dir.path / "folder", dir.path / "link.obj");

  // A scene of a white sky, a triangle and its node; `render`, `mesh` and
  // `node` replace their parts of it.
  struct Parts {
    // OUT stands for the image's path, which `scene` fills in. The tiny size and single sample
    // keep the cases that do render quick.
    std::string render = R"({"width": 4, "height": 4, "samples": 1, "output": "OUT"})";
    // The name is used elsewhere: the case of a material that is none points the node at "@sky".
    std::string sky = R"({"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1]}})";
    // The node refers to "@m", so a mesh that replaces this one has to keep the name. The relative
    // file name is looked up beside scene.json, in the temporary folder.
    std::string mesh = R"({"type": "GeomStaticMesh", "name": "m", "obj": "tri.obj"})";
    std::string node = R"({"type": "Node", "name": "n", "params": {"geometry": "@m"}})";
    // Follows the closing bracket of "plugins" directly, so a value has to begin with its own
    // comma, as in `, "plugin": []`.
    std::string top;  // more top-level keys
  };
  // Takes the parts by value, so filling in the path leaves the caller's copy alone. Only the
  // first OUT is replaced, and a render part without one, such as the bare 5, goes through
  // unchanged.
  auto scene = [&](Parts p) {
    const size_t at = p.render.find("OUT");
    if (at != std::string::npos) p.render.replace(at, 3, out);
    return "{\"render\": " + p.render + ", \"plugins\": [" + p.sky + ", " + p.mesh + ", " + p.node + "]" + p.top + "}";
  };
  auto withRender = [&](const std::string& r) { Parts p; p.render = r; return scene(p); };
  auto withSky = [&](const std::string& s) { Parts p; p.sky = s; return scene(p); };
  auto withMesh = [&](const std::string& m) { Parts p; p.mesh = m; return scene(p); };
  auto withNode = [&](const std::string& n) { Parts p; p.node = n; return scene(p); };
  // `params` is the inside of the object without its braces, for example `"bg_color": [1, 1e39,
  // 1]`. The same holds for the next two helpers.
  auto skyParams = [&](const std::string& params) {
    return withSky(R"({"type": "SettingsEnvironment", "name": "sky", "params": {)" + params + "}}");
  };
  auto meshParams = [&](const std::string& params) {
    return withMesh(R"({"type": "GeomStaticMesh", "name": "m", "obj": "tri.obj", "params": {)" + params + "}}");
  };
  // The geometry stays in front, so the node remains complete and the tested parameter is its only
  // oddity. The comma after it means `params` must not be empty.
  auto nodeParams = [&](const std::string& params) {
    return withNode(R"({"type": "Node", "name": "n", "params": {"geometry": "@m", )" + params + "}}");
  };
  // A plain name means a file in the temporary folder; an absolute path such as /dev/zero is used
  // as it stands.
  auto obj = [&](const std::string& file) {
    return withMesh(R"({"type": "GeomStaticMesh", "name": "m", "obj": ")" + file + "\"}");
  };
  // Goes through withRender, so OUT is still replaced; `c` is the camera's whole value, which lets
  // a case pass 3 instead of an object.
  auto camera = [&](const std::string& c) {
    return withRender(R"({"width": 4, "height": 4, "samples": 1, "output": "OUT", "camera": )" + c + "}");
  };
  // Nesting counts every list and object from the document's own braces:
  // the scene, "plugins", the entry and "params" hold the value at depth 4.
  const int limit = 256;
  // The inside of a list of one million numbers, 0 and then 999,999 ones. The message may quote
  // only the first eight of them, which the length check at the end of the loop also enforces.
  std::string million = "0";
  for (int i = 1; i < 1000000; i++) million += ",1";

  // Limits are tested from both sides where the neighbour is valid: object_id 2147483647 renders
  // and 2147483648 fails. 1e39 fits a double but not a float, whose largest value is about 3.4e38,
  // while 1e400 fits neither. The face index 4294967297 is 2^32 + 1, which cut to 32 bits would
  // become the valid index 1 and hide the mistake. For nesting, 4 levels plus 252 lists make 256,
  // so the reader accepts them and the parameter's type is what fails; 253 lists make 257 and hit
  // the limit.
  struct Case {
    const char* what;
    std::string scene;    // written as scene.json; empty: `file` is the scene
    std::string message;  // empty: the scene renders
    // Used by the cases whose scene path is itself a FIFO or a folder, where there is no text to
    // write.
    std::string file = "";
  } cases[] = {
      {"the good scene", scene({}), ""},
      {"a number beyond the double range", camera(R"({"fov": 1e400})"),
       "\"render\", \"camera\", \"fov\": the number 1e400 is beyond the double range (line 1)"},
      {"a negative number beyond the double range", skyParams(R"("bg_color": [1, -1e400, 1])"),
       "plugin \"sky\", parameter \"bg_color\": the number -1e400 is beyond the double range"},
      {"beyond the double range, before the entry's name", withSky(R"({"type": "SettingsEnvironment", "params": {"bg_color": [1e999, 0, 0]}, "name": "sky"})"),
       "plugin \"plugins[0]\", parameter \"bg_color\": the number 1e999 is beyond the double range"},
      {"a float beyond the float range", meshParams(R"("weld_threshold": 1e39)"),
       "plugin \"m\", parameter \"weld_threshold\": 1e+39 is beyond the float range"},
      {"a colour beyond the float range", skyParams(R"("bg_color": [1, 1e39, 1])"),
       "plugin \"sky\", parameter \"bg_color\": 1e+39 is beyond the float range"},
      {"a transform beyond the float range",
       nodeParams(R"("transform": {"matrix": [[1,0,0],[0,1,0],[0,0,1]], "offset": [0, 0, -4e38]})"),
       "plugin \"n\", parameter \"transform\": -4e+38 is beyond the float range"},
      {"the camera beyond the float range", camera(R"({"position": [0, 0, 1e39]})"),
       "\"render\", \"camera\", \"position\": 1e+39 is beyond the float range"},
      {"the fov beyond the float range", camera(R"({"fov": -1e39})"),
       "\"render\", \"camera\", \"fov\": -1e+39 is beyond the float range"},
      {"the largest int", nodeParams(R"("object_id": 2147483647)"), ""},
      {"the smallest int", nodeParams(R"("object_id": -2147483648)"), ""},
      {"one past the largest int", nodeParams(R"("object_id": 2147483648)"),
       "plugin \"n\", parameter \"object_id\": 2147483648 is beyond the integer range"},
      {"one below the smallest int", nodeParams(R"("object_id": -2147483649)"),
       "plugin \"n\", parameter \"object_id\": -2147483649 is beyond the integer range"},
      {"an int that would wrap", withMesh(R"({"type": "GeomStaticMesh", "name": "m",
                    "params": {"vertices": [[0,0,0],[1,0,0],[0,1,0]], "faces": [0, 1, 4294967297]}})"),
       "plugin \"m\", parameter \"faces\": 4294967297 is beyond the integer range"},
      {"an int written as a large float", nodeParams(R"("object_id": 3e9)"),
       "plugin \"n\", parameter \"object_id\": 3000000000.0 is beyond the integer range"},
      {"a fractional int", nodeParams(R"("object_id": 2.5)"), "plugin \"n\", parameter \"object_id\": expected an integer, got 2.5"},
      {"a fractional seed", withRender(R"({"width": 4, "height": 4, "seed": 1.5, "output": "OUT"})"),
       "\"render\", \"seed\": expected an integer, got 1.5"},
      {"a seed beyond the int range", withRender(R"({"width": 4, "height": 4, "seed": 2147483648, "output": "OUT"})"),
       "\"render\", \"seed\": 2147483648 is beyond the integer range"},
      {"the largest seed", withRender(R"({"width": 4, "height": 4, "samples": 1, "seed": 2147483647, "output": "OUT"})"), ""},
      {"a width beyond the int range", withRender(R"({"width": 1e10, "height": 4, "output": "OUT"})"),
       "\"render\", \"width\": 10000000000.0 is beyond the integer range"},
      {"nesting at the limit", nodeParams("\"user_attributes\": " + nested(limit - 4, "")),
       "plugin \"n\", parameter \"user_attributes\": expected a string, got [[[[[["},
      {"nesting one past the limit", nodeParams("\"user_attributes\": " + nested(limit - 3, "")),
       "plugin \"n\", parameter \"user_attributes\": nesting deeper than 256 lists and objects (line 1)"},
      {"nesting far past the limit", nodeParams("\"user_attributes\": " + nested(1000000, "")),
       "plugin \"n\", parameter \"user_attributes\": nesting deeper than 256 lists and objects (line 1)"},
      {"nested objects far past the limit", [] { std::string s = "{\"render\": "; for (int i = 0; i < 100000; i++) s += "{\"a\": "; return s; }(),
       "scene.json: \"render\", \"a\", \"a\", \"a\", ...: nesting deeper than 256 lists and objects (line 1)"},
      {"a long value quoted in a message", nodeParams("\"user_attributes\": [" + million + "]"),
       "plugin \"n\", parameter \"user_attributes\": expected a string, got [0,1,1,1,1,1,1,1,...]"},
      {"a misspelt key of a plug-in entry", withSky(R"({"type": "SettingsEnvironment", "name": "sky", "parms": {}})"),
       "plugin \"sky\": unknown key \"parms\" (did you mean \"params\"?)"},
      {"a misspelt key of render", withRender(R"({"widht": 4, "output": "OUT"})"),
       "\"render\": unknown key \"widht\" (did you mean \"width\"?)"},
      {"another misspelt key of render", withRender(R"({"sampels": 4, "output": "OUT"})"),
       "\"render\": unknown key \"sampels\" (did you mean \"samples\"?)"},
      {"a misspelt key of the camera", camera(R"({"postion": [0, 0, 5]})"),
       "\"render\", \"camera\": unknown key \"postion\" (did you mean \"position\"?)"},
      {"a misspelt key at the top level", [&] { Parts p; p.top = R"(, "plugin": [])"; return scene(p); }(),
       "scene.json: unknown key \"plugin\" (did you mean \"plugins\"?)"},
      {"render that is no object", withRender("5"), "\"render\": expected an object"},
      {"a camera that is no object", camera("3"), "\"render\", \"camera\": expected an object"},
      {"a name that is no string", withSky(R"({"type": "SettingsEnvironment", "name": 5})"),
       "plugin \"SettingsEnvironment0\": \"name\" must be a string, not 5"},
      {"an OBJ beside the parameters it sets", meshParams(R"("faces": [0, 1, 2])"),
       "plugin \"m\", parameter \"faces\": given both in \"params\" and by the \"obj\" file"},
      {"a material that is none", nodeParams(R"("material": "@sky")"),
       "plugin \"n\", parameter \"material\": the plug-in \"sky\" is no material"},
      {"an OBJ without faces", obj("nofaces.obj"), "plugin \"m\": " + dir.file("nofaces.obj") + ": the OBJ file has no faces"},
      {"an OBJ that is a folder", obj("folder"), "plugin \"m\": Cannot read OBJ file \"" + dir.file("folder") + "\": it is not a regular file"},
      {"an OBJ through a link to a folder", obj("link.obj"), "link.obj\": it is not a regular file"},
      {"an OBJ that is a FIFO", obj("pipe.obj"), "pipe.obj\": it is not a regular file"},
      {"an OBJ that never ends", obj("/dev/zero"), "plugin \"m\": Cannot read OBJ file \"/dev/zero\": it is not a regular file"},
      {"a scene that is a FIFO", "", "pipe.json: cannot read the scene file: it is not a regular file", dir.file("pipe.json")},
      {"a scene that is a folder", "", "folder: cannot read the scene file: it is not a regular file", dir.file("folder")},
  };
  for (const Case& c : cases) {
    // Names the case in each failure. The checks below are EXPECTs, so one failing case does not
    // keep the later ones from running.
    SCOPED_TRACE(c.what);
    // All cases share one output path; an image left by an earlier case would make a failed render
    // look successful, or a refused scene look rendered.
    std::filesystem::remove(out);
    const std::string path = c.scene.empty() ? c.file : dir.write("scene.json", c.scene);
    // -q keeps the progress line out of the output, so that the error text can be held to exactly
    // one line.
    RunResult r = runRender("-q " + path);
    // Checked before the branch for good scenes, so those must run without a report too.
    // AddressSanitizer and its relatives print their name, while UndefinedBehaviorSanitizer's
    // lines say "runtime error".
    EXPECT_EQ(r.errors.find("Sanitizer"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("runtime error"), std::string::npos) << r.errors;
    if (c.message.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.errors;
      EXPECT_TRUE(std::filesystem::exists(out));
      continue;
    }
    // Exactly 1, the code of a reported error, so that a crash does not count as a refusal. The
    // printed text is cut to 400 characters because a wrong message could quote a million numbers.
    EXPECT_EQ(r.exitCode, 1) << r.errors.substr(0, 400);
    // Searching backwards from position 0 can only match at the start, so this demands that the
    // line begins with the program and the scene's path.
    EXPECT_EQ(r.errors.rfind("tesk-render: " + path + ": ", 0), 0u) << r.errors.substr(0, 400);
    // The table may hold just a fragment, such as the end of the link's path with the reason after
    // it, so a match anywhere is enough.
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors.substr(0, 400);
    // One short line.
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors.substr(0, 400);
    EXPECT_LT(r.errors.size(), 400u) << r.errors.substr(0, 400);
    // A refused scene must not leave an image behind, not even an empty or partial file.
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace

// tesk-render on scenes a user breaks by an ordinary mistake: values the
// parameter's type cannot hold, nesting past the reader's limit, misspelt
// keys, meshes that are no file or never end, a material that is none. Each
// ends, within the run's time limit, with one clear line naming the file and
// the object, a non-zero exit, no sanitizer report and no image; the
// neighbours just inside each limit still render.
#include "platform/testing/FileBytes.h"
#include "platform/testing/RenderTestSupport.h"

#include "platform/meshio/QuotedText.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <link.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>
#include <vector>

using namespace TUtils;

namespace {

// Wraps `inner` in `depth` opening and closing square brackets, so nested(3, "") gives "[[[]]]".
// The result adds exactly `depth` levels to whatever already encloses it in the scene, and `depth`
// must not be negative because it is cast to size_t.
std::string nested(int depth, const std::string& inner) {
  return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

// Runs tesk-render once per entry of a table. The small lambdas below build scenes that differ
// from a working one in a single part, so an error message can come only from the part that was
// replaced; the loop at the end applies the same checks to each entry.
TEST(RenderBadInputTest, BrokenScenesEndWithOneLineNamingTheObject) {
  TempFolder dir;
  const std::string out = dir.file("out.png");
  // Three vertices and no face. It is written as it stands for the mesh without faces, and with
  // one "f" line added for the good mesh, so the two files differ only in that line.
  const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  dir.write("nofaces.obj", tri);
  dir.write("tri.obj", tri + "f 1 2 3\n");
  // The second line has three good numbers and then "0,5", a decimal comma. The expected message
  // gives this line's number and quotes just the leftover text.
  dir.write("junk.obj", "v 0 0 0\nv 1 0 0 0,5\nv 0 1 0\nf 1 2 3\n");
  // Opening a FIFO for reading blocks until something opens it for writing, and nothing here does.
  // A reader that opened it without first looking at the file's kind would hang rather than fail.
  ASSERT_EQ(mkfifo(dir.file("pipe.obj").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir.file("pipe.json").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path / "folder");
  // The link carries an .obj name but leads to a folder, so neither the name nor the link itself
  // gives it away: the file's kind has to be asked of the link's target.
  std::filesystem::create_directory_symlink(dir.path / "folder", dir.path / "link.obj");

  // A scene of a white sky, a triangle and its node; `render`, `mesh` and
  // `node` replace their parts of it.
  struct Parts {
    // "OUT" stands for the image path and is replaced when the scene is put together, so that a
    // case can write its own render block as a plain literal.
    std::string render = R"({"width": 4, "height": 4, "samples": 1, "output": "OUT"})";
    std::string sky = R"({"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1]}})";
    std::string mesh = R"({"type": "GeomStaticMesh", "name": "m", "obj": "tri.obj"})";
    std::string node = R"({"type": "Node", "name": "n", "params": {"geometry": "@m"}})";
    // Pasted straight after the closing bracket of the plug-in list, so a value that is not empty
    // has to begin with a comma, as in `, "plugin": []`.
    std::string top;  // more top-level keys
  };
  // Joins the parts into one document. `p` is taken by value because the "OUT" in its render part
  // is overwritten. A render part without "OUT", such as the plain "5", is left as it is.
  auto scene = [&](Parts p) {
    const size_t at = p.render.find("OUT");
    if (at != std::string::npos) p.render.replace(at, 3, out);
    return "{\"render\": " + p.render + ", \"plugins\": [" + p.sky + ", " + p.mesh + ", " + p.node + "]" + p.top + "}";
  };
  auto withRender = [&](const std::string& r) { Parts p; p.render = r; return scene(p); };
  // The text lands inside the plug-in list, so it may hold several entries separated by commas.
  // The cases that need one more plug-in beside the sky's place use that.
  auto withSky = [&](const std::string& s) { Parts p; p.sky = s; return scene(p); };
  auto withMesh = [&](const std::string& m) { Parts p; p.mesh = m; return scene(p); };
  auto withNode = [&](const std::string& n) { Parts p; p.node = n; return scene(p); };
  // Keeps the type and name of the sky and takes the inside of its "params" object, without
  // braces, so a case shows just the parameter it breaks.
  auto skyParams = [&](const std::string& params) {
    return withSky(R"({"type": "SettingsEnvironment", "name": "sky", "params": {)" + params + "}}");
  };
  auto meshParams = [&](const std::string& params) {
    return withMesh(R"({"type": "GeomStaticMesh", "name": "m", "obj": "tri.obj", "params": {)" + params + "}}");
  };
  // The geometry reference and its comma come first, so `params` must hold at least one entry; the
  // node stays valid apart from what the case adds.
  auto nodeParams = [&](const std::string& params) {
    return withNode(R"({"type": "Node", "name": "n", "params": {"geometry": "@m", )" + params + "}}");
  };
  // Names a mesh file in place of tri.obj. A bare name such as "junk.obj" is found beside
  // scene.json, where the test wrote it, while "/dev/zero" is absolute.
  auto obj = [&](const std::string& file) {
    return withMesh(R"({"type": "GeomStaticMesh", "name": "m", "obj": ")" + file + "\"}");
  };
  // Sets the camera inside an otherwise good render block. `c` is pasted as a raw value, so it can
  // also be something that is no object, such as 3.
  auto camera = [&](const std::string& c) {
    return withRender(R"({"width": 4, "height": 4, "samples": 1, "output": "OUT", "camera": )" + c + "}");
  };
  // Nesting counts every list and object from the document's own braces:
  // the scene, "plugins", the entry and "params" hold the value at depth 4.
  const int limit = 256;
  // A list of 1,000,000 numbers, close to two million characters: "0" followed by 999,999 times
  // ",1". The message must show its first eight numbers and an ellipsis.
  std::string million = "0";
  for (int i = 1; i < 1000000; i++) million += ",1";

  // A text of 100,000 characters and its quoted prefix.
  const std::string longText(100000, 'q');
  // The cut keeps maxQuotedLength characters and then adds the three dots, so the dots do not
  // count towards the limit. Taking the constant from the header keeps the expectations right when
  // the limit changes.
  const std::string cutText = std::string(maxQuotedLength, 'q') + "...";
  // The wide text checks that a cut never splits a character. Each é takes two bytes in UTF-8, and
  // the case puts a one-byte "x" in front to shift the pairs by one.
  std::string wideText, wideCut;
  for (int i = 0; i < 1000; i++) wideText += "\u00e9";
  // One byte of the limit goes to the "x", and the integer division drops half a pair. Were the
  // limit 80, 79 / 2 gives 39 characters, so the quote would end after 1 + 78 = 79 bytes instead
  // of splitting the fortieth.
  for (size_t i = 0; i < (maxQuotedLength - 1) / 2; i++) wideCut += "\u00e9";

  // Limits are tested from both sides where possible: 2147483647 renders and 2147483648 does not.
  // 1e39 fits a double but not a float (about 3.4e38), while 1e400 does not even fit a double
  // (about 1.8e308), so the two are refused with different messages. 4294967297 is 2^32 + 1 and
  // would turn into the valid index 1 if it were cut to 32 bits.
  struct Case {
    const char* what;
    // The FIFO, the folder and the unreadable file cannot be written from a string, so those cases
    // leave this empty and hand over a path.
    std::string scene;    // written as scene.json; empty: `file` is the scene
    // Part of the expected line, looked for anywhere in it. The memory figures follow from 32
    // bytes a pixel: 65536 x 65536 x 32 bytes is 131072 MiB, and 60000 x 60000 x 32 bytes is
    // 109863.3 MiB, given as 109864, so it is rounded up.
    std::string message;  // empty: the scene renders
    std::string file = "";
    // Compared with the whole error output after "warning: ", so it has to include the closing
    // newline. Where it is empty, a rendering scene's error output is searched just for sanitizer
    // reports.
    std::string warning = "";  // the one line a scene that renders prints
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
      {"a number beyond the float range in an untyped list",
       withSky(R"({"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1]}},
         {"type": "SettingsLightLinker", "name": "links", "params": {"ignored_lights": [[2.5, -4e38]]}})"),
       "plugin \"links\", parameter \"ignored_lights\": -4e+38 is beyond the float range"},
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
      {"an empty list for an int", nodeParams(R"("object_id": [])"),
       "plugin \"n\", parameter \"object_id\": expected an integer, got [] (a list is taken only by TexGradRamp.positions"},
      {"two ints for one", nodeParams(R"("object_id": [5, 6])"),
       "plugin \"n\", parameter \"object_id\": expected an integer, got [5,6] (a list is taken only by"},
      {"a list for a settings plug-in's subdivs", withSky(R"({"type": "SettingsDMCGI", "name": "gi", "params": {"subdivs": []}})"),
       "plugin \"gi\", parameter \"subdivs\": expected an integer, got []"},
      {"a list for a float", meshParams(R"("weld_threshold": [0.1])"),
       "plugin \"m\", parameter \"weld_threshold\": expected a number, got [0.1]"},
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
      // Every text a message quotes from the scene is cut alike: a name, a type, a key, a reference, a
      // number's digits, the text the parser read last.
      {"a long plug-in type", withSky(R"({"type": ")" + longText + R"(", "name": "sky"})"),
       "plugin \"sky\": unknown plug-in type \"" + cutText + "\""},
      {"a long plug-in type cut between whole UTF-8 characters",
       withSky(R"({"type": "x)" + wideText + R"(", "name": "sky"})"), "unknown plug-in type \"x" + wideCut + "...\""},
      {"a long plug-in name", withSky(R"({"type": "NoSuchType", "name": ")" + longText + R"("})"),
       "plugin \"" + cutText + "\": unknown plug-in type \"NoSuchType\""},
      {"a long parameter name", skyParams("\"" + longText + "\": 1"),
       "plugin \"sky\", parameter \"" + cutText + "\": \"SettingsEnvironment\" has no such parameter"},
      {"a long reference", withNode(R"({"type": "Node", "name": "n", "params": {"geometry": "@)" + longText + R"("}})"),
       "plugin \"n\", parameter \"geometry\": refers to \"@" + cutText + "\", which the scene does not define"},
      {"a long number beyond the double range", camera(R"({"fov": 1)" + std::string(100000, '0') + "})"),
       "\"render\", \"camera\", \"fov\": the number 1" + std::string(maxQuotedLength - 1, '0') + "... is beyond the double range"},
      {"a long key past the nesting limit", nodeParams("\"" + longText + "\": " + nested(limit, "")),
       "plugin \"n\", parameter \"" + cutText + "\": nesting deeper than 256 lists and objects"},
      {"a long key of an entry past the nesting limit",
       withNode(R"({"type": "Node", "name": "n", ")" + longText + "\": " + nested(limit, "") + "}"),
       "plugin \"n\": \"" + cutText + "\": nesting deeper than 256 lists and objects"},
      {"a long text the parser read last", skyParams("\"bg_color\": \"" + longText + "\n\""),
       "malformed JSON: [json.exception.parse_error.101] parse error at line 2, column 0: syntax error while parsing value"
       " - invalid string: control character U+000A (LF) must be escaped to \\u000A or \\n; last read: '\"" +
           std::string(maxQuotedLength - 1, 'q') + "...'"},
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
      {"a reference mesh that is no mesh", meshParams(R"("reference_mesh": "@sky")"), "", "",
       "GeomStaticMesh \"m\": parameter \"reference_mesh\": the plug-in \"sky\" is no mesh; the mesh has no reference\n"},
      {"a field of view of 180 degrees", camera(R"({"fov": 180})"),
       "\"render\", \"camera\", \"fov\": the field of view must be above 0 and below 180 degrees, not 180"},
      {"a field of view of 0", camera(R"({"fov": 0})"), "the field of view must be above 0 and below 180 degrees, not 0"},
      {"the widest field of view", camera(R"({"fov": 179.9})"), ""},
      {"control bytes in a quoted name", withSky("{\"type\": \"No\\u001b[2JSuch\\u0000Type\", \"name\": \"sky\"}"),
       "plugin \"sky\": unknown plug-in type \"No\\x1b[2JSuch\\x00Type\""},
      {"junk after the numbers of an OBJ line", obj("junk.obj"),
       "junk.obj:2: text after the numbers of a \"v\" line: \"0,5\""},
      {"a material that is none", nodeParams(R"("material": "@sky")"),
       "plugin \"n\", parameter \"material\": the plug-in \"sky\" is no material"},
      {"a view whose transform cannot be inverted",
       withSky(R"({"type": "RenderView", "name": "view",
                   "params": {"transform": {"matrix": [[1,0,0],[1,0,0],[0,0,1]], "offset": [0, 0, 5]}}})"),
       "plugin \"view\", parameter \"transform\": the view's transform cannot be inverted"},
      {"a view in a sequence of frame rate 0",
       withSky(R"({"type": "SettingsOutput", "name": "out", "params": {"frames_per_second": 0}},
                  {"type": "RenderView", "name": "view",
                   "params": {"transform": {"matrix": [[1,0,0],[0,1,0],[0,0,1]], "offset": [0, 0, 5]}}})"),
       ""},
      {"a memory limit of 0", withSky(R"({"type": "SettingsRaycaster", "name": "rc", "params": {"dynMemLimit": 0}})"),
       "", "", "SettingsRaycaster: dynMemLimit 0 MB is not above 0; on-demand geometry has no memory limit\n"},
      {"an OBJ without faces", obj("nofaces.obj"), "plugin \"m\": " + dir.file("nofaces.obj") + ": the OBJ file has no faces"},
      {"an OBJ that is a folder", obj("folder"), "plugin \"m\": Cannot read OBJ file \"" + dir.file("folder") + "\": it is not a regular file"},
      {"an OBJ through a link to a folder", obj("link.obj"), "link.obj\": it is not a regular file"},
      {"an OBJ that is a FIFO", obj("pipe.obj"), "pipe.obj\": it is not a regular file"},
      {"an OBJ that never ends", obj("/dev/zero"), "plugin \"m\": Cannot read OBJ file \"/dev/zero\": it is not a regular file"},
      // Regular to fstat, EIO on read, as a failing disk or mount gives.
      {"an OBJ that does not read", obj("/proc/self/mem"),
       "plugin \"m\": Cannot read OBJ file \"/proc/self/mem\": it cannot be read (Input/output error)"},
      {"an image beyond the machine's memory", withRender(R"({"width": 65536, "height": 65536, "output": "OUT"})"),
       "the image of 65536x65536 pixels needs 131072 MiB for its colour and depth, more than the"},
      {"an image from the settings beyond the machine's memory",
       withSky(R"({"type": "SettingsOutput", "name": "sky", "params": {"img_width": 60000, "img_height": 60000}})"),
       "the image of 60000x60000 pixels needs 109864 MiB for its colour and depth, more than the"},
      {"a scene that is a FIFO", "", "pipe.json: cannot read the scene file: it is not a regular file", dir.file("pipe.json")},
      {"a scene that is a folder", "", "folder: cannot read the scene file: it is not a regular file", dir.file("folder")},
      {"a scene that does not read", "", "cannot read the scene file: it cannot be read (Input/output error)",
       "/proc/self/mem"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one output path. Without this, an image left by an earlier good scene would
    // make a later broken one look as if it had written a file, and would hide a good scene that
    // wrote none.
    std::filesystem::remove(out);
    const std::string path = c.scene.empty() ? c.file : dir.write("scene.json", c.scene);
    RunResult r = runRender("-q " + path);
    // Looked for before the outcome is judged, because the undefined behaviour sanitizer by
    // default prints its "runtime error" line and lets the program go on. The exit code alone
    // would not show it.
    EXPECT_EQ(r.errors.find("Sanitizer"), std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find("runtime error"), std::string::npos) << r.errors;
    // An empty message marks a scene that must render: exit code 0 and an image on disk. The
    // checks for failing scenes further down are then skipped.
    if (c.message.empty()) {
      EXPECT_EQ(r.exitCode, 0) << r.errors;
      EXPECT_TRUE(std::filesystem::exists(out));
      if (!c.warning.empty()) EXPECT_EQ(r.errors, "warning: " + c.warning);
      continue;
    }
    // Exactly 1, so a process ended by a signal or by a sanitizer with another code does not pass
    // as a clean refusal. The output is cut to 400 characters in the failure text because a broken
    // message could quote megabytes of scene.
    EXPECT_EQ(r.exitCode, 1) << r.errors.substr(0, 400);
    // rfind with position 0 can match only at the start, so this is a prefix test: program name,
    // then the scene path as it was given on the command line. Nothing may be printed before it.
    EXPECT_EQ(r.errors.rfind("tesk-render: " + path + ": ", 0), 0u) << r.errors.substr(0, 400);
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors.substr(0, 400);
    // One short line.
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors.substr(0, 400);
    // Holds even for the scenes with texts of 100,000 characters, and so it also catches a quoted
    // text that was not cut.
    EXPECT_LT(r.errors.size(), 400u) << r.errors.substr(0, 400);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// Gives the bytes as a vector the caller can change in place; the damage cases write through
// header pointers into such a buffer.
std::vector<char> readBytes(const std::filesystem::path& file) {
  const std::string bytes = readFileBytes(file);
  return std::vector<char>(bytes.begin(), bytes.end());
}

// Writes the first `length` bytes, which is how the truncated copies are made; 0 leaves an empty
// file. `length` must not exceed the size of `bytes`, as nothing here checks it. The stream is a
// temporary, so the file is flushed and closed before the function returns.
void writeBytes(const std::filesystem::path& file, const std::vector<char>& bytes, size_t length) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(length));
}

// A plug-in folder with every library of the build, a truncated copy of each
// at several lengths, copies with damaged headers, and files that are no
// library at all: the good classes all load, every bad file is named once,
// nothing crashes or waits, and a scene still renders.
// A face the ray servers cannot place (a vertex at 1e30, or one beyond the
// float range once placed) or the mesh leaves out (an index past its
// vertices, with its own warning) takes nothing from the rest: with either
// server the image is that of the mesh without the face.
TEST(RenderBadInputTest, FacesOutOfReachLeaveTheRestOfTheImage) {
  TempFolder dir;
  // The outer list is left open on purpose: a case adds either "]" or a fourth vertex and "]]".
  const std::string good = R"([[-1, -0.5, 0], [1, -0.5, 0], [0, 1, 0])";
  // Vertices, faces and matrix are pasted as raw JSON. The output named in the scene is never used
  // because each run passes its own file with -o.
  auto scene = [&](const std::string& name, const std::string& vertices, const std::string& faces,
                   const std::string& matrix) {
    return dir.write(name, R"({"render": {"width": 24, "height": 18, "samples": 4, "seed": 3, "output": "unused.exr",
        "camera": {"position": [0, 0.5, 4], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 50}},
      "plugins": [{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 0.8, 0.6]}},
        {"type": "GeomStaticMesh", "name": "ground", "params": {"vertices": [[-5, -1, -5], [5, -1, -5], [5, -1, 5], [-5, -1, 5]],
          "faces": [0, 2, 1, 0, 3, 2]}},
        {"type": "Node", "name": "floor", "params": {"geometry": "@ground"}},
        {"type": "GeomStaticMesh", "name": "bad", "params": {"vertices": )" + vertices + R"(, "faces": )" + faces + R"(}},
        {"type": "Node", "name": "shape", "params": {"geometry": "@bad",
          "transform": {"matrix": )" + matrix + R"(, "offset": [0, 0, 0]}}}]})");
  };
  const std::string identity = "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]";
  // The bad values fail at different stages. 1e30 is a valid float but far out of reach; 3e38 is
  // one too, and becomes too large only when the node's matrix doubles it to 6e38, past the float
  // limit of about 3.4e38. Index 7 points past a list that ends at 2.
  struct Case {
    const char* what;
    std::string vertices, faces, matrix;
    std::string warning;  // the mesh's own, or empty
  } cases[] = {
      {"a vertex at 1e30", good + R"(, [1e30, 0, -1]])", "[0, 1, 2, 0, 3, 1]", identity, ""},
      {"a vertex at -1e30 on every axis", good + R"(, [-1e30, -1e30, -1e30]])", "[0, 1, 2, 3, 0, 1]", identity, ""},
      {"a vertex beyond the float range once placed", good + R"(, [3e38, 0, 0]])", "[0, 1, 2, 0, 1, 3]",
       "[[2, 0, 0], [0, 2, 0], [0, 0, 2]]", ""},
      {"an index past the vertices", good + "]", "[0, 1, 2, 0, 1, 7]", identity,
       "Face vertex index out of range for mesh \"bad\""},
  };
  // The image without the face, by placement and server.
  std::map<std::string, Image> wholeImages;
  // Returns a reference into the map, which stays valid because inserting into a std::map does not
  // move its other elements.
  auto wholeImage = [&](const std::string& matrix, const std::string& server) -> const Image& {
    // operator[] adds an empty image for a new key, and a width of 0 marks it as not rendered yet.
    // After a failed render the width stays 0, so the next case with the same key tries again.
    Image& image = wholeImages[matrix + server];
    if (image.width) return image;
    const std::string out = dir.file("whole.exr");
    const RunResult w = runRender("-q -rayserver " + server + " -o " + out + " " +
                                  scene("whole.json", good + "]", "[0, 1, 2]", matrix));
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and this lambda has
    // to return one. After a failure the empty image goes back to the caller.
    EXPECT_EQ(w.exitCode, 0) << w.errors.substr(0, 2000);
    if (w.exitCode == 0) image = readImage(out);
    return image;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One scene file serves both servers, as the server is chosen on the command line.
    const std::string broken = scene("broken.json", c.vertices, c.faces, c.matrix);
    for (const char* server : {"embree", "default"}) {
      SCOPED_TRACE(server);
      const std::string a = dir.file(std::string("broken-") + server + ".exr");
      const RunResult r = runRender(std::string("-q -rayserver ") + server + " -o " + a + " " + broken);
      ASSERT_EQ(r.exitCode, 0) << r.errors.substr(0, 2000);
      EXPECT_EQ(r.errors.find("Sanitizer"), std::string::npos) << r.errors.substr(0, 2000);
      // The faces the ray servers cannot place are dropped silently, so the output must be empty.
      // Only the index past the vertices is reported, by the mesh itself, and there the text is
      // searched rather than compared whole.
      if (c.warning.empty()) {
        EXPECT_EQ(r.errors, "");
      } else {
        EXPECT_NE(r.errors.find(c.warning), std::string::npos) << r.errors;
      }
      // Zero differing values, with no tolerance: a face that disturbed the bounds or the sampling
      // of its neighbours would show even where the picture looks the same. The reference uses the
      // same server, because the two servers are not compared with each other.
      EXPECT_EQ(differingValues(readImage(a), wholeImage(c.matrix, server)), 0);
    }
  }
}

// Fills one folder with good libraries and damaged ones, records each damaged name in `bad`, and
// compares what paramdump lists from it with its list from the untouched folder. A render from the
// same folder follows.
TEST(RenderBadInputTest, BrokenLibrariesInAPluginFolderAreNamedAndSkipped) {
  TempFolder dir;
  const std::filesystem::path folder = dir.path / "plugins";
  std::filesystem::create_directory(folder);
  std::vector<std::string> bad;
  std::vector<char> sample;
  for (const auto& entry : std::filesystem::directory_iterator(TESK_PLUGIN_DIR)) {
    const std::string name = entry.path().stem().string();
    // Takes only shared objects whose name begins with "tesk_". The broken files made below get
    // the same prefix and ending, so they look like plug-in libraries by name.
    if (entry.path().extension() != ".so" || name.rfind("tesk_", 0) != 0) continue;
    const std::vector<char> bytes = readBytes(entry.path());
    std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
    // The first library met becomes the one whose headers are damaged. The order of a directory
    // walk is unspecified, so the damages below must work on whichever library comes first.
    if (sample.empty()) sample = bytes;
    // The lengths step through the stages of reading a library: nothing, less than the four magic
    // bytes, one byte short of the file header, the header alone, one page, a third, a half, and
    // all but the last byte. The libraries have to be larger than 4096 bytes, since writeBytes
    // reads that many from the buffer.
    for (size_t length : {size_t(0), size_t(3), sizeof(ElfW(Ehdr)) - 1, sizeof(ElfW(Ehdr)), size_t(4096), bytes.size() / 3,
                          bytes.size() / 2, bytes.size() - 1}) {
      // The length is part of the name, so the copies of one library do not overwrite each other
      // and a failure tells which cut was accepted.
      const std::string cut = name + "_cut" + std::to_string(length) + ".so";
      writeBytes(folder / cut, bytes, length);
      bad.push_back(cut);
    }
  }
  // Has to stop the test here: the next step copies a whole file header out of `sample`.
  ASSERT_FALSE(sample.empty()) << "no libraries in " << TESK_PLUGIN_DIR;

  // Damaged headers of one library, each a field the loader would trust.
  ElfW(Ehdr) h;
  // Copied out rather than used in place, so that an undamaged header stays at hand for each of
  // the copies made later.
  std::memcpy(&h, sample.data(), sizeof(h));
  // The first program header of `type` with all of `flags`.
  auto phdr = [&](std::vector<char>& b, int type, unsigned flags = 0) -> ElfW(Phdr)* {
    for (int i = 0; i < h.e_phnum; i++) {
      auto* p = reinterpret_cast<ElfW(Phdr)*>(b.data() + h.e_phoff + size_t(i) * sizeof(ElfW(Phdr)));
      if (int(p->p_type) == type && (p->p_flags & flags) == flags) return p;
    }
    return nullptr;
  };
  // The headers of one copy: the file's, its first loadable segment, the one with the code, the dynamic one.
  struct Headers {
    ElfW(Ehdr)& e;
    ElfW(Phdr)* load;
    ElfW(Phdr)* code;
    ElfW(Phdr)* dynamic;
    uint64_t size;
    char* file;
    // The dynamic section's entry of `tag`.
    ElfW(Dyn)* entry(int64_t tag) {
      // Goes from the start of the dynamic section, found by its file offset, to the DT_NULL entry
      // that ends it. This must happen while the section is still intact.
      for (auto* d = reinterpret_cast<ElfW(Dyn)*>(file + dynamic->p_offset); d->d_tag != DT_NULL; d++)
        if (d->d_tag == tag) return d;
      // A tag the library does not have gives null. The damages use the result at once, so the
      // sample must carry the string, symbol, hash, relocation and initialiser entries they name.
      return nullptr;
    }
  };
  // Most values are chosen to defeat a simple bounds check. An offset of 2^64 - 4096 plus a
  // segment size wraps around to a small number that seems to lie inside the file. A program
  // header table that starts 8 bytes before the end has no room for even one entry. An alignment
  // of 3000 is no power of two.
  struct Damage {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing: all they need comes
    // in through Headers.
    void (*apply)(Headers&);
  } damages[] = {
      {"magic", [](Headers& x) { x.e.e_ident[EI_MAG1] = 'X'; }},
      {"class", [](Headers& x) { x.e.e_ident[EI_CLASS] = ELFCLASS32; }},
      {"machine", [](Headers& x) { x.e.e_machine = uint16_t(x.e.e_machine + 1); }},
      {"type", [](Headers& x) { x.e.e_type = ET_EXEC; }},
      {"phoff", [](Headers& x) { x.e.e_phoff = x.size - 8; }},
      {"phnum", [](Headers& x) { x.e.e_phnum = 0xfffe; }},
      {"phentsize", [](Headers& x) { x.e.e_phentsize = 3; }},
      {"shoff", [](Headers& x) { x.e.e_shoff = ~uint64_t(0) - 100; }},
      {"load_filesz", [](Headers& x) { x.load->p_filesz = x.size * 4; x.load->p_memsz = x.size * 4; }},
      {"load_offset", [](Headers& x) { x.load->p_offset = ~uint64_t(0) - 4095; }},
      {"load_align", [](Headers& x) { x.load->p_align = 3000; }},
      {"load_memsz", [](Headers& x) { x.load->p_memsz = 0; }},
      {"dynamic_offset", [](Headers& x) { x.dynamic->p_offset = x.size - 4; }},
      {"dynamic_type", [](Headers& x) { x.dynamic->p_type = PT_NULL; }},
      // Headers that stay inside the file but leave code unmapped or zero-filled.
      {"code_filesz", [](Headers& x) { x.code->p_filesz /= 2; }},
      {"code_type", [](Headers& x) { x.code->p_type = PT_NULL; }},
      {"load_type", [](Headers& x) { x.load->p_type = PT_NOTE; }},
      // The loader finds the dynamic section and its tables by address: each moved outside the segments,
      // with the file and every segment intact.
      {"dynamic_vaddr", [](Headers& x) { x.dynamic->p_vaddr += uint64_t(1) << 32; }},
      {"load_flags", [](Headers& x) { x.load->p_flags = 0; }},
      {"strtab", [](Headers& x) { x.entry(DT_STRTAB)->d_un.d_ptr = x.size * 8; }},
      {"strsz", [](Headers& x) { x.entry(DT_STRSZ)->d_un.d_val = uint64_t(1) << 40; }},
      {"symtab", [](Headers& x) { x.entry(DT_SYMTAB)->d_un.d_ptr = ~uint64_t(0) - 64; }},
      {"gnu_hash", [](Headers& x) { x.entry(DT_GNU_HASH)->d_un.d_ptr += 4096 * 1024; }},
      {"rela", [](Headers& x) { x.entry(DT_RELA)->d_un.d_ptr = x.size * 8; }},
      {"init_array_size", [](Headers& x) { x.entry(DT_INIT_ARRAYSZ)->d_tag = DT_NULL - 1; }},
      {"dynamic_end", [](Headers& x) { x.dynamic->p_filesz = sizeof(ElfW(Dyn)); }},
  };
  for (const Damage& d : damages) {
    // A fresh copy for each damage, so a library has a single fault and a check that misses it is
    // not covered by another one.
    std::vector<char> b = sample;
    ElfW(Ehdr) e = h;
    // The segments are located before anything is damaged. That way a case which moves the program
    // header table or changes a segment's type does not affect where the others are found.
    ElfW(Phdr)* load = phdr(b, PT_LOAD);
    ElfW(Phdr)* dynamic = phdr(b, PT_DYNAMIC);
    ElfW(Phdr)* code = phdr(b, PT_LOAD, PF_X);
    ASSERT_TRUE(load && code && dynamic);
    // The "load" damages and the "code" damages are meant for different segments. If the first
    // loadable segment were also the executable one, both groups would hit the same header and the
    // read-only case would go untested.
    ASSERT_NE(load, code) << "the first loadable segment holds the headers, not the code";
    Headers x{e, load, code, dynamic, b.size(), b.data()};
    d.apply(x);
    // Puts the file header back into the buffer. Without it the damages made through `e`, such as
    // magic, class and machine, would never reach the file.
    std::memcpy(b.data(), &e, sizeof(e));
    const std::string name = std::string("tesk_damaged_") + d.name + ".so";
    writeBytes(folder / name, b, b.size());
    bad.push_back(name);
  }
  // The thread-local image cut to its file part: the code's offsets into its zero part (.tbss) would
  // run past each thread's block. (Only where the sample has such a part.)
  {
    std::vector<char> b = sample;
    ElfW(Phdr)* tls = phdr(b, PT_TLS);
    // A memory size above the file size means the segment has a part that is zero-filled at load
    // time and not stored. Without that part the cut would change nothing and the library would be
    // a good one, so the case is left out.
    if (tls && tls->p_memsz > tls->p_filesz) {
      tls->p_memsz = tls->p_filesz;
      writeBytes(folder / "tesk_damaged_tls_memsz.so", b, b.size());
      bad.push_back("tesk_damaged_tls_memsz.so");
    }
  }
  // The read-only-after-relocation part grown past every segment: the loader would write-protect
  // memory the library does not map.
  {
    std::vector<char> b = sample;
    ElfW(Phdr)* relro = phdr(b, PT_GNU_RELRO);
    // This case cannot be left out: the sample must have been linked with such a segment.
    ASSERT_TRUE(relro);
    // Adds 4 GiB to the size in memory and leaves the size in the file alone, so a check against
    // the file's length would not notice it.
    relro->p_memsz += uint64_t(1) << 32;
    writeBytes(folder / "tesk_damaged_relro_memsz.so", b, b.size());
    bad.push_back("tesk_damaged_relro_memsz.so");
  }
  // Names that look like libraries but are no regular files, plus one regular file of plain text.
  // The FIFO blocks whoever opens it for reading, and the link to /dev/zero delivers bytes without
  // end, so both have to be refused by kind before any reading.
  ASSERT_EQ(mkfifo((folder / "tesk_fifo.so").c_str(), 0600), 0);
  std::filesystem::create_directory(folder / "tesk_folder.so");
  std::filesystem::create_symlink("/dev/zero", folder / "tesk_zero.so");
  std::ofstream(folder / "tesk_text.so") << "not a library\n";
  for (const char* name : {"tesk_fifo.so", "tesk_folder.so", "tesk_zero.so", "tesk_text.so"}) bad.push_back(name);

  const std::string paramdump = std::string(TESK_BIN_DIR) + "/paramdump";
  std::string goodList, list;
  // The list from the untouched folder is the reference. It must succeed by itself first, or two
  // empty lists could be taken for agreement.
  ASSERT_EQ(runProgram(paramdump + " -plugindir " + TESK_PLUGIN_DIR + " -list", &goodList).exitCode, 0);
  RunResult r = runProgram(paramdump + " -plugindir " + folder.string() + " -list", &list);
  // Broken libraries are reported but do not make the program fail.
  EXPECT_EQ(r.exitCode, 0) << r.errors.substr(0, 2000);
  // Equality works both ways: no good class was lost through a bad neighbour, and no truncated or
  // damaged copy added its classes a second time.
  EXPECT_EQ(list, goodList);
  EXPECT_EQ(r.errors.find("Sanitizer"), std::string::npos) << r.errors.substr(0, 2000);
  for (const std::string& name : bad) {
    SCOPED_TRACE(name);
    // Holds the full path and its closing quote, so it matches this very file; the reason that
    // follows on the line is left open, because it differs between the kinds of damage.
    const std::string line = "paramdump: Error loading plugin library \"" + (folder / name).string() + "\"";
    const size_t at = r.errors.find(line);
    EXPECT_NE(at, std::string::npos) << r.errors.substr(0, 2000);
    // Searches on from one character past the first hit. If there was no first hit, `at + 1` wraps
    // to 0 and the whole text is searched again without result, so just the expectation above
    // fails.
    EXPECT_EQ(r.errors.find(line, at + 1), std::string::npos) << "named once";
  }

  // Placed after the paramdump checks, which use no test data; only the render below reads the
  // bunny.
  TESK_REQUIRE_TEST_DATA();
  const std::string image = dir.file("bunny.exr");
  RunResult render = runRender("-q -plugindir " + folder.string() + " " +
                               writeBunnyScene(dir, "bunny.json", 16, 12, 1, image));
  EXPECT_EQ(render.exitCode, 0) << render.errors.substr(0, 2000);
  EXPECT_EQ(render.errors.find("Sanitizer"), std::string::npos);
  // Here one line is checked in full, with its code and reason, to hold the exact form in which
  // tesk-render reports a refused library.
  EXPECT_NE(render.errors.find("tesk-render: Error loading plugin library \"" + (folder / "tesk_fifo.so").string() +
                               "\" (8): not a regular file\n"),
            std::string::npos)
      << render.errors.substr(0, 2000);
  EXPECT_TRUE(std::filesystem::exists(image));
}

// A library that crashes inside dlopen, in its own code, where no check of
// its headers can see it: paramdump and tesk-render load it in a child
// first, name it once and go on with the rest. The libraries that loaded are
// remembered (by path, size and time), so a second start forks for none.
TEST(RenderBadInputTest, ALibraryThatCrashesWhileLoadingIsNamedAndSkipped) {
  TempFolder dir;
  const std::filesystem::path folder = dir.path / "plugins";
  std::filesystem::create_directory(folder);
  // A small set is enough: the mesh class is the one the scene uses and the one the checks look
  // for by name.
  for (const char* name : {"tesk_GeomStaticMesh.so", "tesk_Settings.so", "tesk_RenderView.so"})
    std::filesystem::copy_file(std::filesystem::path(TESK_PLUGIN_DIR) / name, folder / name);
  std::filesystem::copy_file(TESK_CRASH_LIBRARY, folder / "tesk_Crash.so");
  const std::string crash = (folder / "tesk_Crash.so").string();
  // The file in which libraries that loaded are remembered. The path must match the place the
  // programs derive from XDG_CACHE_HOME.
  const std::string cache = dir.file("cache/tesk/library-probes");
  // Gives the runs an empty cache of their own, so entries from earlier runs on the machine cannot
  // influence the result and the user's own cache stays untouched.
  const std::string env = "env XDG_CACHE_HOME=" + dir.file("cache") + " ";

  const std::string scene = dir.write("scene.json", R"({"render": {"width": 8, "height": 6, "samples": 1, "output": ")" +
                                                       dir.file("out.png") + R"("},
      "plugins": [{"type": "GeomStaticMesh", "name": "m", "params": {"vertices": [[0,0,0],[1,0,0],[0,1,0]], "faces": [0, 1, 2]}},
        {"type": "Node", "name": "n", "params": {"geometry": "@m"}}]})");
  // `program` is a label that also steers the checks: the first letter tells the listing tool from
  // the renderer, and the full text marks the last run. `head` is the start of the expected error
  // line; for tesk-render it includes the code 8.
  const struct {
    const char* program;
    std::string command, head;
  } runs[] = {{"paramdump", std::string(TESK_BIN_DIR) + "/paramdump -plugindir " + folder.string() + " -list",
               "paramdump: Error loading plugin library \"" + crash + "\""},
              {"tesk-render", std::string(TESK_BIN_DIR) + "/tesk-render -q -plugindir " + folder.string() + " " + scene,
               "tesk-render: Error loading plugin library \"" + crash + "\" (8): "},
              {"paramdump again", std::string(TESK_BIN_DIR) + "/paramdump -plugindir " + folder.string() + " -list",
               "paramdump: Error loading plugin library \"" + crash + "\""}};
  // The cache's time of last change after the previous run. It is set at the end of each pass and
  // compared only in the last one.
  std::filesystem::file_time_type cached;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.program);
    std::string list;
    const RunResult r = runProgram(env + run.command, &list);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.errors.find("Sanitizer"), std::string::npos) << r.errors;
    const size_t at = r.errors.find(run.head);
    // Fatal, because the searches that follow start from this position.
    ASSERT_NE(at, std::string::npos) << r.errors;
    EXPECT_EQ(r.errors.find(run.head, at + 1), std::string::npos) << "named once: " << r.errors;
    // Searched from the position of the library's own line. It is expected in the third run too:
    // the crash is not remembered, so the library is tried again in a child each time.
    EXPECT_NE(r.errors.find("while loading in a separate process", at), std::string::npos) << r.errors;
    // Only paramdump prints a list. The mesh class in it shows that the good libraries were still
    // loaded after the crash.
    if (run.program[0] == 'p') EXPECT_NE(list.find("GeomStaticMesh"), std::string::npos) << list;

    const std::string probes = readFileBytes(cache);
    // The good library's path must be in the cache after each run, the first included, which shows
    // that the runs really use this file.
    EXPECT_NE(probes.find((folder / "tesk_GeomStaticMesh.so").string()), std::string::npos) << probes;
    EXPECT_EQ(probes.find(crash), std::string::npos) << "a library that crashed is never taken as loading";
    // The unchanged time shows that the third run did not write the cache. The time it is compared
    // with comes from the tesk-render run, so libraries that one program tried count for the other
    // as well.
    if (std::string(run.program) == "paramdump again")
      EXPECT_EQ(std::filesystem::last_write_time(cache), cached) << "no library probed again";
    cached = std::filesystem::last_write_time(cache);
  }
  // Only the tesk-render run writes this image, so its presence after the loop shows that the
  // renderer got past the crashing library to the end of a frame.
  EXPECT_TRUE(std::filesystem::exists(dir.file("out.png")));
}

// Each file parameter (an IES profile, a Ptex texture, a lens file) naming a
// FIFO, an endless device, a folder or a missing file: the scene renders the
// rest at once, and each plug-in prints one line naming itself, the
// parameter and the file.
TEST(RenderBadInputTest, SpecialFilesForEveryFileParameterRenderTheRest) {
  TempFolder dir;
  ASSERT_EQ(mkfifo(dir.file("pipe").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.path / "folder");
  const std::string out = dir.file("out.png");
  for (const std::string& file : {dir.file("pipe"), std::string("/dev/zero"), dir.file("folder"), dir.file("missing")}) {
    SCOPED_TRACE(file);
    // The four runs write to the same image path; an image left from the run before would hide a
    // render that wrote none.
    std::filesystem::remove(out);
    const std::string scene = dir.write("scene.json", R"({"render": {"width": 8, "height": 6, "samples": 1, "output": ")" + out + R"("},
      "plugins": [{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1]}},
        {"type": "LightIES", "name": "lamp", "params": {"ies_file": ")" + file + R"("}},
        {"type": "TexPtex", "name": "wood", "params": {"ptex_file": ")" + file + R"("}},
        {"type": "CameraPhysical", "name": "cam", "params": {"distortion_type": 2, "lens_file": ")" + file + R"("}},
        {"type": "GeomStaticMesh", "name": "m", "params": {"vertices": [[0,0,0],[1,0,0],[0,1,0]], "faces": [0, 1, 2]}},
        {"type": "Node", "name": "n", "params": {"geometry": "@m"}}]})");
    // The steady clock does not jump when the system time is set, so the measured duration can be
    // relied on.
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = runRender("-q " + scene);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_TRUE(std::filesystem::exists(out));
    // Far more than an 8 x 6 image at one sample needs. It catches a reader that waits or reads on
    // for a long time and then gives up, which the exit code would not show.
    EXPECT_LT(seconds, 30) << "a reader waited or read without end";
    // The start of each plug-in's line. The third already contains the path; for the other two the
    // path is looked for in the rest of the line.
    const std::string heads[] = {"LightIES \"lamp\": parameter \"ies_file\": ", "Ptex texture \"wood\": parameter \"ptex_file\": ",
                                 "CameraPhysical \"cam\": parameter \"lens_file\", file \"" + file + "\": "};
    for (const std::string& head : heads) {
      const size_t at = r.errors.find(head);
      ASSERT_NE(at, std::string::npos) << head << "\n" << r.errors;
      EXPECT_EQ(r.errors.find(head, at + 1), std::string::npos) << "said once: " << r.errors;
      // Cut at the next newline so that the path and the reason must stand in this plug-in's own
      // line. Searching the whole output would also accept them from one of the other two.
      const std::string line = r.errors.substr(at, r.errors.find('\n', at) - at);
      EXPECT_NE(line.find(file), std::string::npos) << line;
      // The missing file must be reported as missing, and the FIFO, the device and the folder by
      // their kind. A message that gave one reason for all four would fail here.
      EXPECT_NE(line.find(file == dir.file("missing") ? "No such file or directory" : "not a regular file"), std::string::npos)
          << line;
    }
    // One line each, nothing else.
    EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 3) << r.errors;
  }
}

// Textures, UVW generators and materials that name themselves as an input,
// directly or through others, in each family: the render ends (exit 0),
// each loop is one warning naming a plug-in of it and the parameter that
// leads back, and the half of the picture without the loop is the picture
// of the scene without it. A texture naming a node whose material uses it
// is no loop: it renders without a word.
TEST(RenderBadInputTest, TexturesThatNameThemselvesRenderTheRest) {
  TempFolder dir;
  const std::string out = dir.file("out.exr");
  // A quad on the left with `material` (a plain grey without one) and uvs
  // in map channel 1 beside a quad on the right with a constant texture, facing the camera, so that
  // neither lights the other; `textures` are more plug-ins.
  auto scene = [&](const std::string& textures, const std::string& material) {
    return dir.write("scene.json", R"({"render": {"width": 16, "height": 16, "samples": 1, "seed": 1, "output": "unused.exr",
        "camera": {"position": [0, 0, 3], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 60}},
      "plugins": [{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.9, 0.9, 1]}},
        {"type": "GeomStaticMesh", "name": "lq", "params": {"vertices": [[-1.5, -0.6, 0], [-0.1, -0.6, 0], [-0.1, 0.6, 0],
          [-1.5, 0.6, 0]], "faces": [0, 1, 2, 0, 2, 3],
          "map_channels": [[1, [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], [0, 1, 2, 0, 2, 3]]]}},
        {"type": "GeomStaticMesh", "name": "rq", "params": {"vertices": [[0.1, -0.6, 0], [1.5, -0.6, 0], [1.5, 0.6, 0],
          [0.1, 0.6, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
        {"type": "BRDFDiffuse", "name": "grey", "params": {"color": [0.5, 0.5, 0.5]}},
        {"type": "TexAColorOp", "name": "plain", "params": {"color_a": [0.2, 0.5, 0.9, 1], "mode": 0}},
        {"type": "BRDFDiffuse", "name": "right", "params": {"color_tex": "@plain"}},
        {"type": "Node", "name": "left", "params": {"geometry": "@lq", "material": ")" +
                                 (material.empty() ? "@grey" : material) + R"("}},
        {"type": "Node", "name": "r", "params": {"geometry": "@rq", "material": "@right"}})" +
                                 textures + "]}");
  };
  // Rendered with the same thread count and seed as the cases, because the right half is later
  // compared for exact equality.
  const RunResult whole = runRender("-q -threads 2 -o " + dir.file("whole.exr") + " " + scene("", ""));
  ASSERT_EQ(whole.exitCode, 0) << whole.errors;
  const Image reference = readImage(dir.file("whole.exr"));
  // Fatal, since fixed pixel positions are read next.
  ASSERT_EQ(reference.width, 16);
  // Pixel (12, 8) lies on the right quad and (12, 1) in the sky above it: with 60 degrees at
  // distance 3, half the view is about 1.73 high and the quad reaches just 0.6. If both had the
  // same colour, the quad would not be in view and the comparisons below would prove nothing.
  ASSERT_GT(std::fabs(reference.pixel(12, 8)[0] - reference.pixel(12, 1)[0]), 0.05f) << "the right quad is seen";

  // The material for the texture cases: its colour comes from the texture "a", so each of those
  // cases must have a plug-in called "a" for the loop to be reached.
  const std::string loopMaterial = R"(, {"type": "BRDFDiffuse", "name": "m", "params": {"color_tex": "@a"}})";
  // Builds the full warning line without its newline, to be compared with whole lines of the
  // output. The depth of 32 is part of the text, so a change of that limit in the renderer has to
  // be made here as well.
  auto line = [](const std::string& plugin, const std::string& param) {
    return "warning: plugin \"" + plugin + "\", parameter \"" + param +
           "\": its input leads back to it (nested deeper than 32); it answers its default for the rest of the frame";
  };
  struct Case {
    const char* what;
    std::string textures, material;
    // A set of allowed lines, not a list that must be complete. In a loop of two plug-ins either
    // one may be where the depth limit is reached, so the test asks for at least one of the lines
    // and for no other.
    std::vector<std::string> warnings;  // the lines a loop may print; none for a scene without one
  } cases[] = {
      {"a Maya-style texture naming itself",
       R"(, {"type": "TexColorAndAlpha", "name": "a", "params": {"color_input": "@a"}})" + loopMaterial, "@m",
       {line("a", "color_input")}},
      {"two Max-style textures naming each other",
       R"(, {"type": "TexMix", "name": "a", "params": {"color1": "@b", "mix_amount": 0.5}},
          {"type": "TexMix", "name": "b", "params": {"color2": "@a", "mix_amount": 0.5}})" + loopMaterial, "@m",
       {line("a", "color1"), line("b", "color2")}},
      {"an XSI-style texture naming itself",
       R"(, {"type": "TexXSIColorCorrection", "name": "a", "params": {"xsi_color": "@a"}})" + loopMaterial, "@m",
       {line("a", "xsi_color")}},
      {"a standalone and a Maya-style texture naming each other",
       R"(, {"type": "TexAColorOp", "name": "a", "params": {"color_a": "@b", "mode": 0}},
          {"type": "TexMayaContrast", "name": "b", "params": {"value": "@a"}})" + loopMaterial, "@m",
       {line("a", "color_a"), line("b", "value")}},
      // Each level asks for both inputs: without the loop's end holding for
      // the frame, 2^32 calls a sample.
      {"a texture naming itself in both its inputs",
       R"(, {"type": "TexAColorOp", "name": "a", "params": {"color_a": "@a", "color_b": "@a", "mode": 3}})" +
           loopMaterial, "@m", {line("a", "color_a"), line("a", "color_b")}},
      {"a float input naming its own output",
       R"(, {"type": "TexAColorOp", "name": "a", "params": {"color_a": [1, 0.5, 0, 1], "mult_a": "@a::intensity"}})" +
           loopMaterial, "@m", {line("a", "mult_a")}},
      {"two Max-style layered textures naming each other in their lists",
       R"(, {"type": "TexLayeredMax", "name": "a", "params": {"textures": ["@b"]}},
          {"type": "TexLayeredMax", "name": "b", "params": {"textures": ["@a"]}})" + loopMaterial, "@m",
       {line("a", "textures"), line("b", "textures")}},
      {"a layered texture's list and a single input naming each other",
       R"(, {"type": "TexLayered", "name": "a", "params": {"textures": ["@b"]}},
          {"type": "TexColorAndAlpha", "name": "b", "params": {"color_input": "@a"}})" + loopMaterial, "@m",
       {line("a", "textures"), line("b", "color_input")}},
      {"a placement whose coverage reads the texture placed through it",
       R"(, {"type": "UVWGenMayaPlace2dTexture", "name": "p", "params": {"coverage_u_tex": "@a::out_intensity"}},
          {"type": "TexChecker", "name": "a", "params": {"uvwgen": "@p"}})" + loopMaterial, "@m",
       {line("p", "coverage_u_tex")}},
      {"a UVW generator naming itself",
       R"(, {"type": "UVWGenSwitch", "name": "s", "params": {"default": "@s"}},
          {"type": "TexChecker", "name": "a", "params": {"uvwgen": "@s"}})" + loopMaterial, "@m",
       {line("s", "default")}},
      {"UVW generators of two libraries naming each other",
       R"(, {"type": "UVWGenSwitch", "name": "s", "params": {"default": "@c"}},
          {"type": "xsiUVWGenChannel", "name": "c", "params": {"uvwgen": "@s"}},
          {"type": "TexChecker", "name": "a", "params": {"uvwgen": "@c"}})" + loopMaterial, "@m",
       {line("s", "default"), line("c", "uvwgen")}},
      {"a material naming itself", R"(, {"type": "MtlWrapper", "name": "w", "params": {"base_material": "@w"}})", "@w",
       {line("w", "base_material")}},
      {"two wrappers naming each other",
       R"(, {"type": "MtlWrapper", "name": "w", "params": {"base_material": "@v"}},
          {"type": "MtlWrapper", "name": "v", "params": {"base_material": "@w"}})", "@w",
       {line("w", "base_material"), line("v", "base_material")}},
      {"a two-sided material whose back is a wrapper of it",
       R"(, {"type": "Mtl2Sided", "name": "t", "params": {"front": "@grey", "back": "@w", "translucency": [0.5, 0.5, 0.5]}},
          {"type": "MtlWrapper", "name": "w", "params": {"base_material": "@t"}})", "@t",
       {line("t", "back"), line("w", "base_material")}},
      // Each level asks for both sides, or both layers: without the loop's
      // end holding for the frame, 2^32 calls a sample.
      {"a two-sided material naming itself on both sides",
       R"(, {"type": "Mtl2Sided", "name": "t", "params": {"front": "@t", "back": "@t"}})", "@t",
       {line("t", "front"), line("t", "back")}},
      {"a two-sided material naming itself without a back",
       R"(, {"type": "Mtl2Sided", "name": "t", "params": {"front": "@t"}})", "@t", {line("t", "front")}},
      {"a layered BRDF naming itself in two layers",
       R"(, {"type": "BRDFLayered", "name": "l", "params": {"brdfs": ["@l", "@grey", "@l"]}})", "@l",
       {line("l", "brdfs")}},
      {"a layered BRDF's weight and a texture naming each other",
       R"(, {"type": "BRDFLayered", "name": "l", "params": {"brdfs": ["@grey"], "weights": ["@a"]}},
          {"type": "TexColorAndAlpha", "name": "a", "params": {"color_input": "@a"}})", "@l",
       {line("a", "color_input"), line("l", "weights")}},
      {"a bump's deprecated texture in a loop of textures",
       R"(, {"type": "BRDFBump", "name": "b", "params": {"base_brdf": "@grey", "bump_tex": "@a", "bump_tex_mult": 0.5}},
          {"type": "TexMix", "name": "a", "params": {"color1": "@a", "mix_amount": 0.5}})", "@b",
       {line("a", "color1"), line("b", "bump_tex")}},
      {"occlusion naming the node whose material uses it",
       R"(, {"type": "TexDirt", "name": "a", "params": {"radius": 0.5, "render_nodes": ["@left"]}})" + loopMaterial, "@m", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removed first, so the image read back below can only come from this case.
    std::filesystem::remove(out);
    const RunResult r = runRender("-q -threads 2 -o " + out + " " + scene(c.textures, c.material));
    ASSERT_EQ(r.exitCode, 0) << r.errors.substr(0, 2000);
    EXPECT_EQ(r.errors.find("Sanitizer"), std::string::npos) << r.errors.substr(0, 2000);
    EXPECT_EQ(r.errors.find("runtime error"), std::string::npos) << r.errors.substr(0, 2000);
    // Each line is one of the loop's, once; a loop says at least one.
    std::vector<std::string> said;
    // Splits the output into lines. `end` is set at the start of each pass and carried into the
    // step, and a last line without a newline is still taken. Empty output never enters the loop
    // and leaves `said` empty.
    for (size_t at = 0, end; at < r.errors.size(); at = end + 1) {
      end = r.errors.find('\n', at);
      if (end == std::string::npos) end = r.errors.size();
      said.push_back(r.errors.substr(at, end - at));
    }
    for (const std::string& l : said) {
      // The whole line must match, so a warning with the wrong plug-in or parameter fails just
      // like an unrelated message.
      EXPECT_NE(std::find(c.warnings.begin(), c.warnings.end(), l), c.warnings.end()) << l;
      // Both threads and many samples run into the same loop, yet a line may appear once in the
      // frame.
      EXPECT_EQ(std::count(said.begin(), said.end(), l), 1) << "once a frame: " << l;
    }
    // True on both sides or on neither: a loop must be reported, and the occlusion case, which has
    // no loop, must stay silent.
    EXPECT_EQ(said.empty(), c.warnings.empty()) << r.errors;
    const Image image = readImage(out);
    ASSERT_EQ(image.width, 16);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++)
        for (int k = 0; k < 4; k++) {
          const float v = image.pixel(x, y)[k];
          // Checked over the whole picture, the looping half included: the default value that ends
          // a loop must not turn into an infinity or NaN on its way through the material.
          ASSERT_TRUE(std::isfinite(v)) << x << ", " << y;
          // Columns 8 to 15 are the right half. The left quad ends at x = -0.1, short of the
          // middle, so nothing of it falls there, and the values must equal the reference exactly
          // in all four channels.
          if (x >= 8) ASSERT_EQ(v, reference.pixel(x, y)[k]) << x << ", " << y << ", channel " << k;
        }
  }
}

// A sampling `subdivs` parameter past its documented bound (1024 either way,
// about a million samples at a point) in each family that squares one: the
// render ends (exit 0) with one line naming the plug-in, the parameter and
// the value used; the bound itself says nothing. The plug-ins stand in the
// scene unused (lights off, no node, no environment), so that the frame is
// cheap whatever they take.
TEST(RenderBadInputTest, SubdivisionsPastTheirBoundAreTakenAtTheBoundWithOneLine) {
  TempFolder dir;
  const std::string out = dir.file("out.exr");
  struct Case {
    const char* type;
    const char* param;
    // Pasted directly after the tested parameter's value, so it begins with a comma when it is not
    // empty.
    const char* extra;  // more of the plug-in's parameters
  } cases[] = {
      {"BRDFPhong", "subdivs", ""},
      {"BRDFGlassGlossy", "subdivs", ""},
      {"BRDFSampled", "subdivs", ""},
      {"LightOmni", "shadowSubdivs", R"(, "enabled": false, "shadowRadius": 0.5)"},
      {"LightSphere", "subdivs", R"(, "enabled": false)"},
      {"EnvironmentFog", "subdivs", ""},
  };
  // The sign survives the limit: 100000 becomes 1024 and -5000 becomes -1024. The value 1024
  // itself is still allowed and must not be reported, which fixes the comparison as "greater than"
  // rather than "at least".
  struct Value {
    int given;
    const char* used;  // null: no line
  } values[] = {{100000, "1024"}, {-5000, "-1024"}, {1024, nullptr}};
  for (const Case& c : cases)
    for (const Value& v : values) {
      SCOPED_TRACE(std::string(c.type) + " " + std::to_string(v.given));
      const std::string scene = dir.write("scene.json",
          R"({"render": {"width": 16, "height": 16, "samples": 1, "seed": 1, "output": "unused.exr",
              "camera": {"position": [0, 0, 3], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 60}},
            "plugins": [{"type": "GeomStaticMesh", "name": "q", "params": {"vertices": [[-1, -1, 0], [1, -1, 0], [1, 1, 0],
                [-1, 1, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
              {"type": "BRDFDiffuse", "name": "grey", "params": {"color": [0.5, 0.5, 0.5]}},
              {"type": "Node", "name": "n", "params": {"geometry": "@q", "material": "@grey"}},
              {"type": ")" + std::string(c.type) + R"(", "name": "p", "params": {")" + c.param + R"(": )" +
                                                 std::to_string(v.given) + c.extra + "}}]}");
      std::filesystem::remove(out);
      const RunResult r = runRender("-q -threads 2 -o " + out + " " + scene);
      ASSERT_EQ(r.exitCode, 0) << r.errors.substr(0, 2000);
      EXPECT_EQ(r.errors.find("Sanitizer"), std::string::npos) << r.errors.substr(0, 2000);
      EXPECT_EQ(r.errors.find("runtime error"), std::string::npos) << r.errors.substr(0, 2000);
      // For 100000 on BRDFPhong this gives: plugin "p", parameter "subdivs": 100000 asks for more
      // than 1024 subdivisions; 1024 is used. It is built for the silent value too, with an empty
      // text in place of the null pointer, but is not looked for then.
      const std::string line = "warning: plugin \"p\", parameter \"" + std::string(c.param) + "\": " +
                               std::to_string(v.given) + " asks for more than 1024 subdivisions; " +
                               (v.used ? v.used : "") + " is used\n";
      size_t lines = 0;
      // A piece of the message that contains neither the plug-in nor the value. Counting it also
      // finds a second warning with other wording around it, which a search for the full line
      // would miss.
      const std::string mark = "subdivisions;";
      for (size_t at = r.errors.find(mark); at != std::string::npos; at = r.errors.find(mark, at + 1)) lines++;
      // Exactly one line for a value past the bound, however many samples or threads would ask for
      // it, and none for the bound itself.
      EXPECT_EQ(lines, v.used ? 1u : 0u) << r.errors;
      if (v.used) EXPECT_NE(r.errors.find(line), std::string::npos) << r.errors;
      EXPECT_TRUE(std::filesystem::exists(out));
    }
}

// Every class identifier is one class's: the folders the demo loads, with the
// renderer's own Node, report no duplicate.
TEST(RenderBadInputTest, ClassIdentifiersAreUniqueAcrossThePluginFolders) {
  TempFolder dir;
  const std::string scene = dir.write("scene.json", R"({"render": {"width": 2, "height": 2, "samples": 1, "output": ")" +
                                                        dir.file("out.exr") + R"("}})");
  // Both folders go into one argument, separated by a semicolon. The quotes are needed because a
  // shell would otherwise end the command at the semicolon.
  RunResult r = runRender("-q -plugindir \"" + std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR + "\" " + scene);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  // Stricter than the search for the duplicate message below: a library in either folder that
  // fails to load or warns about anything also fails the test.
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.errors.find("Duplicate plugin IDs"), std::string::npos) << r.errors;
}

}  // namespace

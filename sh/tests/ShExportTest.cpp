// The text exports and the names: the XML of every mode is well formed
// (xmllint, an independent parser) and holds the format's elements in their
// numbers, exactly as written for the smallest files; the OBJ reads back
// through the project's OBJ reader with its offsets; the frame-number rules
// as one table; a file that cannot be created is answered with its path.
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/FileBytes.h"
#include "platform/testing/TempFolder.h"
#include "sh/ShExport.h"
#include "sh/ShFileNames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

std::string readText(const std::string& path) { return readFileBytes(path); }

// The output of a command, and its exit status.
std::string run(const std::string& command, int& status) {
  std::string out;
  // popen captures standard output alone, so the redirection is what brings the parser's error
  // messages into the text a failing assertion prints.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return status = -1, out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), p)) > 0;) out.append(buffer, n);
  // pclose gives a wait status, not the bare exit code. Comparing it with 0 is sound, since 0
  // means a normal exit with code 0; other values would have to be decoded first.
  status = pclose(p);
  return out;
}

// The values of XPath expressions over one file, through one xmllint run:
// each as text, or empty when xmllint failed.
std::vector<std::string> xpathValues(const std::string& path, const std::vector<std::string>& expressions) {
  // Builds one call such as concat(count(//a),'|',count(//b)), so a single process answers the
  // whole list. XPath's concat takes at least two arguments, so a list of one expression would
  // fail. The expressions stand inside double quotes and the path inside single quotes of a shell
  // command, so neither may contain its own quote.
  std::string concat = "concat(";
  for (size_t i = 0; i < expressions.size(); i++) concat += (i ? ",'|'," : "") + expressions[i];
  int status = 0;
  std::string out = run("xmllint --xpath \"" + concat + ")\" '" + path + "'", status);
  // The empty list trips the caller's size assertion before an element is read.
  if (status != 0) return {};
  if (!out.empty() && out.back() == '\n') out.pop_back();
  std::vector<std::string> values;
  size_t start = 0;
  // Splitting at the bars keeps empty values, so n expressions give n values as long as no value
  // contains a bar itself. The piece after the last bar is added below the loop.
  for (size_t bar; (bar = out.find('|', start)) != std::string::npos; start = bar + 1) values.push_back(out.substr(start, bar - start));
  values.push_back(out.substr(start));
  return values;
}

// Owns the text and numbers that a ShXmlObject refers to by bare pointer, so it has to outlive the
// write and stay where it is.
struct XmlObjectData {
  std::string name;
  std::vector<float> values;
};

}  // namespace

TEST(ShXmlExport, EveryModeIsWellFormedAndHoldsItsElements) {
  TempFolder folder;
  for (int mode = 0; mode <= 3; mode++) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const bool one = shModeIsOneObject(mode), rgb = shModeIsInterreflected(mode);
    // Modes 0 and 2 are written per normal, modes 1 and 3 per vertex, so both distributions meet
    // one-channel and three-channel data across the loop.
    const ShFileHeader h = makeShFileHeader(mode, mode % 2 == 0, true, 3, 12, 2);
    const int channels = rgb ? 3 : 1, functions[3] = {4, 1, 3};
    const int numObjects = one ? 1 : 3;
    // Sized before the loop and not grown afterwards: a reallocation would move the strings and
    // leave the pointers stored in `objects` dangling.
    std::vector<XmlObjectData> data(numObjects);
    std::vector<ShXmlObject> objects(numObjects);
    long points = 0;
    for (int i = 0; i < numObjects; i++) {
      data[i].name = "node <" + std::to_string(i) + "> & co";  // markup in a name stays text
      // Three bands give 9 coefficients per function and channel. Steps of one half from -3 are
      // exact in float and include negative numbers.
      for (int v = 0; v < functions[i] * 9 * channels; v++) data[i].values.push_back(0.5f * v - 3);
      objects[i] = {data[i].name.c_str(), functions[i], data[i].values.data()};
      // Ends at 4 for a one-object file and 4 + 1 + 3 = 8 otherwise. Mode 0 therefore expects 36
      // <f> elements, mode 3 expects 72 each of <r>, <g> and <b> and no <f>.
      points += functions[i];
    }
    const std::string path = folder.file("mode" + std::to_string(mode) + ".xml");
    std::string failure;
    ASSERT_TRUE(writeShXml(path.c_str(), h, objects.data(), numObjects, failure)) << failure;
    int status = 0;
    const std::string lint = run("xmllint --noout '" + path + "'", status);
    ASSERT_EQ(status, 0) << lint;
    // Each element's count as the format has it, and two values as text.
    const std::vector<std::pair<std::string, long>> counts = {
        {"TeskSphericalHarmonics/header", 1},
        {"header/numObjects", one ? 0 : 1},
        {"header/space", one ? 1 : 0},
        {"header/bounces", rgb ? 1 : 0},
        {"body/node", one ? 0 : 3},
        {"body//name", numObjects},
        {"floatCoeffs", numObjects},
        {h.distribution ? "floatCoeffs/normal" : "floatCoeffs/vertex", points},
        {"index", points},
        {"values/f", rgb ? 0 : points * 9},
        {"values/r", rgb ? points * 9 : 0},
        {"values/g", rgb ? points * 9 : 0},
        {"values/b", rgb ? points * 9 : 0},
    };
    std::vector<std::string> expressions;
    for (const auto& [element, n] : counts) expressions.push_back("count(//" + element + ")");
    // These two go after the counts, so their answers sit at counts.size() and counts.size() + 1.
    expressions.push_back("string(//numCoeffs)");
    // string() takes the first matching node and resolves its entities, so comparing with the raw
    // name proves that the markup was escaped on the way out and nothing else was changed.
    expressions.push_back("string(//name)");
    const std::vector<std::string> values = xpathValues(path, expressions);
    ASSERT_EQ(values.size(), expressions.size());
    for (size_t i = 0; i < counts.size(); i++) EXPECT_EQ(values[i], std::to_string(counts[i].second)) << counts[i].first;
    // The header's count includes the channels: 9 for occlusion, 27 for interreflection.
    EXPECT_EQ(values[counts.size()], std::to_string(9 * channels));
    EXPECT_EQ(values[counts.size() + 1], data[0].name);
    const std::string text = readText(path);
    EXPECT_EQ(text.back(), '>');  // no final line break
  }
}

TEST(ShXmlExport, TheSmallestFilesAreWrittenLineForLine) {
  TempFolder folder;
  const float occlusion[1] = {0.25f};
  // These values are exact within six decimals, so the expected text does not hinge on rounding.
  const float rgb[3] = {1, 0.5f, -0.125f};
  const ShXmlObject one{"ball", 1, occlusion}, all{"box", 1, rgb};
  std::string failure;
  ASSERT_TRUE(writeShXml(folder.file("a.xml").c_str(), makeShFileHeader(0, false, false, 1, 5, 0), &one, 1, failure));
  EXPECT_EQ(readText(folder.file("a.xml")),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<TeskSphericalHarmonics>\n\t<header>\n"
            "\t\t<version>1.000</version>\n\t\t<mode>One object occlusion spherical harmonics</mode>\n"
            "\t\t<distribution>per vertex</distribution>\n\t\t<space>world</space>\n\t\t<bands>1</bands>\n"
            "\t\t<subdivs>5</subdivs>\n\t\t<numChannels>1</numChannels>\n\t\t<numCoeffs>1</numCoeffs>\n\t</header>\n"
            "\t<body>\n\t\t<name>ball</name>\n\t\t<numFunctions>1</numFunctions>\n\t\t<floatCoeffs>\n"
            "\t\t\t<vertex>\n\t\t\t\t<index>0</index>\n\t\t\t\t<values>\n\t\t\t\t\t<f>0.250000</f>\n"
            "\t\t\t\t</values>\n\t\t\t</vertex>\n\t\t</floatCoeffs>\n\t</body>\n</TeskSphericalHarmonics>");
  // Even a single object gets a <node> with its index in an all-objects mode, while the one-object
  // form above puts the name straight into <body>. The header swaps <space> for <numObjects> and
  // gains <bounces>.
  ASSERT_TRUE(writeShXml(folder.file("b.xml").c_str(), makeShFileHeader(3, true, false, 1, 7, 4), &all, 1, failure));
  EXPECT_EQ(readText(folder.file("b.xml")),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<TeskSphericalHarmonics>\n\t<header>\n"
            "\t\t<version>1.000</version>\n\t\t<mode>All objects interreflected spherical harmonics</mode>\n"
            "\t\t<distribution>per normal</distribution>\n\t\t<numObjects>1</numObjects>\n\t\t<bands>1</bands>\n"
            "\t\t<subdivs>7</subdivs>\n\t\t<bounces>4</bounces>\n\t\t<numChannels>3</numChannels>\n"
            "\t\t<numCoeffs>3</numCoeffs>\n\t</header>\n\t<body>\n\t\t<node>\n\t\t\t<objectIdx>0</objectIdx>\n"
            "\t\t\t<name>box</name>\n\t\t\t<numFunctions>1</numFunctions>\n\t\t\t<floatCoeffs>\n"
            "\t\t\t\t<normal>\n\t\t\t\t\t<index>0</index>\n\t\t\t\t\t<values>\n\t\t\t\t\t\t<r>1.000000</r>\n"
            "\t\t\t\t\t\t<g>0.500000</g>\n\t\t\t\t\t\t<b>-0.125000</b>\n\t\t\t\t\t</values>\n\t\t\t\t</normal>\n"
            "\t\t\t</floatCoeffs>\n\t\t</node>\n\t</body>\n</TeskSphericalHarmonics>");
}

TEST(ShObjExport, TheMeshesReadBackWithTheirCountsAndOffsets) {
  TempFolder folder;
  // A quad (two faces, one normal) and a triangle with a face stride of 6
  // (the bake's faces carry three more ints each).
  const Vector quadV[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  const Vector quadN[1] = {{0, 1, 0}};
  const int quadFV[6] = {0, 1, 2, 0, 2, 3}, quadFN[6] = {0, 0, 0, 0, 0, 0};
  const Vector triV[3] = {{2, 0, 0}, {3, 0, 0}, {2, 1, 0.5f}};
  const Vector triN[3] = {{0, 0, 1}, {0, 0.6f, 0.8f}, {0.6f, 0, 0.8f}};
  // The -7s are filler behind the face's three corners. A writer that took them for indices, or
  // stepped by 3 instead of the stride, would carry them into the faces read back.
  const int triFV[6] = {2, 1, 0, -7, -7, -7}, triFN[6] = {0, 2, 1, -7, -7, -7};
  const ShObjObject objects[2] = {{"quad", quadV, 4, quadN, 1, quadFV, quadFN, 2, 3},
                                  {"tri", triV, 3, triN, 3, triFV, triFN, 1, 6}};
  const std::string path = folder.file("meshes.obj");
  std::string failure;
  ASSERT_TRUE(writeShObj(path.c_str(), objects, 2, failure)) << failure;
  // rfind with position 0 can match at the start alone, so this tests the beginning of the text
  // without searching the rest.
  EXPECT_EQ(readText(path).rfind("# Generated by Tesk Spherical Harmonics Engine\n\ng quad\nv 0.000000 0.000000 0.000000\n", 0), 0u);
  ObjMesh mesh;
  std::string error;
  ASSERT_TRUE(readObjMesh(path, mesh, error)) << error;
  ASSERT_EQ(mesh.vertices.size(), 7u);
  ASSERT_EQ(mesh.normals.size(), 4u);
  ASSERT_EQ(mesh.numFaces(), 3);
  // OBJ numbers vertices and normals through the whole file, so the triangle's indices are shifted
  // by what the quad wrote: corners 2, 1, 0 become 6, 5, 4 after 4 vertices, and normals 0, 2, 1
  // become 1, 3, 2 after one normal.
  const std::vector<int> faces = {0, 1, 2, 0, 2, 3, 6, 5, 4}, normalFaces = {0, 0, 0, 0, 0, 0, 1, 3, 2};
  EXPECT_EQ(mesh.faces, faces);
  EXPECT_EQ(mesh.normalFaces, normalFaces);
  EXPECT_EQ(mesh.vertices[6], triV[2]);
  // Entry 2 is the triangle's second normal, behind the quad's one. Six decimals need not give
  // back the same float for 0.6, hence the tolerance; the vertex above has coordinates that
  // survive exactly.
  EXPECT_NEAR(mesh.normals[2].y, 0.6f, 1e-6f);
}

TEST(ShExport, AFileThatCannotBeCreatedIsAnsweredWithItsPath) {
  const float v[1] = {1};
  const ShXmlObject x{"a", 1, v};
  // No vertices, normals or faces, so the null arrays have nothing to be read from.
  const ShObjObject o{"a", nullptr, 0, nullptr, 0, nullptr, nullptr, 0, 3};
  std::string failure;
  EXPECT_FALSE(writeShXml("/nonexistent/out.xml", makeShFileHeader(1, false, false, 1, 2, 0), &x, 1, failure));
  EXPECT_EQ(failure, "cannot create \"/nonexistent/out.xml\" (No such file or directory)");
  EXPECT_FALSE(writeShObj("/nonexistent/out.obj", &o, 1, failure));
  EXPECT_EQ(failure, "cannot create \"/nonexistent/out.obj\" (No such file or directory)");
  // On Linux /dev/full opens normally and fails once data reaches it. A text this short can wait
  // in the stream's buffer until the flush, so the writer has to report errors from there too, not
  // just from opening.
  EXPECT_FALSE(writeShObj("/dev/full", &o, 1, failure));
  EXPECT_EQ(failure, "cannot write \"/dev/full\" (No space left on device)");
}

TEST(ShFileNames, FrameNumbersStripsAndComparisons) {
  struct Append {
    const char* base;
    int frame;
    const char* ext;
    const char* expected;
  };
  // Four digits is a minimum, not a limit: 7 becomes 0007 but 12345 stays whole. The number goes
  // at the end of the string, so the extension has to be appended after it.
  const Append appends[] = {{"C:\\temp", 7, ".trsh", "C:\\temp0007.trsh"}, {"C:\\temp", 7, ".xml", "C:\\temp0007.xml"},
                            {"C:\\temp", 7, ".obj", "C:\\temp0007.obj"},   {"shot", 12345, ".trsh", "shot12345.trsh"},
                            {"shot", 0, "", "shot0000"},                   {"", 12, "", "0012"}};
  for (const Append& a : appends) {
    SCOPED_TRACE(a.expected);
    CharString s(a.base);
    appendFrameNumber(s, a.frame);
    s.append(a.ext);
    EXPECT_STREQ(s.ptr(), a.expected);
  }
  struct Strip {
    const char* name;
    const char* expected;
    bool framed;
  };
  // The extension is removed whether or not a frame number precedes it; the result tells whether
  // four digits went as well. "012" is too short and "00a2" is not all digits, so both stay, and a
  // name that is nothing but a number ends up empty.
  const Strip strips[] = {{"shot0012.trsh", "shot", true},      {"shot.trsh", "shot", false},
                          {"C:\\sh\\shot0000.trsh", "C:\\sh\\shot", true}, {"0012.trsh", "", true},
                          {"012.trsh", "012", false},             {"shot00a2.trsh", "shot00a2", false},
                          {"a.trsh", "a", false},                 {"trsh", "trsh", false},
                          {"", "", false}};
  for (const Strip& s : strips) {
    SCOPED_TRACE(s.name);
    CharString name(s.name);
    EXPECT_EQ(stripFrameSuffix(name), s.framed);
    // The pointer may be null for an empty string, and EXPECT_STREQ holds null and "" to be
    // different.
    EXPECT_STREQ(name.ptr() ? name.ptr() : "", s.expected);
  }
  struct Same {
    const char* a;
    const char* b;
    bool same;
  };
  // Both kinds of slash end a folder. The rows hold the second path to ending in the first one's
  // bare name: "x/yshot" matches "shot", "a/shots" does not, and an empty bare name, as left by
  // "dir\", matches whatever it is compared with.
  const Same sames[] = {{"C:\\bake\\shot", "D:/other/shot", true}, {"shot", "shot", true},
                        {"sh/shot", "shot", true},                {"shot", "x/yshot", true},
                        {"shot", "shoe", false},                  {"a/shot", "a/shots", false},
                        {"", "anything", true},                   {"dir\\", "other", true}};
  for (const Same& s : sames) {
    SCOPED_TRACE(std::string(s.a) + " | " + s.b);
    EXPECT_EQ(sameFileName(s.a, s.b), s.same);
  }
}

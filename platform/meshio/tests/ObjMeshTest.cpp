#include "platform/meshio/ObjMesh.h"

#include "platform/meshio/QuotedText.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace TUtils;

namespace {

std::string writeTemp(const std::string& text) {
  char name[] = "/tmp/objmesh-XXXXXX";
  int fd = mkstemp(name);
  close(fd);
  std::ofstream(name) << text;
  return name;
}

TEST(ObjMesh, ReadsTheSharedMeshes) {
  TESK_REQUIRE_TEST_DATA();
  struct Case {
    const char* file;
    bool hasUvs, hasNormals;
  } cases[] = {{"stanford-bunny.obj", false, false}, {"spot.obj", true, false}, {"teapot.obj", false, false}};
  for (const Case& c : cases) {
    ObjMesh mesh;
    std::string error;
    ASSERT_TRUE(readObjMesh(std::string(TESK_DATA_DIR) + "/meshes/" + c.file, mesh, error)) << error;
    EXPECT_GT(mesh.numFaces(), 100) << c.file;
    EXPECT_EQ(!mesh.uvFaces.empty(), c.hasUvs) << c.file;
    EXPECT_EQ(!mesh.normalFaces.empty(), c.hasNormals) << c.file;
    for (int v : mesh.faces) ASSERT_LT(v, int(mesh.vertices.size()));
  }
}

TEST(ObjMesh, PolygonsNegativeIndicesAndErrors) {
  ObjMesh mesh;
  std::string error;
  std::string quad = writeTemp("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/1 -1/1\n");
  ASSERT_TRUE(readObjMesh(quad, mesh, error)) << error;
  EXPECT_EQ(mesh.faces, (std::vector<int>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(mesh.uvFaces.size(), 6u);
  EXPECT_TRUE(mesh.normalFaces.empty());
  std::remove(quad.c_str());

  // A corner quoted in a message is cut to its first characters.
  const std::string longCorner = "1/" + std::string(500000, 'x');
  const std::string longIndex(100000, '9');
  struct Bad {
    std::string text;
    std::string message;
  } bad[] = {{"v 0 0 0\nf 1 1 " + longCorner + "\n",
              ":2: malformed face corner \"1/" + std::string(maxQuotedLength - 2, 'x') + "...\""},
             {"v 0 0 0\nf 1 1 " + longIndex + "\n", ":2: vertex index out of range in \"" + longIndex.substr(0, maxQuotedLength) + "...\""},
             {"v 0 0 0\nf 1 1 1/" + longIndex + "\n",
              ":2: texture index out of range in \"1/" + longIndex.substr(0, maxQuotedLength - 2) + "...\""},{"v 0 0 0\nf 1 2 3\n", ":2: vertex index out of range"},
             {"v 0 0\n", ":1: malformed \"v\" line"},
             {"v 0 0 0\nv 0 0 0\nv 0 0 0\nf 1 2\n", ":4: face with fewer than three corners"},
             {"v 0 0 0\nf 1/x 1 1\n", ":2: malformed face corner"},
             {"v 0 0 0\nf 1/1 1 1\n", ":2: texture index out of range"},
             {"v 0 0 0\nv 1 0 0\nv 0 1 0\n", ": the OBJ file has no faces"},
             {"# nothing\n", ": the OBJ file has no faces"},
             {"", ": the OBJ file has no faces"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message.substr(0, 80));
    std::string path = writeTemp(b.text);
    EXPECT_FALSE(readObjMesh(path, mesh, error));
    EXPECT_NE(error.find(path + b.message), std::string::npos) << error.substr(0, 400);
    EXPECT_LT(error.size(), path.size() + 120) << error.substr(0, 400);
    std::remove(path.c_str());
  }
  EXPECT_FALSE(readObjMesh("/nonexistent.obj", mesh, error));
  EXPECT_EQ(error, "Cannot open OBJ file \"/nonexistent.obj\": it cannot be opened (No such file or directory)");
}

// Inputs that are no mesh file or that would never end: each refused by name,
// at once, without reading more than a line's limit.
// A polygon's fan keeps the polygon's own edges visible and hides its
// diagonals, so that smoothed meshes see a quad as one face; ten triangles
// share an int.
TEST(ObjMesh, FanDiagonalsAreHiddenEdges) {
  std::string text = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv -1 0.5 0\n";
  text += "f 1 2 3\n";        // triangle 0: all visible
  text += "f 1 2 3 4\n";      // triangles 1, 2: diagonal 0-2 hidden
  text += "f 1 2 3 4 5\n";    // triangles 3, 4, 5: diagonals 0-2 and 0-3 hidden
  for (int i = 0; i < 6; i++) text += "f 1 2 3\n";  // triangles 6..11
  const std::string path = writeTemp(text);
  ObjMesh mesh;
  std::string error;
  ASSERT_TRUE(readObjMesh(path, mesh, error)) << error;
  std::remove(path.c_str());
  ASSERT_EQ(mesh.numFaces(), 12);
  const int expected[12] = {7, 3, 6, 3, 2, 6, 7, 7, 7, 7, 7, 7};
  ASSERT_EQ(mesh.edgeVisibility.size(), 2u);
  for (int f = 0; f < 12; f++) {
    SCOPED_TRACE("triangle " + std::to_string(f));
    EXPECT_EQ((mesh.edgeVisibility[size_t(f / 10)] >> (3 * (f % 10))) & 7, expected[f]);
  }
}

TEST(ObjMesh, NonFilesLongLinesAndHiddenBytesAreRefused) {
  char pattern[] = "/tmp/objmesh-dir-XXXXXX";
  const std::filesystem::path dir = mkdtemp(pattern);
  const std::string fifo = (dir / "pipe.obj").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory_symlink(dir, dir / "link.obj");
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  const std::string tri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  struct Case {
    const char* what;
    std::string path;
    std::string message;
  } cases[] = {
      {"folder", dir.string(), "\"" + dir.string() + "\": it is not a regular file"},
      {"symbolic link to a folder", (dir / "link.obj").string(), "link.obj\": it is not a regular file"},
      {"FIFO", fifo, "pipe.obj\": it is not a regular file"},
      {"endless device", "/dev/zero", "\"/dev/zero\": it is not a regular file"},
      // Regular to fstat, EIO on read, as a failing disk or mount gives.
      {"read error after the open", "/proc/self/mem",
       "Cannot read OBJ file \"/proc/self/mem\": it cannot be read (Input/output error)"},
      {"line beyond the limit", write("long.obj", tri + "# " + std::string(maxObjLineLength, 'x') + "\nf 1 2 3\n"),
       "long.obj:4: a line longer than"},
      {"NUL inside an index", write("nul.obj", tri + std::string("f 1 2 3\0""7\n", 10)), "nul.obj:4: malformed face corner"},
  };
  ObjMesh mesh;
  std::string error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(readObjMesh(c.path, mesh, error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // A line just at the limit is read.
  EXPECT_TRUE(readObjMesh(write("at.obj", tri + "#" + std::string(maxObjLineLength - 1, 'x') + "\nf 1 2 3\n"), mesh, error))
      << error;
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// What `>> float` makes of a number text: the reference the reader's numbers
// must match bit for bit, refusals included.
bool streamFloat(const std::string& text, float& value) {
  value = 0;
  std::istringstream in(text);
  return bool(in >> value);
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The x of a one-vertex file "v <text> 0 0" (a face makes it a mesh), and
// the stream's reading of the same vertex.
bool readX(const std::string& text, float& x, std::string& error) {
  const std::string path = writeTemp("v " + text + " 0 0\nf 1 1 1\n");
  ObjMesh mesh;
  const bool ok = readObjMesh(path, mesh, error);
  std::remove(path.c_str());
  x = ok ? mesh.vertices[0].x : 0;
  return ok;
}

bool streamX(const std::string& text, float& x) {
  float rest[2];
  std::istringstream in(text + " 0 0");
  return bool(in >> x >> rest[0] >> rest[1]);
}

TEST(ObjMesh, NumbersReadAsTheStreamReadsThem) {
  // Signs, bare points and exponents, texts the stream refuses (an exponent
  // without digits, words, hexadecimal), underflow and overflow.
  const char* texts[] = {"1",       "+1.5",        "-0",           "-0.0",         ".5",        "5.",
                         "00001.5e-0003", "1e5",   "1E+5",         "2.5e-3",       "1e",        "1e+",
                         "-.e1",    ".",           "-",            "+",            "inf",       "nan",
                         "0x1p3",   "1e-50",       "1.4e-45",      "1e-39",        "3.4028235e38", "3.4028236e38",
                         "-1e39",   "1e999",       "0.1000000000000000055511151231257827021181583404541015625",
                         "16777217", "1.00000005960464477539062500001", "7.038531e-26"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    float expected, got;
    std::string error;
    const bool accepted = streamX(text, expected);
    ASSERT_EQ(readX(text, got, error), accepted) << error;
    if (accepted) EXPECT_TRUE(sameBits(got, expected)) << got << " vs " << expected;
    else EXPECT_NE(error.find(":1: malformed \"v\" line"), std::string::npos) << error;
  }
  // After the coordinates a line may hold more numbers (a weight, a vertex colour) or a comment; a
  // number glued to other text, or words after the numbers, are refused by line.
  ObjMesh mesh;
  std::string error;
  const std::string path = writeTemp("v 1.5 0.25 2 1\nv 1e5 0.5 7 0.2 0.4 0.6 # colour\nvt 0.5 0.5 1e999\nvt 1 2\nf 1 2 1\n");
  ASSERT_TRUE(readObjMesh(path, mesh, error)) << error;
  std::remove(path.c_str());
  EXPECT_EQ(mesh.vertices, (std::vector<Vector>{{1.5f, 0.25f, 2}, {1e5f, 0.5f, 7}}));
  ASSERT_EQ(mesh.uvs.size(), 2u);
  EXPECT_EQ(mesh.uvs[0], Vector(0.5f, 0.5f, FLT_MAX));  // the stream's value on an overflow
  EXPECT_EQ(mesh.uvs[1], Vector(1, 2, 0));
  const struct {
    const char* line;
    const char* message;
  } junk[] = {{"v 1.5.25 2 3", ":1: malformed \"v\" line"},
              {"v 1 2 3abc", ":1: malformed \"v\" line"},
              {"v 1 2 3 abc", ":1: text after the numbers of a \"v\" line: \"abc\""},
              {"v 1 2 3 4 5x", ":1: text after the numbers of a \"v\" line: \"5x\""},
              {"vn 0 0 1 \x1b[2J", ":1: text after the numbers of a \"vn\" line: \"\\x1b[2J\""},
              {"vt 1 2 x", ":1: text after the numbers of a \"vt\" line: \"x\""}};
  for (const auto& j : junk) {
    SCOPED_TRACE(j.line);
    const std::string bad = writeTemp(std::string(j.line) + "\nv 0 0 0\nf 1 2 1\n");
    EXPECT_FALSE(readObjMesh(bad, mesh, error));
    EXPECT_NE(error.find(bad + j.message), std::string::npos) << error;
    std::remove(bad.c_str());
  }
}

// Many random decimals of every magnitude a mesh holds, against the stream.
TEST(ObjMesh, RandomDecimalsMatchTheStream) {
  std::mt19937 random(7);
  std::string text;
  std::vector<std::string> numbers;
  for (int i = 0; i < 20000; i++) {
    const int digits = 1 + int(random() % 12);
    std::string n = random() % 2 ? "-" : "";
    for (int d = 0; d < digits; d++) n += char('0' + random() % 10);
    n.insert(n.size() - size_t(random() % digits), 1, '.');
    if (random() % 3 == 0) n.append("e").append(std::to_string(int(random() % 76) - 50));
    numbers.push_back(n);
    text.append("v ").append(n).append(" 0 0\n");
  }
  const std::string path = writeTemp(text + "f 1 1 1\n");
  ObjMesh mesh;
  std::string error;
  ASSERT_TRUE(readObjMesh(path, mesh, error)) << error;
  std::remove(path.c_str());
  ASSERT_EQ(mesh.vertices.size(), numbers.size());
  for (size_t i = 0; i < numbers.size(); i++) {
    float expected;
    ASSERT_TRUE(streamFloat(numbers[i], expected)) << numbers[i];
    ASSERT_TRUE(sameBits(mesh.vertices[i].x, expected)) << numbers[i];
  }
}

// Files of several megabytes are read in blocks: lines that cross a block's
// end, a line just at the limit and one beyond it anywhere in the file.
TEST(ObjMesh, LinesAcrossBlocksOfALargeFile) {
  struct Case {
    const char* what;
    size_t longLineAt;  // where a long comment starts, in bytes
    size_t longLength;  // its length without the '#'
    bool accepted;
  } cases[] = {{"no long line", 0, 0, true},
               {"a line at the limit across the first block's end", (3u << 20) + 12345, maxObjLineLength - 1, true},
               {"a line beyond the limit across the first block's end", (3u << 20) + 777, maxObjLineLength, false},
               {"a line beyond the limit late in the file", 9u << 20, maxObjLineLength, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    int lines = 0, longLine = 0, vertices = 0;
    const std::string filler = "# " + std::string(997, 'x') + "\n";
    while (text.size() < (11u << 20)) {
      if (c.longLength && !longLine && text.size() >= c.longLineAt) {
        text.append("#").append(c.longLength, 'y').append("\n");
        longLine = ++lines;
      }
      text.append(filler).append("v ").append(std::to_string(vertices++)).append(" 1 2\n");
      lines += 2;
    }
    text += "f 1 2 -1";  // the last line has no end
    const std::string path = writeTemp(text);
    ObjMesh mesh;
    std::string error;
    EXPECT_EQ(readObjMesh(path, mesh, error), c.accepted) << error;
    std::remove(path.c_str());
    if (!c.accepted) {
      EXPECT_NE(error.find(std::string(":").append(std::to_string(longLine)).append(": a line longer than")), std::string::npos)
          << error;
      continue;
    }
    ASSERT_EQ(int(mesh.vertices.size()), vertices);
    for (int i = 0; i < vertices; i++) ASSERT_EQ(mesh.vertices[size_t(i)], Vector(float(i), 1, 2)) << i;
    EXPECT_EQ(mesh.faces, (std::vector<int>{0, 1, vertices - 1}));
  }
}

}  // namespace

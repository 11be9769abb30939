#include "platform/meshio/ObjMesh.h"

#include "platform/meshio/QuotedText.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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
  EXPECT_EQ(error, "Cannot open OBJ file \"/nonexistent.obj\"");
}

// Inputs that are no mesh file or that would never end: each refused by name,
// at once, without reading more than a line's limit.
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

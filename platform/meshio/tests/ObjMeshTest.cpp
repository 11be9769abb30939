#include "platform/meshio/ObjMesh.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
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

  struct Bad {
    const char* text;
    const char* message;
  } bad[] = {{"v 0 0 0\nf 1 2 3\n", ":2: vertex index out of range"},
             {"v 0 0\n", ":1: malformed \"v\" line"},
             {"v 0 0 0\nv 0 0 0\nv 0 0 0\nf 1 2\n", ":4: face with fewer than three corners"},
             {"v 0 0 0\nf 1/x 1 1\n", ":2: malformed face corner"},
             {"v 0 0 0\nf 1/1 1 1\n", ":2: texture index out of range"}};
  for (const Bad& b : bad) {
    std::string path = writeTemp(b.text);
    EXPECT_FALSE(readObjMesh(path, mesh, error));
    EXPECT_NE(error.find(path + b.message), std::string::npos) << error;
    std::remove(path.c_str());
  }
  EXPECT_FALSE(readObjMesh("/nonexistent.obj", mesh, error));
  EXPECT_EQ(error, "Cannot open OBJ file \"/nonexistent.obj\"");
}

}  // namespace

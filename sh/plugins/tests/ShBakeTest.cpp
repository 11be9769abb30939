// The bake through tesk-render and the built library: small scenes of quads
// (y up), the .trsh files read back with the kit's reader and compared with
// the clamped-cosine projection, the faults each with its one line.
#include "platform/testing/RenderTestSupport.h"
#include "sh/plugins/tests/ShBakeScene.h"
#include "platform/testing/TestData.h"
#include "sh/ShFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace TUtils;

namespace {

// The spaces at both ends matter: further arguments and the scene path are appended directly. The
// quotes keep the semicolon between the two plug-in folders inside one argument.
std::string bakeArguments() { return std::string(" -plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q "; }

// A 2 x 2 quad at height y whose one normal is `normal` (up: +y).
std::string quad(const std::string& name, float y, const std::string& normal, const std::string& nodeParams = "") {
  // Gives six decimals, so 0.5 becomes 0.500000, which JSON reads as a number. The two triangles
  // share corners 0 and 2, and all six face corners point at normal 0. `nodeParams` is pasted
  // inside the node's parameters and must start with a comma.
  const std::string h = std::to_string(y);
  return R"(,
    {"type": "GeomStaticMesh", "name": ")" + name + R"(Mesh", "params": {"vertices": [[-1, )" + h + ", 1], [1, " + h +
         ", 1], [1, " + h + ", -1], [-1, " + h + R"(, -1]], "faces": [0, 1, 2, 0, 2, 3],
      "normals": [)" + normal + R"(], "faceNormals": [0, 0, 0, 0, 0, 0]}},
    {"type": "Node", "name": ")" + name + R"(", "params": {"geometry": "@)" + name + R"(Mesh", "material": "@white")" +
         nodeParams + "}}";
}

std::string scene(const std::string& bake, const std::string& meshes) { return shBakeScene(bake, meshes); }

// What one run left behind: the process result and the file read back. When `read` is false,
// `failure` is the text to print and `file` holds nothing to compare.
struct Bake {
  RunResult run;
  ShFile file;
  bool read = false;
  std::string failure;
};

// Renders `text` (written as name.json) and reads the .trsh of `name`, or `trsh`.
void bake(Bake& b, const TempFolder& dir, const std::string& name, const std::string& text, const std::string& args = "",
          const std::string& trsh = "") {
  const std::string path = dir.file(name + ".json");
  // The temporary stream closes at the end of this statement, so the scene is complete on disk
  // before the renderer opens it.
  std::ofstream(path) << text;
  b.run = runRender(bakeArguments() + args + path);
  // Tried whatever the exit code was, so that a test of a failing bake can check that no readable
  // file appeared. `trsh` is a full path, not a name within the folder.
  b.read = b.file.read((trsh.empty() ? dir.file(name) + ".trsh" : trsh).c_str(), b.failure);
}

// `more` must start with a comma. The frame and abort tests repeat file_format there with 2, and
// the later value is the one they mean.
std::string bakeParams(const TempFolder& dir, const std::string& name, const std::string& more) {
  return R"("file_name": ")" + dir.file(name) + R"(", "file_format": 1)" + more;
}

constexpr float dc = 0.2820948f;           // Y(0,0): the open hemisphere's DC term
// The clamped cosine divided by pi integrates to 1 over the hemisphere, which leaves the DC term
// at Y(0,0). Against a band-one function along the normal the integral of cosine squared gives
// 2/3, hence 2/3 of 0.4886025.
constexpr float bandOneOnAxis = 0.3257350f;  // (2/3) * 0.4886025

TEST(ShBake, OpenUpwardQuadIsTheClampedCosineProjection) {
  TempFolder dir;
  Bake b;
  bake(b, dir, "open",
                      scene(bakeParams(dir, "open", R"(, "mode": 1, "subdivs": 50, "bands": 4)"), quad("floor", 0, "[0, 1, 0]")));
  ASSERT_EQ(b.run.exitCode, 0) << b.run.errors;
  ASSERT_TRUE(b.read) << b.failure;
  EXPECT_EQ(b.file.header.mode, 1);
  EXPECT_EQ(b.file.header.bands, 4);
  EXPECT_EQ(b.file.header.subdivs, 50);
  ASSERT_EQ(b.file.numObjects(), 1);
  const ShFileObject& o = b.file.object(0);
  // One function for each vertex: the two triangles have six corners but only four distinct
  // vertices.
  ASSERT_EQ(o.numFunctions, 4);
  for (int p = 0; p < 4; p++) {
    SCOPED_TRACE(p);
    // Four bands make 4 * 4 = 16 coefficients, and an occlusion bake has one channel, so point 2
    // starts at 32.
    const float* c = o.coefficients + 16 * p;
    // The tolerance is about one percent of the expected value, which suits the 50 * 50 directions
    // of this bake; fewer subdivisions would need a wider one.
    EXPECT_NEAR(c[0], dc, 0.003);
    // Y(1,-1) = -0.4886 y, Y(1,0) = 0.4886 z, Y(1,1) = -0.4886 x: the normal lies along +y.
    EXPECT_NEAR(c[1], -bandOneOnAxis, 0.004);
    EXPECT_NEAR(c[2], 0, 0.004);
    EXPECT_NEAR(c[3], 0, 0.004);
  }
}

TEST(ShBake, NormalsThatSeeNoDirectionGiveZeroTransfer) {
  TempFolder dir;
  Bake b;
  bake(b, dir, "none", scene(bakeParams(dir, "none", R"(, "mode": 1, "subdivs": 8)"), quad("floor", 0, "[0, 0, 0]")));
  ASSERT_EQ(b.run.exitCode, 0) << b.run.errors;
  ASSERT_TRUE(b.read) << b.failure;
  const ShFileObject& o = b.file.object(0);
  // Compared exactly: with a zero normal the cosine is 0 for any direction, so no sampling noise
  // can enter. The 16 relies on the default of 4 bands.
  for (int v = 0; v < o.numFunctions * 16; v++) ASSERT_EQ(o.coefficients[v], 0.0f) << v;
}

TEST(ShBake, FacingQuadsInterreflectAddToTheOcclusion) {
  TempFolder dir;
  // The normals face each other across a gap of half a unit, so each quad hides part of the
  // other's sky and can also light it.
  const std::string meshes = quad("floor", 0, "[0, 1, 0]") + quad("ceiling", 0.5f, "[0, -1, 0]");
  Bake occlusion;
  bake(occlusion, dir, "occ", scene(bakeParams(dir, "occ", R"(, "mode": 1, "subdivs": 16)"), meshes));
  Bake lit;
  // Takes the same geometry and subdivisions as the occlusion bake, so that the difference between
  // the two files comes from the bounce.
  bake(lit, dir, "lit", scene(bakeParams(dir, "lit", R"(, "mode": 3, "subdivs": 16, "bounces": 1)"), meshes));
  ASSERT_EQ(occlusion.run.exitCode, 0) << occlusion.run.errors;
  ASSERT_EQ(lit.run.exitCode, 0) << lit.run.errors;
  ASSERT_TRUE(occlusion.read && lit.read) << occlusion.failure << lit.failure;
  EXPECT_EQ(lit.file.header.numChannels, 3);
  ASSERT_EQ(lit.file.numObjects(), 2);
  for (int i = 0; i < 2; i++)
    for (int p = 0; p < 4; p++) {
      SCOPED_TRACE(std::to_string(i) + " " + std::to_string(p));
      const float occ = occlusion.file.object(i).coefficients[16 * p];
      // Three channels make the stride 16 * 3 = 48. The DC terms of red, green and blue lie side
      // by side at the start of a point.
      const float* rgb = lit.file.object(i).coefficients + 48 * p;
      EXPECT_GT(occ, 0.05f);
      EXPECT_LT(occ, dc - 0.05f);  // the other quad hides part of the sky
      for (int c = 0; c < 3; c++) {
        EXPECT_GT(rgb[c], occ + 0.01f);           // the white quad opposite sends light back
        // The sky is white and the material reflects fully, so one bounce can at most fill in what
        // the other quad hides. With an occlusion of 0.1 the hidden part is 0.182, and the limit
        // is 0.1 + 0.182 * 1.05 = 0.291; the 5 percent is room for sampling.
        EXPECT_LE(rgb[c], occ + (dc - occ) * 1.05f);  // no more than the hidden part of the sky
      }
    }
}

TEST(ShBake, OneThreadAndEightWriteTheSameFile) {
  TempFolder dir;
  const std::string meshes = quad("floor", 0, "[0, 1, 0]") + quad("ceiling", 0.5f, "[0, -1, 0]");
  const std::string text = scene(bakeParams(dir, "same", R"(, "mode": 3, "subdivs": 8, "bounces": 2)"), meshes);
  Bake one;
  bake(one, dir, "same", text, "-threads 1 ");
  // Both runs write same.trsh, so the first result has to be in memory before the second bake
  // replaces it.
  std::ifstream a(dir.file("same.trsh"), std::ios::binary);
  const std::string first((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
  Bake eight;
  bake(eight, dir, "same", text, "-threads 8 ");
  std::ifstream b(dir.file("same.trsh"), std::ios::binary);
  const std::string second((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
  ASSERT_EQ(one.run.exitCode, 0) << one.run.errors;
  // Needed besides the comparison: had the second run written nothing, the file of the first would
  // still be there and would match itself.
  ASSERT_EQ(eight.run.exitCode, 0) << eight.run.errors;
  // Two missing files would both read as empty strings and compare equal; the minimum size rules
  // that out.
  EXPECT_GT(first.size(), 40u);
  EXPECT_TRUE(first == second);
}

TEST(ShBake, ObjectSpaceOfATurnedNodeIsTheUnturnedBake) {
  TempFolder dir;
  // Turned 90 degrees about z: the floor's normal +y points along -x in the world.
  const std::string turned = R"(, "transform": {"matrix": [[0, 1, 0], [-1, 0, 0], [0, 0, 1]], "offset": [0, 0, 0]})";
  Bake b;
  bake(b, dir, "obj", scene(bakeParams(dir, "obj", R"(, "mode": 0, "node": "@floor", "object_space": true, "subdivs": 30)"),
                                        quad("floor", 0, "[0, 1, 0]", turned)));
  ASSERT_EQ(b.run.exitCode, 0) << b.run.errors;
  ASSERT_TRUE(b.read) << b.failure;
  EXPECT_EQ(b.file.header.space, 1);
  for (int p = 0; p < 4; p++) {
    const float* c = b.file.object(0).coefficients + 16 * p;
    EXPECT_NEAR(c[0], dc, 0.005);
    // These two terms tell the spaces apart. In the world the turned normal lies along -x, which
    // would put +0.3257 into c[3] and 0 into c[1]; in object space the normal is +y again, so c[1]
    // carries the term and c[3] vanishes.
    EXPECT_NEAR(c[1], -bandOneOnAxis, 0.008);
    EXPECT_NEAR(c[3], 0, 0.008);
  }
}

TEST(ShBake, AnimatedBakeNamesItsFilesByFrame) {
  TempFolder dir;
  const std::string text = scene(bakeParams(dir, "anim", R"(, "mode": 1, "subdivs": 4, "anim_on": true, "file_format": 2)"),
                                 quad("floor", 0, "[0, 1, 0]"));
  Bake b;
  // The last frame's file is named explicitly, because an animated bake puts a four-digit frame
  // number into the name and the default path would not exist.
  bake(b, dir, "anim", text, "-frames 6-7 ", dir.file("anim0007.trsh"));
  ASSERT_EQ(b.run.exitCode, 0) << b.run.errors;
  EXPECT_TRUE(b.read) << b.failure;
  for (const char* name : {"anim0006.trsh", "anim0006.xml", "anim0007.trsh", "anim0007.xml"})
    EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
  EXPECT_FALSE(std::filesystem::exists(dir.file("anim.trsh")));
}

TEST(ShBake, FaultsEachGiveTheirLineAndWriteNothing) {
  TempFolder dir;
  struct Case {
    const char* label;
    std::string bake, meshes;
    int exitCode;
    const char* line;
  };
  const std::string floor = quad("floor", 0, "[0, 1, 0]");
  const Case cases[] = {
      {"mode 0 without node", R"("mode": 0)", floor, 1,
       "plugin \"bake\": no node to bake (the parameter \"node\" is unset)"},
      {"mode 2, node no mesh node", R"("mode": 2, "node": "@white")", floor, 1,
       "plugin \"bake\": no node to bake (\"white\" is none of the collected meshes)"},
      {"no mesh node at all", R"("mode": 1)", "", 1, "There are no suitable objects for spherical harmonics baking."},
      {"a node of no mesh", R"("mode": 1)", floor + R"(,
    {"type": "GeomBox", "name": "box", "params": {}},
    {"type": "Node", "name": "odd", "params": {"geometry": "@box", "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [5, 5, 5]}}})", 0, "odd is not suitable for spherical harmonics baking."},
      {"the mode out of range", R"("mode": 9)", floor, 1, "parameter \"mode\": 9 is not from 0 to 3; the bake takes 0"},
  };
  // The last case fails through its replacement value: 9 gives way to mode 0, which needs a node,
  // and none is set. The case of the unsuitable node ends with 0 because the floor beside it can
  // still be baked.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one output name. The case that succeeds leaves a file behind, which the next
    // one would otherwise read and take for its own.
    std::filesystem::remove(dir.file("fault.trsh"));
    Bake b;
  bake(b, dir, "fault", scene(bakeParams(dir, "fault", ", " + c.bake), c.meshes));
    EXPECT_EQ(b.run.exitCode, c.exitCode) << b.run.errors;
    // Searched as a part of the output, since other text may surround the expected line.
    EXPECT_NE(b.run.errors.find(c.line), std::string::npos) << b.run.errors;
    EXPECT_EQ(b.read, c.exitCode == 0) << b.failure;
  }
  // An output folder that does not exist: the error names the file.
  const std::string lost = dir.file("no/such/folder/x");
  Bake b;
  bake(b, dir, "lost", scene(R"("file_name": ")" + lost + R"(", "file_format": 1, "mode": 1, "subdivs": 2)", floor));
  EXPECT_EQ(b.run.exitCode, 1);
  EXPECT_NE(b.run.errors.find(lost + ".trsh"), std::string::npos) << b.run.errors;
}

}  // namespace

namespace {

// The bounces read back from the occlusion rays' records equal the bounces traced anew.
TEST(ShBake, RecordedBouncesMatchTracedBounces) {
  TempFolder dir;
  const std::string meshes = quad("floor", 0, "[0, 1, 0]") + quad("ceiling", 0.5f, "[0, -1, 0]");
  Bake traced, recorded, outOfBudget;
  bake(traced, dir, "traced", scene(bakeParams(dir, "traced", R"(, "mode": 3, "subdivs": 16, "bounces": 2)"), meshes));
  // The memory budget stays at its default of 2000; a budget of 0 would make no records. That
  // records are really made is checked by the counting tests, not by this comparison.
  bake(recorded, dir, "recorded",
       scene(bakeParams(dir, "recorded", R"(, "mode": 3, "subdivs": 16, "bounces": 2, "hit_recording": true)"), meshes));
  ASSERT_TRUE(traced.read && recorded.read) << traced.failure << recorded.failure;
  // Each object has 4 points of 48 values, 16 coefficients in 3 channels. A small tolerance is
  // allowed, since the two ways of getting the bounces need not round alike.
  for (int i = 0; i < 2; i++)
    for (int v = 0; v < 4 * 48; v++)
      ASSERT_NEAR(recorded.file.object(i).coefficients[v], traced.file.object(i).coefficients[v], 1e-3) << i << " " << v;
}

}  // namespace

namespace {

// An abort asked for before the bake's frame: no file is written, the OBJ included.
TEST(ShBake, AbortedBakeWritesNothing) {
  TempFolder dir;
  Bake b;
  bake(b, dir, "abort",
       scene(bakeParams(dir, "abort", R"(, "mode": 1, "subdivs": 4, "file_format": 2, "save_obj": true)"),
             quad("floor", 0, "[0, 1, 0]") + R"(,
    {"type": "TestGlobalLightManager", "name": "stop", "params": {"install": false, "abort_at_frame_begin": true}})"));
  EXPECT_EQ(b.run.exitCode, 1);
  EXPECT_NE(b.run.errors.find("the render was aborted at frame 0"), std::string::npos) << b.run.errors;
  // Format 2 together with save_obj asks for these three files, and the folder is new, so one
  // found here could only come from the aborted bake.
  for (const char* ext : {".trsh", ".xml", ".obj"}) EXPECT_FALSE(std::filesystem::exists(dir.file("abort") + ext)) << ext;
}

}  // namespace

namespace {

// A unit cube whose faces keep their own normals: 8 vertices, 24 normals (one a face corner).
std::string splitCube() {
  const char* vertices = "[[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0], [0, 0, 1], [1, 0, 1], [1, 1, 1], [0, 1, 1]]";
  // Per face: its quad's corners and its outward normal.
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  const char* normals[6] = {"[0, 0, -1]", "[0, 0, 1]", "[0, -1, 0]", "[0, 1, 0]", "[-1, 0, 0]", "[1, 0, 0]"};
  std::string faces, normalList, faceNormals;
  for (int f = 0; f < 6; f++) {
    const int* q = quads[f];
    // Face 2 shows the two index lists: its corners 0, 1, 5, 4 give the vertex indices 0 1 5 0 5
    // 4, while n is 8 and gives the normal indices 8 9 10 8 10 11. Both loops must use the same
    // corner order, or normals land on the wrong vertices.
    const int n = 4 * f;  // the face's four corner normals
    // The same vector is written four times on purpose: a separate entry for each corner makes 6 *
    // 4 = 24 normals, which the per-normal count depends on.
    for (int c = 0; c < 4; c++) normalList += std::string(normalList.empty() ? "" : ", ") + normals[f];
    for (int k : {0, 1, 2, 0, 2, 3}) faces += (faces.empty() ? "" : ", ") + std::to_string(q[k]);
    for (int k : {0, 1, 2, 0, 2, 3}) faceNormals += (faceNormals.empty() ? "" : ", ") + std::to_string(n + k);
  }
  return R"(,
    {"type": "GeomStaticMesh", "name": "cubeMesh", "params": {"vertices": )" + std::string(vertices) +
         R"(, "faces": [)" + faces + R"(], "normals": [)" + normalList + R"(], "faceNormals": [)" + faceNormals + R"(]}},
    {"type": "Node", "name": "cube", "params": {"geometry": "@cubeMesh", "material": "@white"}})";
}

TEST(ShBake, PerVertexAndPerNormalPoints) {
  TempFolder dir;
  // The cube tells the two distributions apart, because each of its 8 vertices is shared by three
  // faces with different normals.
  for (bool perNormal : {false, true}) {
    SCOPED_TRACE(perNormal ? "per normal" : "per vertex");
    Bake b;
    bake(b, dir, "cube",
         scene(bakeParams(dir, "cube", std::string(R"(, "mode": 1, "subdivs": 8, "per_normal": )") +
                                           (perNormal ? "true" : "false")),
               splitCube()));
    ASSERT_EQ(b.run.exitCode, 0) << b.run.errors;
    ASSERT_TRUE(b.read) << b.failure;
    EXPECT_EQ(b.file.header.distribution, perNormal ? 1 : 0);
    ASSERT_EQ(b.file.numObjects(), 1);
    EXPECT_EQ(b.file.object(0).numFunctions, perNormal ? 24 : 8);
    // A corner of a convex solid sees its open side: a positive DC term at every point.
    for (int p = 0; p < b.file.object(0).numFunctions; p++) EXPECT_GT(b.file.object(0).coefficients[16 * p], 0.05f) << p;
  }
}

}  // namespace

namespace {

// The Stanford bunny on its own: every point's DC term lies between 0 (shut in)
// and the open hemisphere's, and the folds between its legs and body keep
// some points well below it.
TEST(ShBake, BunnyOcclusionLiesBetweenShutAndOpen) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  const std::string bunny = R"(,
    {"type": "GeomStaticMesh", "name": "bunnyMesh", "obj": ")" + bunnyPath() + R"("},
    {"type": "Node", "name": "bunny", "params": {"geometry": "@bunnyMesh", "material": "@white"}})";
  Bake b;
  bake(b, dir, "bunny", scene(bakeParams(dir, "bunny", R"(, "mode": 1, "subdivs": 4, "ray_bias": 0.0001)"), bunny));
  ASSERT_EQ(b.run.exitCode, 0) << b.run.errors;
  ASSERT_TRUE(b.read) << b.failure;
  const ShFileObject& o = b.file.object(0);
  // With per_normal left off there is one function a vertex, so this also makes sure that the
  // full, finely divided mesh was loaded.
  ASSERT_GT(o.numFunctions, 30000);
  int shut = 0;
  for (int p = 0; p < o.numFunctions; p++) {
    const float c = o.coefficients[16 * p];
    ASSERT_GE(c, 0.0f) << p;
    ASSERT_LE(c, dc * 1.5f) << p;  // 16 directions: the open hemisphere within its sampling spread
    // The comparison adds 1 for a point below half the open value, about 0.141.
    shut += c < dc * 0.5f;
  }
  // Integer division: 35000 points would need at least 351 shut ones.
  EXPECT_GT(shut, o.numFunctions / 100);
}

}  // namespace

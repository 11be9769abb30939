// The GeomStaticMesh library as the core and paramdump use it: loaded from
// the plug-in folder, filled with parameters, asked for compiled meshes.
#include "platform/testing/StaticMeshPlugins.h"
#include "framework/base/TeskPlugin.h"
#include "geometry/staticmesh/MeshInfoInterface.h"
#include "geometry/staticmesh/tests/MeshTestData.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/meshio/ObjMesh.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

using namespace TUtils;

namespace {

// Runs the paramdump tool through the shell and returns what it prints to standard output. The two
// paths are in single quotes so that spaces in them survive, while args is pasted in bare and may
// hold several words. Error output is dropped and the exit status is not looked at, so a failed
// run shows up only as missing or different text.
std::string runParamdump(const std::string& args) {
  std::string command = "'" PARAMDUMP_PATH "' -plugindir '" TESK_PLUGIN_DIR "' " + args + " 2>/dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buf[4096];
  // buf has no terminating zero, so each append passes the byte count that fread returned; a count
  // of 0 ends the loop.
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

// Pins the dump word for word: a heading line, then one line per parameter in order. Adding,
// renaming, reordering or redescribing a parameter means changing this table too.
TEST(GeomStaticMesh, ParamdumpListsItsParametersInOrder) {
  std::istringstream out(runParamdump("GeomStaticMesh"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  // Neighbouring literals without a comma join into one entry, which is how the long descriptions
  // span two source lines. A comma lost between two parameters would merge them and make the size
  // check fail.
  const char* expected[] = {
      "Parameters for plugin 'GeomStaticMesh'",
      "  vertices: vector, unlimited list",
      "  faces: integer, unlimited list",
      "  normals: vector, unlimited list",
      "  faceNormals: integer, unlimited list",
      "  map_channels: list, unlimited list, A list of mapping channels; each channel itself is a list of 3 elements - "
      "the channel index, the channel vertices and the channel faces.",
      "  map_channels_names: string, unlimited list, A list containing the names of the mapping channels.",
      "  edge_visibility: integer, unlimited list, A list of edge visibility flags, each integer in the list has edge "
      "visibility information for 10 consecutive faces",
      "  face_mtlIDs: integer, unlimited list, Material IDs for each face",
      "  smooth_derivs: list, unlimited list, A list of mapping channels with smooth derivs; this can also be a single "
      "boolean value to specify whether all channels are smooth.",
      "  weld_threshold: float = -1, If this parameter is present, the vertices of the mesh which are within the given "
      "threshold of one another will be welded. If absent or negative, no welding is performed.",
      "  reference_mesh: plugin, The reference mesh which is used to calculate the uvw coordinates when a 3d placement "
      "is used.",
      "  reference_transform: transform, The transform of the reference mesh.",
      "  primary_visibility: bool = true, If off shading an intersection with this mesh will not generate a gbuffer.",
      "  dynamic_geometry: bool = false, When this flag is true Tesk will use dynamic geometry for this mesh(instead of "
      "copying the mesh many times in the BSP tree, only the bounding box will be present many times and ray "
      "intersections will occur in a separate object space BSP tree)",
      "  environment_geometry: bool = false, When this flag is true Tesk will use this geometry as part of the "
      "background(for example, this will be included in matte objects.",
      "  smooth_uv_borders: bool = true, true to smooth UVs at mesh borders when rendering this mesh as a subdivision "
      "surface",
      "  smooth_uv: bool = true, true to smooth UVs when rendering this mesh as a subdivision surface",
      "  velocities: vector, unlimited list, Per vertex velocities, taken from a ColorSet in Maya",
      "  first_poly_vertices: integer, unlimited list",
  };
  // This has to be a fatal check, because the loop below indexes expected by the number of lines
  // read.
  ASSERT_EQ(lines.size(), std::size(expected));
  for (size_t i = 0; i < lines.size(); i++) EXPECT_EQ(lines[i], expected[i]);
}

// Gives each test its own plugin instance and three views of it: tesk takes parameters and frame
// events, meshInfo hands out counted records for one time, geomMesh hands out counted pairs for
// two times.
class GeomStaticMeshTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(meshes.ok());
    EXPECT_EQ(meshes.desc->getPluginID(), 2004101812);
    // The descriptor answers 0 for the mesh interface although the instance made from it returns
    // one below, so the interface has to be asked of the instance.
    EXPECT_EQ(meshes.desc->supportsInterface(EXT_MESH_INFO), 0);
    plugin = meshes.make("spot");
    // static_cast checks nothing at run time, so the interface id and the type in each of these
    // three lines must belong together.
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    meshInfo = static_cast<MeshInfoInterface*>(plugin->getInterface(EXT_MESH_INFO));
    geomMesh = static_cast<GeomMeshInterface*>(plugin->getInterface(EXT_GEOM_MESH));
    ASSERT_NE(meshInfo, nullptr);
    ASSERT_NE(geomMesh, nullptr);
    EXPECT_EQ(meshInfo->getPlugin(), plugin);
  }
  // Tests give back their records and pairs in their own body, before the plugin is removed here.
  void TearDown() override { meshes.remove(plugin); }

  // A return of 1 means that the plugin took the parameter. The fatal check leaves only this
  // helper, so the calling test carries on after a failure.
  void set(const char* name, const TeskParamValue& value) {
    ASSERT_EQ(tesk->setParameter(new TeskPluginParameter(name, value)), 1) << name;
  }
  // A right triangle in the xy plane with legs of length 1, counter-clockwise seen from +z. The
  // ray and velocity numbers of the later tests build on it.
  void setTriangle() {
    set("vertices", TeskParamValue::ofVectorList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    set("faces", TeskParamValue::ofIntList({0, 1, 2}));
  }

  StaticMeshPlugins meshes;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  MeshInfoInterface* meshInfo = nullptr;
  GeomMeshInterface* geomMesh = nullptr;
};

TEST_F(GeomStaticMeshTest, CompiledMeshesAreSharedByTimeAndCounted) {
  setTriangle();
  // Times 5e-7 apart share one record and times 2e-6 apart do not, so the matching tolerance lies
  // between the two. The shared record keeps the time of the first request, 1.0, not that of the
  // second.
  MeshInfoTime* a = meshInfo->getMeshInfo(1.0);
  MeshInfoTime* b = meshInfo->getMeshInfo(1.0 + 5e-7);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->useCount, 2);
  EXPECT_EQ(a->getTime(), 1.0);
  MeshInfoTime* c = meshInfo->getMeshInfo(1.0 + 2e-6);
  EXPECT_NE(a, c);
  meshInfo->releaseMeshInfo(a);
  meshInfo->releaseMeshInfo(b);  // the last use: the record goes, its slot empties
  // Taken while c is still held and after a slot has emptied: both records must still be found
  // when they are released in turn.
  MeshInfoTime* d = meshInfo->getMeshInfo(3.0);
  meshInfo->releaseMeshInfo(c);
  meshInfo->releaseMeshInfo(d);
  meshInfo->releaseMeshInfo(nullptr);
  geomMesh->releaseMovingMeshInfo(nullptr);
  // LeakSanitizer checks that every record went with its last use.
}

// A release of a record the mesh does not hold (another mesh's, or one whose
// last use is gone already) is ignored: the records it holds keep their uses
// and the other mesh's record lives on.
TEST_F(GeomStaticMeshTest, ReleasingARecordTwiceIsIgnored) {
  setTriangle();
  // Made straight from the descriptor instead of through the fixture, so this test has to delete
  // it itself. It is given no parameters, yet still hands out a record.
  Plugin* otherPlugin = meshes.desc->newPlugin(nullptr);
  auto* other = static_cast<MeshInfoInterface*>(otherPlugin->getInterface(EXT_MESH_INFO));
  ASSERT_NE(other, nullptr);
  MeshInfoTime* kept = meshInfo->getMeshInfo(0.5);
  // Uses the same time as kept on purpose: a release that matched records by time instead of by
  // identity would take a use from kept.
  MeshInfoTime* foreign = other->getMeshInfo(0.5);
  MeshInfoTime* released = meshInfo->getMeshInfo(0.0);
  meshInfo->releaseMeshInfo(released);  // its only use: the record goes
  // The foreign record comes twice, before and after the stale one, so that a count lowered by
  // either call is seen.
  const struct Case {
    const char* what;
    MeshInfoTime* record;
  } cases[] = {
      {"another mesh's record", foreign},
      {"the released record a second time", released},
      {"another mesh's record again", foreign},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // For the second case the pointer is already stale, so the release may compare its address but
    // must not read through it.
    meshInfo->releaseMeshInfo(c.record);
    EXPECT_EQ(kept->useCount, 1);
    EXPECT_EQ(foreign->useCount, 1);  // still there: ASan would report the read of a freed record
  }
  // Finding the record again adds a use, which is why kept is released twice at the end.
  EXPECT_EQ(meshInfo->getMeshInfo(0.5), kept);
  EXPECT_EQ(kept->useCount, 2);
  MeshInfoTime* fresh = meshInfo->getMeshInfo(0.0);  // the released one is not found again
  // The new record may land at the address of the freed one, so the test looks at its count and
  // time and does not compare pointers.
  EXPECT_EQ(fresh->useCount, 1);
  EXPECT_EQ(fresh->getTime(), 0.0);
  meshInfo->releaseMeshInfo(fresh);
  meshInfo->releaseMeshInfo(kept);
  meshInfo->releaseMeshInfo(kept);
  other->releaseMeshInfo(foreign);
  meshes.desc->deletePlugin(otherPlugin);
  // LeakSanitizer checks that each record went with its last use.
}

TEST_F(GeomStaticMeshTest, MovingPairs) {
  // Different face counts at the two times: the pair is static.
  set("vertices", TeskParamValue::ofList({}));
  // The faces carry two keys, one triangle at time 0 and two at time 1, so the topology differs
  // between the ends of the pair.
  tesk->setParameter(new TeskPluginParameter(
      "faces", std::vector<TeskPluginParameter::Key>{{0.0, TeskParamValue::ofIntList({0, 1, 2})}, {1.0, TeskParamValue::ofIntList({0, 1, 2, 0, 2, 1})}}));
  // Three vertices are enough for both keys, since the highest index in either face list is 2.
  tesk->setParameter(new TeskPluginParameter("vertices", TeskParamValue::ofVectorList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})));
  MovingMeshInfoReference* pair = geomMesh->getMovingMeshInfo(0.0, 1.0);
  // Which end serves as the topology tells the kinds apart: the first one for a static pair, the
  // second one for a moving pair, as the velocity test shows.
  EXPECT_EQ(pair->getTopologyInfo(), pair->getFirstInfo());
  // Pairs are shared within a time tolerance just as single records are, and each request counts
  // as a use, hence the two releases.
  EXPECT_EQ(geomMesh->getMovingMeshInfo(0.0, 1.0 + 5e-7), pair);
  geomMesh->releaseMovingMeshInfo(pair);
  geomMesh->releaseMovingMeshInfo(pair);
}

TEST_F(GeomStaticMeshTest, VelocitiesMoveVerticesByTheirTime) {
  setTriangle();
  set("velocities", TeskParamValue::ofVectorList({{1, 0, 0}, {0, 2, 0}, {0, 0, -4}}));
  TeskRenderer renderer;
  // Velocities count from the frame time, so it must be set before frameBegin. At 10.0 the
  // vertices stay in place; at 10.5 each has moved by half its velocity, for example vertex 2 from
  // (0, 1, 0) by 0.5 * (0, 0, -4) to (0, 1, -2).
  renderer.getFrameData().t = 10;
  tesk->frameBegin(&renderer);
  EXPECT_EQ(geomMesh->hasVelocities(), 1);
  MovingMeshInfoReference* pair = geomMesh->getMovingMeshInfo(10.0, 10.5);
  EXPECT_EQ(pair->getTopologyInfo(), pair->getSecondInfo());  // one topology: a moving pair
  DefMeshInfo* end = pair->getSecondInfo();
  EXPECT_EQ(end->getVertices()[0], Vector(0.5f, 0, 0));
  EXPECT_EQ(end->getVertices()[1], Vector(1, 1, 0));
  EXPECT_EQ(end->getVertices()[2], Vector(0, 1, -2));
  EXPECT_EQ(pair->getFirstInfo()->getVertices()[2], Vector(0, 1, 0));
  // The tree is held around the intersect calls and given back before the pair itself is released.
  EXPECT_GT(pair->acquireTree(nullptr), 0);
  MeshRayRecord ray;
  // At the start x + y = 1.3 lies beyond the edge x + y = 1. At the end the triangle spans x from
  // 0.2 to 0.8 at y = 0.6, so 0.7 is inside. The last argument of intersect is the fraction of the
  // interval, 0 to 1, not a scene time.
  ray.origin[0] = 0.7;
  ray.origin[1] = 0.6;
  ray.origin[2] = 1;
  ray.direction = Vector(0, 0, -1);
  EXPECT_EQ(pair->intersect(ray, 0, 0.0), 0);  // outside the triangle at the start...
  EXPECT_EQ(pair->intersect(ray, 0, 1.0), 1);  // ...inside it at the end, where vertex 1 has moved up
  // hitId was filled by the hit just above, so this line has to follow that call.
  ray.skipId = ray.hitId;
  EXPECT_EQ(pair->intersect(ray, 0, 1.0), 0);  // the hit's identity passes through its face
  pair->releaseTree();
  geomMesh->releaseMovingMeshInfo(pair);

  set("velocities", TeskParamValue::ofList({}));
  // The emptied list is checked after another frameBegin, the same step that preceded the first
  // check.
  tesk->frameBegin(&renderer);
  EXPECT_EQ(geomMesh->hasVelocities(), 0);
}

TEST_F(GeomStaticMeshTest, SpotCompilesCleanAndAnswersItsUvs) {
  TESK_REQUIRE_TEST_DATA();
  ObjMesh obj;
  std::string error;
  ASSERT_TRUE(readObjMesh(std::string(TESK_DATA_DIR) + "/meshes/spot.obj", obj, error)) << error;
  ASSERT_FALSE(obj.uvFaces.empty());
  set("vertices", TeskParamValue::ofVectorList(obj.vertices));
  set("faces", TeskParamValue::ofIntList(obj.faces));
  set("map_channels", TeskParamValue::ofList({channel(1, obj.uvs, obj.uvFaces)}));
  set("map_channels_names", TeskParamValue::ofList({TeskParamValue::ofText("uv")}));
  // The file has no normals: give the smoothed ones of a first compile, per vertex.
  MeshInfoTime* plain = meshInfo->getMeshInfo(0.0);
  plain->compile(nullptr);
  std::vector<Vector> normals(obj.vertices.size());
  // Each corner writes to its vertex, so where several faces share a vertex the last corner
  // visited decides the normal.
  for (int f = 0; f < plain->getNumFaces(); f++)
    for (int k = 0; k < 3; k++) normals[size_t(obj.faces[size_t(3 * f + k)])] = plain->getCornerNormal(f, k, 1);
  // Must come before the next request for time 0.0. While this record is held, that request would
  // share it and return the mesh compiled without the given normals.
  meshInfo->releaseMeshInfo(plain);
  set("normals", TeskParamValue::ofVectorList(normals));

  MeshInfoTime* mesh = meshInfo->getMeshInfo(0.0);
  RecordingProgress log;
  mesh->compile(&log);
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(mesh->getNumFaces(), obj.numFaces());
  // findMapChannel gives the position in the list, 0, whereas getUVW below takes the channel
  // number, 1.
  EXPECT_EQ(mesh->findMapChannel("uv"), 0);
  TeskContext ctx;
  // Samples faces 0, 97, 194 and so on instead of walking the whole mesh.
  for (int f = 0; f < mesh->getNumFaces(); f += 97) {
    ctx.rayresult.faceIndex = f;
    for (int k = 0; k < 3; k++) {
      // All the weight is on corner k, for example (0, 1, 0) for k = 1, so the result must be that
      // corner's uvw exactly and can be compared without a tolerance.
      ctx.rayresult.bary = Vector(k == 0, k == 1, k == 2);
      Vector uvw = mesh->getUVW(ctx, 1);
      EXPECT_EQ(uvw, obj.uvs[size_t(obj.uvFaces[size_t(3 * f + k)])]) << f << " " << k;
    }
    // The interpolated normal may tilt away from the flat one but must stay on the same side of
    // the face.
    EXPECT_GT(dotf(mesh->getNormal(f, Vector(0.3f, 0.3f, 0.4f)), mesh->getGeometricNormal(f)), 0);
  }
  meshInfo->releaseMeshInfo(mesh);
}

}  // namespace

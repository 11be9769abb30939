// EnvFogMeshGizmo from the built library: the library's descriptor, the
// stretches of segments inside a unit cube and beside an open plane, the
// distance answers, what bad input gets, and the light table across renders.
#include "framework/base/InterfaceIds.h"
#include "platform/core/TeskContext.h"
#include "platform/testing/LoadedLibrary.h"
#include "platform/testing/LoadedPlugin.h"
#include "volumes/envfog/EnvFogGizmoInterface.h"
#include "volumes/envfog/tests/GizmoTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace TeskEnvFog::Testing {
namespace {

using TUtils::Testing::LoadedPlugin;

// A gizmo of the loaded library with meshes and omni lights of theirs.
struct Gizmo {
  // The instance name "fogBox" comes back in the error message that BadInputLeavesTheGizmoEmpty
  // looks for, so the two must change together.
  LoadedPlugin fixture{"tesk_VolumeEnvironmentFog", "EnvFogMeshGizmo", "fogBox"};
  // Stays null when the plugin could not be made, which is why the tests using this struct assert
  // on it before anything else.
  EnvFogGizmoInterface* gizmo = nullptr;
  std::vector<Plugin*> made;

  // The mesh and light libraries go into the same fixture as the fog library, so that make() can
  // create their types by name through the one manager.
  Gizmo() {
    fixture.load("tesk_GeomStaticMesh");
    fixture.load("tesk_LightOmni");
    if (fixture.plugin) gizmo = static_cast<EnvFogGizmoInterface*>(fixture.plugin->getInterface(EXT_ENVFOG_GIZMO));
  }
  Plugin* make(const char* type) {
    Plugin* p = fixture.manager->newPluginByName(type, nullptr, 0);
    if (p) made.push_back(p);
    return p;
  }
  // The faces are one flat list of vertex indices, three to a triangle.
  Plugin* mesh(const ObjMesh& m) {
    Plugin* p = make("GeomStaticMesh");
    auto* t = static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN));
    t->setParameter(new TeskPluginParameter("vertices", TeskParamValue::ofVectorList(m.vertices)));
    t->setParameter(new TeskPluginParameter("faces", TeskParamValue::ofIntList(m.faces)));
    return p;
  }
  // A frame over geometry g (null: none): the mesh's frame, then the gizmo's.
  void frame(Plugin* g) {
    // A null g leaves the "geometry" parameter as it was. It therefore means "no geometry" only on
    // a gizmo that has not been given any yet.
    if (g) {
      fixture.set("geometry", g);
      auto* t = static_cast<TeskPluginInterface*>(g->getInterface(EXT_TESK_PLUGIN));
      if (t) t->frameBegin(&fixture.renderer);
    }
    fixture.frame();
  }
  // Returns the stretches as distances from s along the segment, in scene units and not as
  // fractions. Capacity counts records, and must not exceed the 256 that the local buffer holds.
  std::vector<std::pair<double, double>> intervals(const Vector& s, const Vector& e, int capacity = 128) {
    GizmoInterval out[256];
    TeskContext context;
    context.threadIndex = 0;
    const int r = gizmo->getIntervals(context, s, e, out, capacity);
    std::vector<std::pair<double, double>> got;
    // The return value counts end points, two to a record, so an odd number would mean a
    // half-written stretch.
    EXPECT_EQ(r % 2, 0);
    for (int i = 0; i < r / 2; i++) {
      EXPECT_EQ(out[i].gizmo, gizmo);
      got.emplace_back(out[i].start, out[i].end);
    }
    return got;
  }
};

// Two unit cubes, [0,1]^3 and [3,4] x [0,1]^2, in one mesh.
ObjMesh twoCubes() {
  ObjMesh m = cubeMesh();
  const ObjMesh b = cubeMesh(Vector(3, 0, 0));
  // The second cube's indices are shifted by the number of vertices before it. This has to come
  // before the insert below, while size() still counts the first cube's vertices alone.
  for (int f : b.faces) m.faces.push_back(f + int(m.vertices.size()));
  m.vertices.insert(m.vertices.end(), b.vertices.begin(), b.vertices.end());
  return m;
}

// The square [-1,1]^2 at z = 0, its normal along +z.
ObjMesh openPlane() {
  ObjMesh m;
  m.vertices = {Vector(-1, -1, 0), Vector(1, -1, 0), Vector(1, 1, 0), Vector(-1, 1, 0)};
  // Both triangles run counter-clockwise seen from +z. For the first, the edges (2,0,0) and
  // (2,2,0) have the cross product (0,0,4), which gives the normal the plane cases rely on.
  m.faces = {0, 1, 2, 0, 2, 3};
  return m;
}

using Stretches = std::vector<std::pair<double, double>>;

void expectStretches(const Stretches& got, const Stretches& want) {
  // A failed assertion returns from this helper alone: it keeps the loop from reading past the end
  // of want, and the caller goes on with its next case.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) {
    EXPECT_NEAR(got[i].first, want[i].first, 1e-5) << "record " << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-5) << "record " << i;
  }
}

TEST(EnvFogMeshGizmo, TheLibraryHoldsTheGizmo) {
  LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_VolumeEnvironmentFog.so");
  ASSERT_TRUE(lib.ok());
  PluginLibDesc* desc = lib.libDesc();
  ASSERT_NE(desc, nullptr);
  EXPECT_STREQ(desc->getName(), "EnvironmentFog");
  EXPECT_STREQ(desc->getDescription(), "Environment plugin for Tesk");
  EXPECT_EQ(desc->enumPluginDescs(nullptr), 2);
  PluginDesc* gizmo = lib.find("EnvFogMeshGizmo");
  ASSERT_NE(gizmo, nullptr);
  EXPECT_EQ(gizmo->getPluginID(), 2010030102);
  EXPECT_TRUE(gizmo->supportsInterface(EXT_ENVFOG_GIZMO));
  EXPECT_TRUE(gizmo->supportsInterface(EXT_TESK_PLUGIN));
}

TEST(EnvFogMeshGizmo, StretchesInsideACubeAndBesideAnOpenPlane) {
  Gizmo g;
  ASSERT_NE(g.gizmo, nullptr);
  Plugin* cubes = g.mesh(twoCubes());
  Plugin* plane = g.mesh(openPlane());
  // The diagonal case runs from (-1,-1,-1) to (2,2,2) and meets the cube's corners after one and
  // two unit diagonals, each sqrt(3) long.
  const double r3 = std::sqrt(3.0);
  struct Case {
    const char* name;
    Plugin* mesh;
    Vector s, e;
    int capacity;
    Stretches want;
  };
  // Wanted stretches are distances from s. In "two cubes" the segment starts at x = -1, so the
  // cubes at x 0 to 1 and 3 to 4 give {1,2} and {4,5}. With room for one record, that record runs
  // from the first entry to the segment's end at 6, gap included. The side behind an open plane
  // counts as inside, even when the segment ends before reaching the plane: z from -2 to -1 gives
  // the whole length, {0,1}.
  const Case cases[] = {
      {"inside", cubes, Vector(0.2f, 0.5f, 0.5f), Vector(0.8f, 0.5f, 0.5f), 128, {{0, 0.6}}},
      {"outside", cubes, Vector(1.5f, 0.3f, 0.4f), Vector(2.5f, 0.3f, 0.4f), 128, {}},
      {"crossing", cubes, Vector(-1, 0.3f, 0.4f), Vector(2, 0.3f, 0.4f), 128, {{1, 2}}},
      {"leaving", cubes, Vector(0.5f, 0.3f, 0.4f), Vector(2, 0.3f, 0.4f), 128, {{0, 0.5}}},
      {"entering", cubes, Vector(-1, 0.3f, 0.4f), Vector(0.5f, 0.3f, 0.4f), 128, {{1, 1.5}}},
      {"two cubes", cubes, Vector(-1, 0.3f, 0.4f), Vector(5, 0.3f, 0.4f), 128, {{1, 2}, {4, 5}}},
      {"capacity 1", cubes, Vector(-1, 0.3f, 0.4f), Vector(5, 0.3f, 0.4f), 1, {{1, 6}}},
      {"a single short stretch", cubes, Vector(0.5f, 0.5f, 0.5f), Vector(0.5000003f, 0.5f, 0.5f), 128, {}},
      {"through a face's shared edge", cubes, Vector(-1, 0.5f, 0.5f), Vector(2, 0.5f, 0.5f), 128, {{1, 2}}},
      {"through two vertices", cubes, Vector(-1, -1, -1), Vector(2, 2, 2), 128, {{r3, 2 * r3}}},
      {"plane crossed against its normal", plane, Vector(0.1f, 0.2f, 1), Vector(0.1f, 0.2f, -1), 128, {{1, 2}}},
      {"plane crossed along its normal", plane, Vector(0.1f, 0.2f, -1), Vector(0.1f, 0.2f, 1), 128, {{0, 1}}},
      {"behind the plane, short of it", plane, Vector(0.1f, 0.2f, -2), Vector(0.1f, 0.2f, -1), 128, {{0, 1}}},
      {"in front, pointing away", plane, Vector(0.1f, 0.2f, 1), Vector(0.1f, 0.2f, 2), 128, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One gizmo serves all cases, so each frame also checks that the geometry set last replaces
    // the one before.
    g.frame(c.mesh);
    expectStretches(g.intervals(c.s, c.e, c.capacity), c.want);
  }
  // No tree outside a frame, no room: nothing.
  g.fixture.tesk->frameEnd(&g.fixture.renderer);
  // The same segment gives {1,2} within a frame (the "crossing" case), so the empty answer here is
  // due to the ended frame.
  EXPECT_TRUE(g.intervals(Vector(-1, 0.3f, 0.4f), Vector(2, 0.3f, 0.4f)).empty());
  // A new frame brings the stretches back, leaving the capacity of 0 as the one reason for the
  // next empty answer.
  g.frame(cubes);
  EXPECT_TRUE(g.intervals(Vector(-1, 0.3f, 0.4f), Vector(2, 0.3f, 0.4f), 0).empty());
}

TEST(EnvFogMeshGizmo, DistancesToTheSurface) {
  Gizmo g;
  ASSERT_NE(g.gizmo, nullptr);
  g.frame(g.mesh(cubeMesh()));
  struct Case {
    const char* name;
    Vector p;
    float radius;
    // 0 is a point far from the box, 1 outside and 2 inside with a face within the radius, -1
    // inside with no face that near.
    int result;
    float distance;
  };
  // The distance is measured only for results 1 and 2: beyond the corner each axis is off by 0.1,
  // giving sqrt(3 * 0.01). Far from the box it is twice the radius, 2 for radius 1. At the centre
  // the faces are 0.5 away, more than the radius of 0.1, and the radius itself comes back.
  const Case cases[] = {
      {"far from the box", Vector(5, 5, 5), 1, 0, 2},
      {"outside, near a face", Vector(0.5f, 0.4f, 1.2f), 0.5f, 1, 0.2f},
      {"inside, near a face", Vector(0.5f, 0.4f, 0.9f), 0.5f, 2, 0.1f},
      {"outside, beyond a corner", Vector(1.1f, 1.1f, 1.1f), 0.5f, 1, std::sqrt(0.03f)},
      {"inside, no face within the radius", Vector(0.5f, 0.5f, 0.5f), 0.1f, -1, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects a negative distance, so a call that left d unwritten would fail the check
    // below.
    float d = -7;
    EXPECT_EQ(g.gizmo->getDistance(c.p, c.radius, d), c.result);
    EXPECT_NEAR(d, c.distance, 1e-5f);
  }
}

TEST(EnvFogMeshGizmo, BadInputLeavesTheGizmoEmpty) {
  Gizmo g;
  ASSERT_NE(g.gizmo, nullptr);
  float d = 0;
  // Compared with the library's output as it stands, spelling included.
  const char* invalid = "Invalid geometry source for environmnet fog \"fogBox\" !\n";
  const char* onlyMeshes = "Only GeomStaticMesh or another plugin with the EXT_MESH_INFO interface are supported.\n";

  // No geometry: no stretches, -1 and twice the radius.
  g.frame(nullptr);
  EXPECT_TRUE(g.intervals(Vector(-1, 0.3f, 0.4f), Vector(2, 0.3f, 0.4f)).empty());
  EXPECT_EQ(g.gizmo->getDistance(Vector(0, 0, 0), 1.5f, d), -1);
  // Exact comparison is fine here, since 1.5 and its double have exact float values.
  EXPECT_EQ(d, 3.0f);

  // Geometry that lends no mesh: both messages at every frame, nothing inside.
  Plugin* light = g.make("LightOmni");
  for (int frame = 1; frame <= 2; frame++) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    g.frame(light);
    // Captured lines add up over the frames, so a count equal to the frame number means one
    // message per frame.
    EXPECT_EQ(g.fixture.lines(invalid).size(), size_t(frame));
    EXPECT_EQ(g.fixture.lines(onlyMeshes).size(), size_t(frame));
    EXPECT_TRUE(g.intervals(Vector(-1, 0.3f, 0.4f), Vector(2, 0.3f, 0.4f)).empty());
    EXPECT_EQ(g.gizmo->getDistance(Vector(0, 0, 0), 1, d), -1);
  }

  // A face with an index outside the vertices gives no triangle; the mesh names itself.
  ObjMesh m = cubeMesh();
  m.faces.insert(m.faces.end(), {0, 1, 99});
  g.frame(g.mesh(m));
  EXPECT_FALSE(g.fixture.lines("Face vertex index out of range").empty());
  // The cube's own triangles are untouched by the bad one and still close it, hence the usual
  // stretch.
  expectStretches(g.intervals(Vector(-1, 0.3f, 0.4f), Vector(2, 0.3f, 0.4f)), {{1, 2}});

  // A mesh of degenerate faces only: an empty box, so 0 and twice the radius.
  ObjMesh flat;
  // Three points on one line span no area, so the single face yields no triangle.
  flat.vertices = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0)};
  flat.faces = {0, 1, 2};
  g.frame(g.mesh(flat));
  // The point lies on the line of the flat face, yet gets the answer of a point far from the box,
  // because an empty box contains nothing.
  EXPECT_EQ(g.gizmo->getDistance(Vector(0.5f, 0, 0), 1, d), 0);
  EXPECT_EQ(d, 2.0f);
  EXPECT_TRUE(g.intervals(Vector(0.5f, -1, 0), Vector(0.5f, 1, 0)).empty());
}

TEST(EnvFogMeshGizmo, TheLightTableBelongsToOneRender) {
  Gizmo g;
  ASSERT_NE(g.gizmo, nullptr);
  Plugin* cube = g.mesh(cubeMesh());
  Plugin* first = g.make("LightOmni");
  EXPECT_EQ(g.gizmo->getLights(), nullptr) << "before the first frame";
  // The mesh is in the list on purpose: its entry becomes null instead of being dropped, so table
  // positions match list positions.
  g.fixture.set("lights", TeskParamValue::ofList({TeskParamValue::ofPlugin(first), TeskParamValue::ofPlugin(cube)}));
  g.frame(cube);
  Table<LightInterface*>* lights = g.gizmo->getLights();
  ASSERT_NE(lights, nullptr);
  ASSERT_EQ(lights->count(), 2);
  EXPECT_EQ((*lights)[0], static_cast<LightInterface*>(first->getInterface(EXT_LIGHT)));
  EXPECT_EQ((*lights)[1], nullptr) << "a mesh is no light";
  // Changed between two frames of one render: the radius is read anew at the second frame, while
  // the light table stays the same object.
  g.fixture.set("fade_out_radius", 0.25f);
  g.frame(cube);
  EXPECT_EQ(g.gizmo->getLights(), lights) << "kept within the render";
  EXPECT_EQ(g.gizmo->getFadeOutRadius(), 0.25f);
  g.fixture.endRender();
  EXPECT_EQ(g.gizmo->getLights(), nullptr);

  // The first light goes; the next render reads the new list.
  g.fixture.manager->deletePlugin(first);
  Plugin* second = g.make("LightOmni");
  // Has to precede the next frame, as the old list still names the deleted light.
  g.fixture.set("lights", TeskParamValue::ofList({TeskParamValue::ofPlugin(second)}));
  g.frame(cube);
  ASSERT_NE(g.gizmo->getLights(), nullptr);
  ASSERT_EQ(g.gizmo->getLights()->count(), 1);
  EXPECT_EQ((*g.gizmo->getLights())[0], static_cast<LightInterface*>(second->getInterface(EXT_LIGHT)));
}

}  // namespace
}  // namespace TeskEnvFog::Testing

// The adaptive refinement through tesk-render and the built library: floors
// of small grids (y up) baked with adaptive_on, the .trsh forests and the OBJ
// of the refined meshes read back; the cuts' rules, the new points' values
// against the clamped-cosine projection, and the forest walk against the
// mesh's own geometry.
#include "platform/testing/RenderTestSupport.h"
#include "sh/plugins/tests/ShBakeScene.h"
#include "sh/ShFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

// Named: the test programs build as unity files, beside the bake's tests.
namespace shrefine {

std::string arguments() { return std::string(" -plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q "; }

struct Grid {
  std::vector<float> vertices;  // x y z
  std::vector<int> faces;
};

// An n x n grid of cells over [-2, 2]^2 at height y, two triangles a cell,
// one normal for all (or `normals` and `faceNormals` given).
Grid grid(int n, float y) {
  Grid g;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) g.vertices.insert(g.vertices.end(), {-2 + 4.0f * i / n, y, -2 + 4.0f * j / n});
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
      g.faces.insert(g.faces.end(), {a, d, c, a, c, b});  // counter-clockwise seen from +y
    }
  return g;
}

std::string mesh(const std::string& name, const Grid& g, const std::string& normals, const std::string& faceNormals,
                 int id) {
  std::ostringstream s;
  s << R"(,
    {"type": "GeomStaticMesh", "name": ")" << name << R"(Mesh", "params": {"vertices": [)";
  for (size_t v = 0; v < g.vertices.size(); v += 3)
    s << (v ? ", " : "") << "[" << g.vertices[v] << ", " << g.vertices[v + 1] << ", " << g.vertices[v + 2] << "]";
  s << R"(], "faces": [)";
  for (size_t f = 0; f < g.faces.size(); f++) s << (f ? ", " : "") << g.faces[f];
  s << R"(], "normals": [)" << normals << R"(], "faceNormals": [)";
  if (faceNormals.empty())
    for (size_t f = 0; f < g.faces.size(); f++) s << (f ? ", " : "") << 0;
  else s << faceNormals;
  s << R"(]}},
    {"type": "Node", "name": ")" << name << R"(", "params": {"geometry": "@)" << name
    << R"(Mesh", "material": "@white", "user_attributes": "nodeID=)" << id << R"("}})";
  return s.str();
}

std::string scene(const std::string& bake, const std::string& meshes) { return shBakeScene(bake, meshes); }

// A refined bake: the file, and the refined floor's vertices from the OBJ.
struct Refined {
  RunResult run;
  ShFile file;
  bool read = false;
  std::string failure, trsh;
  std::map<std::string, std::vector<float>> objVertices;  // per group, x y z
  std::map<std::string, std::vector<int>> objFaces;       // per group, 0-based within the group
};

void bake(Refined& r, const TempFolder& dir, const std::string& name, const std::string& params,
          const std::string& meshes, const std::string& args = "") {
  const std::string path = dir.write(name + ".json", scene(R"("file_name": ")" + dir.file(name) +
                                                               R"(", "file_format": 1, "save_obj": true, "adaptive_on": true)" +
                                                               params,
                                                           meshes));
  r.run = runRender(arguments() + args + path);
  r.read = r.file.read(dir.file(name + ".trsh").c_str(), r.failure);
  std::ifstream t(dir.file(name + ".trsh"), std::ios::binary);
  r.trsh.assign(std::istreambuf_iterator<char>(t), std::istreambuf_iterator<char>());
  std::ifstream obj(dir.file(name + ".obj"));
  std::string line, group;
  int offset = 0, groupStart = 0;
  while (std::getline(obj, line)) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    if (tag == "g") {
      s >> group;
      groupStart = offset;
    } else if (tag == "v") {
      float x, y, z;
      s >> x >> y >> z;
      r.objVertices[group].insert(r.objVertices[group].end(), {x, y, z});
      offset++;
    } else if (tag == "f") {
      for (int c = 0; c < 3; c++) {
        std::string corner;
        s >> corner;
        r.objFaces[group].push_back(std::stoi(corner) - 1 - groupStart);
      }
    }
  }
}

const ShFileObject* objectOf(const ShFile& file, int id) {
  const int i = file.findObject(id);
  return i >= 0 ? &file.object(i) : nullptr;
}

constexpr float dc = 0.2820948f;
constexpr float bandOneOnAxis = 0.3257350f;  // (2/3) * 0.4886025

// A floor of 4 x 4 cells with a low roof over x < 0: the occlusion changes
// across x = 0 only.
std::string shadowedFloor(bool roof = true) {
  Grid roofGrid;
  roofGrid.vertices = {-3, 0.05f, -3, 0, 0.05f, -3, 0, 0.05f, 3, -3, 0.05f, 3};
  roofGrid.faces = {0, 1, 2, 0, 2, 3};
  return mesh("floor", grid(4, 0), "[0, 1, 0]", "", 1) + (roof ? mesh("roof", roofGrid, "[0, -1, 0]", "", 2) : "");
}

TEST(ShRefine, CutsFollowTheirRules) {
  TempFolder dir;
  struct Case {
    const char* label;
    std::string params;
    bool refines;
  } cases[] = {
      {"threshold above every difference", R"(, "adaptive_thresh": 10, "adaptive_depth": 3)", false},
      {"depth 0", R"(, "adaptive_thresh": 0.05, "adaptive_depth": 0)", false},
      {"faces no longer than the edge", R"(, "adaptive_thresh": 0.05, "adaptive_edge": 1.5)", false},
      {"a shadow edge", R"(, "adaptive_thresh": 0.05, "adaptive_depth": 2, "adaptive_edge": 0.1)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Refined r;
    bake(r, dir, "cut", R"(, "mode": 1, "subdivs": 12)" + c.params, shadowedFloor());
    ASSERT_EQ(r.run.exitCode, 0) << r.run.errors;
    ASSERT_TRUE(r.read) << r.failure;
    const ShFileObject* floor = objectOf(r.file, 1);
    ASSERT_NE(floor, nullptr);
    if (!c.refines) {
      EXPECT_EQ(floor->forest.roots.count(), 0);
      EXPECT_EQ(floor->forest.nodes.count(), 0);
      EXPECT_EQ(floor->numFunctions, 25);
      continue;
    }
    ASSERT_GT(floor->forest.roots.count(), 0);
    std::string why;
    EXPECT_TRUE(floor->forest.check(floor->numFunctions, why)) << why;
    const std::vector<float>& v = r.objVertices["floor"];
    const std::vector<int>& f = r.objFaces["floor"];
    ASSERT_EQ(int(v.size() / 3), floor->numFunctions);  // per vertex: a point per vertex
    const Grid g = grid(4, 0);
    // Only faces at the shadow's edge are cut in four; their cut-in-two
    // neighbours reach at most one cell further.
    int quads = 0;
    for (int i = 0; i < floor->forest.roots.count(); i++) {
      const QuadForestNode& n = floor->forest.roots[i];
      float nearest = 10;
      for (int k = 0; k < 3; k++) nearest = std::min(nearest, std::fabs(g.vertices[3 * size_t(g.faces[3 * size_t(n.face()) + k])]));
      if (n.kind == QuadForestNode::quad) {
        quads++;
        EXPECT_EQ(nearest, 0.0f) << "face " << n.face();
      } else {
        EXPECT_LE(nearest, 1.0f) << "face " << n.face();
      }
    }
    EXPECT_GT(quads, 0);
    // The cuts leave no crack: every edge inside the floor has two faces,
    // every edge on its outline one (a neighbour cut in two of the wrong
    // kind, or a midpoint not shared, leaves edges of one face inside).
    std::map<std::pair<int, int>, int> edges;
    for (size_t i = 0; i < f.size(); i += 3)
      for (int k = 0; k < 3; k++) {
        const int a = f[i + size_t(k)], b = f[i + size_t((k + 1) % 3)];
        edges[{std::min(a, b), std::max(a, b)}]++;
      }
    for (const auto& [e, count] : edges) {
      const float ax = v[3 * size_t(e.first)], az = v[3 * size_t(e.first) + 2];
      const float bx = v[3 * size_t(e.second)], bz = v[3 * size_t(e.second) + 2];
      const bool outline = (std::fabs(ax) == 2 && ax == bx) || (std::fabs(az) == 2 && az == bz);
      EXPECT_EQ(count, outline ? 1 : 2) << "edge (" << ax << ", " << az << ") - (" << bx << ", " << bz << ")";
    }
    // The walk: a hit on a cut face lands on the sub-triangle holding the
    // same world point.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(0, 1);
    const int* own = g.faces.data();
    double worst = 0;
    for (int t = 0; t < 1000; t++) {
      const int face = floor->forest.roots[t % floor->forest.roots.count()].face();
      float b[3] = {u(random), u(random), 0};
      if (b[0] + b[1] > 1) b[0] = 1 - b[0], b[1] = 1 - b[1];
      b[2] = 1 - b[0] - b[1];
      int points[3];
      float leaf[3];
      floor->forest.locate(face, b, own, points, leaf);
      for (int axis = 0; axis < 3; axis++) {
        double expected = 0, found = 0;
        for (int k = 0; k < 3; k++) {
          expected += b[k] * g.vertices[3 * size_t(own[3 * face + k]) + size_t(axis)];
          found += leaf[k] * v[3 * size_t(points[k]) + size_t(axis)];
        }
        worst = std::max(worst, std::fabs(expected - found));
      }
    }
    EXPECT_LT(worst, 1e-5);
  }
}

// A 2 x 2 quad of two triangles cut everywhere (a negative threshold): the
// new points of an open floor carry the clamped cosine as the old ones do.
TEST(ShRefine, NewPointsOfAnOpenFloorAreTheClampedCosine) {
  TempFolder dir;
  struct Case {
    const char* label;
    std::string params, normals, faceNormals;
    int points;
  } cases[] = {
      {"per vertex, two levels", R"(, "adaptive_depth": 2)", "[0, 1, 0]", "", 25},
      {"per normal, a smooth diagonal shares its point", R"(, "adaptive_depth": 1, "per_normal": true)", "[0, 1, 0], [0, 1, 0]",
       "0, 0, 0, 1, 1, 1", 2 + 5},
      {"per normal, a crease gets two", R"(, "adaptive_depth": 1, "per_normal": true)", "[0, 1, 0], [0.6, 0.8, 0]",
       "0, 0, 0, 1, 1, 1", 2 + 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Refined r;
    bake(r, dir, "open", R"(, "mode": 1, "subdivs": 40, "adaptive_thresh": -1, "adaptive_edge": 0.01)" + c.params,
         mesh("floor", grid(1, 0), c.normals, c.faceNormals, 1));
    ASSERT_EQ(r.run.exitCode, 0) << r.run.errors;
    ASSERT_TRUE(r.read) << r.failure;
    const ShFileObject& o = r.file.object(0);
    EXPECT_EQ(o.numFunctions, c.points);
    EXPECT_EQ(o.forest.roots.count(), 2);
    if (!c.faceNormals.empty()) continue;
    EXPECT_EQ(o.forest.nodes.count(), 8 + 32);
    for (int p = 0; p < o.numFunctions; p++) {
      SCOPED_TRACE(p);
      EXPECT_NEAR(o.coefficients[16 * p], dc, 0.004);
      EXPECT_NEAR(o.coefficients[16 * p + 1], -bandOneOnAxis, 0.006);
    }
  }
}

// Interreflection over refined points: the new points have no hit records
// and trace their bounces, so the file equals the one traced throughout;
// one thread and eight write the same file.
TEST(ShRefine, RefinedBouncesTraceAndOneThreadAndEightAgree) {
  TempFolder dir;
  const std::string meshes =
      mesh("floor", grid(1, 0), "[0, 1, 0]", "", 1) + mesh("ceiling", grid(1, 0.5f), "[0, -1, 0]", "", 2);
  const std::string params =
      R"(, "mode": 3, "subdivs": 8, "bounces": 1, "adaptive_thresh": -1, "adaptive_depth": 1, "adaptive_edge": 0.01)";
  Refined one, eight, traced;
  bake(one, dir, "lit", params + R"(, "hit_recording": true)", meshes, "-threads 1 ");
  bake(eight, dir, "lit", params + R"(, "hit_recording": true)", meshes, "-threads 8 ");
  bake(traced, dir, "lit", params, meshes, "-threads 1 ");
  for (const Refined* r : {&one, &eight, &traced}) {
    ASSERT_EQ(r->run.exitCode, 0) << r->run.errors;
    ASSERT_TRUE(r->read) << r->failure;
  }
  EXPECT_TRUE(one.trsh == eight.trsh);
  for (int id : {1, 2}) {
    const ShFileObject* a = objectOf(one.file, id);
    const ShFileObject* b = objectOf(traced.file, id);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->numFunctions, 9);
    ASSERT_EQ(b->numFunctions, 9);
    for (int v = 0; v < 9 * 48; v++) ASSERT_NEAR(a->coefficients[v], b->coefficients[v], 1e-3) << id << " " << v;
    for (int p = 4; p < 9; p++) EXPECT_GT(a->coefficients[48 * p], 0.0f) << p;  // the new points were baked
  }
}

}  // namespace shrefine

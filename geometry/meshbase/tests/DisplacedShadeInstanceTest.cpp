// The displaced shade instances' original point: a hit on a displaced grid
// (static or moving) taken back to the undisplaced base triangle, then to
// object space.
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"
#include "geometry/meshbase/BaseDisplacedMeshShadeInstance.h"
#include "framework/MovingTriangle.h"
#include "framework/MovingVertexData.h"
#include "framework/StaticTriangle.h"
#include "platform/testing/StaticMeshPlugins.h"
#include "framework/base/TeskPlugin.h"
#include "geometry/displacedmesh/StaticGrid.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

// Weights a and b belong to corners 1 and 2, and corner 0 takes the rest, so (0, 0) gives c[0] and
// (1, 0) gives c[1].
Vector at(const Vector c[3], double a, double b) {
  return c[0] * float(1 - a - b) + c[1] * float(a) + c[2] * float(b);
}

// Distance of p from the plane of c, and whether it lies within the triangle.
double offPlane(const Vector c[3], const Vector& p) {
  // The cross product is not of unit length, hence the division by its length. A triangle without
  // area would divide by zero, so the corners must not lie on one line.
  const Vector n = crossf(c[1] - c[0], c[2] - c[0]);
  return std::fabs(dotd(n, p - c[0])) / std::sqrt(dotd(n, n));
}
bool inside(const Vector c[3], const Vector& p) {
  // The two coordinates along the edges are the weights of corners 1 and 2. All three weights may
  // miss their limit by 1e-5, since a hit near an edge can round to just outside.
  float b[2];
  getBasisCoords(c[1] - c[0], c[2] - c[0], p - c[0], b);
  return b[0] > -1e-5f && b[1] > -1e-5f && b[0] + b[1] < 1 + 1e-5f;
}

// A grid of n segments over a base triangle, displaced along its normal.
struct Bumpy {
  // World-space corners of a tilted triangle, not parallel to any axis plane, so that swapped axes
  // or corners would show up in the results.
  Vector base[3] = {{0.5f, -1, 2}, {3, 0.25f, 1}, {-0.5f, 2.5f, 0}};
  std::vector<Vector> vertices;
  // Vertices go row by row, with one fewer in each row: n = 4 gives 5 + 4 + 3 + 2 + 1 = 15. The
  // grids read this array by position, so the loop order is part of the layout.
  explicit Bumpy(int n) {
    const Vector N = normalize(crossf(base[1] - base[0], base[2] - base[0]));
    for (int r = 0; r <= n; r++)
      for (int c = 0; c <= n - r; c++) {
        const double a = double(c) / n, b = double(r) / n;
        // The height varies between -0.2 and 0.4, so the surface is uneven and can lie on either
        // side of the base triangle. A plain shift along the normal could not undo it.
        vertices.push_back(at(base, a, b) + N * float(0.3 * std::sin(7 * a + 3 * b) + 0.1));
      }
  }
};

// Grids whose piece corners are the given world points.
struct PlacedStaticGrid : StaticGrid {
  Vector places[3];
  // The time is ignored, as the base triangle of a static grid stays where it is.
  bool pieceCorners(float, Vector out[3]) const override {
    for (int i = 0; i < 3; i++) out[i] = places[i];
    return true;
  }
};
struct PlacedMovingGrid : MovingGrid {
  // The motion is the way a corner travels from time 0 to time 1: at 0.5 it has moved by half of
  // it.
  Vector places[3], motion[3];
  bool pieceCorners(float time, Vector out[3]) const override {
    for (int i = 0; i < 3; i++) out[i] = places[i] + motion[i] * time;
    return true;
  }
};

// A moving grid's triangle as the displaced-mesh plug-in hands it out.
class HandGridTriangle : public BunchPrimitive<MovingBox> {
public:
  using GenericPrimitive::getBBox;
  using GenericPrimitive::split;
  int getRecordSize() const override { return int(sizeof(*this)); }
  // The cell type tells this primitive apart from a plain MovingTriangle, and the moving test puts
  // both kinds under the same grid.
  int getType() const override { return MovingGrid::cellType; }
  // The box is left as it came. The tests put the primitive straight into a context and trace no
  // rays, so bounds and splitting only have to exist for the class to be complete.
  void getBBox(MovingBox& box) const override {}
  int isSplittable() override { return 0; }
  void split(int, float, MovingBox&, MovingBox&) override {}
};

// The plug-in's mesh is one unit triangle, there to give the instance something to compile. The
// displaced surfaces come from the hand-made grids, which carry their own base corners, and the
// two are joined only by the hit primitive's owner and id.
class DisplacedShadeInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(meshes.ok());
    mesh = meshes.make("base");
    auto* tesk = static_cast<TeskPluginInterface*>(mesh->getInterface(EXT_TESK_PLUGIN));
    tesk->setParameter(new TeskPluginParameter("vertices", TeskParamValue::ofVectorList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})));
    tesk->setParameter(new TeskPluginParameter("faces", TeskParamValue::ofIntList({0, 1, 2})));
  }
  void TearDown() override {
    // The instance was built on the plug-in, so it has to go before the plug-in is removed.
    instance.reset();
    meshes.remove(mesh);
  }
  // The node sits 5 units up: object space is world space moved down by 5.
  void compile(int samples, const Vector& endMotion = Vector(0, 0, 0)) {
    instance.reset(new BaseDisplacedMeshInstance(mesh, mesh, nullptr, nullptr, 1, nullptr, nullptr, placed, 2,
                                                 nullptr, 1));
    // All samples start at the node's placement and only the last one is moved, so with two
    // samples the motion runs from the placement to its end.
    std::vector<TraceTransform> tms(size_t(samples), placed);
    // This replaces the whole offset, so the node's own 5 units up have to be added in again.
    if (samples > 1) tms.back().offs = TracePoint(endMotion.x, endMotion.y, 5 + endMotion.z);
    std::vector<double> times;
    // Times are spread evenly from 0 to 1: three samples give 0, 0.5 and 1. A single sample is
    // handled apart, as it would divide by zero.
    for (int i = 0; i < samples; i++) times.push_back(samples > 1 ? double(i) / (samples - 1) : 0.0);
    instance->compileGeometry(&renderer, tms.data(), times.data(), samples);
    // A failed assertion here leaves only this helper; the calling test goes on with its next
    // line.
    ASSERT_EQ(instance->sampleCount, samples);
  }

  StaticMeshPlugins meshes;
  Plugin* mesh = nullptr;
  TeskRenderer renderer;
  TraceTransform placed{Matrix::identity(), TracePoint(0, 0, 5)};
  std::unique_ptr<BaseDisplacedMeshInstance> instance;
};

TEST_F(DisplacedShadeInstanceTest, StaticHitsLieOnTheBaseTriangle) {
  compile(1);
  // The template argument 0 picks the static form, and the constructor's 0 is the motion sample it
  // reads.
  BaseDisplacedMeshShadeInstance<0> shade(0, instance.get());
  OriginalPointInterface* original =
      static_cast<OriginalPointInterface*>(shade.getInterface(EXT_ORIGINAL_POINT_INTERFACE));
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(original->getPlugin(), static_cast<TeskShadeInstance*>(&shade));
  // The level only labels a failure, while n builds the grid. The pairs show the level rounded up
  // to a power of two, 5 to 8, and never below one segment.
  struct Case {
    float level;  // the largest edge level
    int n;        // segments per side, as that level subdivides
  } cases[] = {{5, 8}, {4, 4}, {1, 1}, {0.5f, 1}};
  // The fixed seed gives the same hit points on every run, so a failing cell can be found again.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Bumpy bumpy(c.n);
    PlacedStaticGrid grid;
    grid.firstId = 0;
    grid.res = c.n;
    // The grid only points at the array, so bumpy has to live as long as the grid is used.
    grid.vertices = bumpy.vertices.data();
    for (int i = 0; i < 3; i++) grid.places[i] = bumpy.base[i];
    Vector objectBase[3];
    for (int i = 0; i < 3; i++) objectBase[i] = bumpy.base[i] - Vector(0, 0, 5);
    int cells = 0;
    // Triangle numbers cover a full square of n by n cells with two halves each, but only half of
    // them lie in the triangular grid: for n = 4, 16 of 32. getTriangleVertices refuses the
    // others.
    for (int k = 0; k < 2 * c.n * c.n; k++) {
      Vector K[3];
      if (!grid.getTriangleVertices(k, 0, K)) continue;
      cells++;
      StaticTriangle triangle;
      // Owner and id are the way back from the hit: the owner leads to the grid, and the id names
      // the cell whose corners locate the point.
      triangle.owner = &grid;
      triangle.id = k;
      triangle.setVertices(K[0], K[1], K[2]);
      TeskContext ctx;
      ctx.renderer = &renderer;
      ctx.rayresult.hitPrimitive = &triangle;
      for (int trial = 0; trial < 4; trial++) {
        float w1 = u(rng), w2 = u(rng);
        // Folds a pair from the far half of the square back into the triangle: 0.7 and 0.6 become
        // 0.3 and 0.4. Without it the hit could lie outside the cell.
        if (w1 + w2 > 1) w1 = 1 - w1, w2 = 1 - w2;
        const Vector hit = K[0] * (1 - w1 - w2) + K[1] * w1 + K[2] * w2;
        const Vector p = original->getOriginalPoint(hit, ctx);
        EXPECT_LT(offPlane(objectBase, p), 1e-5) << "cell " << k;
        EXPECT_TRUE(inside(objectBase, p)) << "cell " << k;
      }
    }
    // Shows that the loop really tested every cell; if the grid refused all numbers, the checks
    // above would pass without having run.
    EXPECT_EQ(cells, c.n * c.n);
  }
}

TEST_F(DisplacedShadeInstanceTest, MovingHitsLieOnTheMovedBaseTriangle) {
  // Both samples have the same placement, so the node stands still and the motion in this test
  // comes from the grid alone.
  compile(2);
  BaseDisplacedMeshShadeInstance<1> shade(0, instance.get());
  const int n = 4;
  Bumpy bumpy(n);
  const Vector motion(1, 0.5f, 0);
  // Every vertex gets the same delta as the base corners, so surface and base slide together
  // without changing shape, and the expected triangle is simply the moved one.
  std::vector<Vector> deltas(bumpy.vertices.size(), motion);
  PlacedMovingGrid grid;
  grid.firstId = 0;
  grid.res = n;
  grid.positions = bumpy.vertices.data();
  grid.velocities = deltas.data();
  for (int i = 0; i < 3; i++) {
    grid.places[i] = bumpy.base[i];
    grid.motion[i] = motion;
  }
  struct Case {
    double time;
    bool gridTriangle;  // else a plain moving triangle with the cell's corners
  } cases[] = {{0.0, true}, {0.5, true}, {1.0, true}, {0.3, false}, {0.9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    const float s = float(c.time);
    Vector movedBase[3];
    for (int i = 0; i < 3; i++) movedBase[i] = bumpy.base[i] + motion * s - Vector(0, 0, 5);
    for (int k = 0; k < 2 * n * n; k++) {
      // The corners at times 0 and 1 define the plain moving triangle, while those at the ray's
      // time are where the hit lies.
      Vector K0[3], K[3], K1[3];
      if (!grid.getTriangleVertices(k, 0, K0)) continue;
      grid.getTriangleVertices(k, s, K);
      grid.getTriangleVertices(k, 1, K1);
      HandGridTriangle gridTriangle;
      std::unique_ptr<MovingTriangle> plain(new MovingTriangle);
      MovingVertexData::initLinear(*plain, K0, K1, 0, 1);
      // The cast gives both branches of the conditional a common pointer type, since the two
      // primitive classes are otherwise unrelated pointers.
      GenericPrimitive* hitPrimitive = c.gridTriangle ? static_cast<GenericPrimitive*>(&gridTriangle) : plain.get();
      hitPrimitive->owner = &grid;
      hitPrimitive->id = k;
      TeskContext ctx;
      ctx.renderer = &renderer;
      ctx.rayTime = c.time;
      ctx.rayresult.hitPrimitive = hitPrimitive;
      // The weights add up to 1 and none is zero, so the hit lies strictly inside the cell.
      const Vector hit = K[0] * 0.2f + K[1] * 0.3f + K[2] * 0.5f;
      const Vector p = shade.getOriginalPoint(hit, ctx);
      EXPECT_LT(offPlane(movedBase, p), 1e-5) << "cell " << k;
      EXPECT_TRUE(inside(movedBase, p)) << "cell " << k;
    }
  }
}

TEST_F(DisplacedShadeInstanceTest, HitsOffAGridHaveNothingToUndo) {
  compile(2);
  BaseDisplacedMeshShadeInstance<0> still(0, instance.get());
  BaseDisplacedMeshShadeInstance<1> moving(0, instance.get());
  PlacedStaticGrid staticGrid;
  staticGrid.firstId = 0;
  // One segment per side leaves cell numbers 0 and 1, so the 5 in the table is out of range. No
  // vertices are set, which is what the last row needs.
  staticGrid.res = 1;
  GeometryGenerator notAGrid;
  StaticTriangle triangle;
  triangle.setVertices(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
  const Vector hit(0.25f, 0.25f, 7);
  struct Case {
    const char* name;
    GenericPrimitive* primitive;
    GeometryGenerator* owner;
    int cell;
  } cases[] = {
      {"no hit primitive", nullptr, nullptr, 0},
      {"owned by something else", &triangle, &notAGrid, 0},
      {"a cell the grid does not have", &triangle, &staticGrid, 5},
      {"a grid without vertices", &triangle, &staticGrid, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One triangle serves all the rows, so its owner and id are set anew each time.
    triangle.owner = c.owner;
    triangle.id = c.cell;
    TeskContext ctx;
    ctx.renderer = &renderer;
    ctx.rayTime = 0.5;
    ctx.rayresult.hitPrimitive = c.primitive;
    // Only the step from world to object space is left: the node sits 5 up, so height 7 becomes 2
    // and x and y stay.
    EXPECT_EQ(still.getOriginalPoint(hit, ctx), Vector(0.25f, 0.25f, 2));
    // A static grid is no moving grid.
    EXPECT_EQ(moving.getOriginalPoint(hit, ctx), Vector(0.25f, 0.25f, 2));
  }
}

TEST_F(DisplacedShadeInstanceTest, VelocityIsTheMeshFormsAndOtherPartsAnswerNull) {
  compile(2, Vector(2, 0, 0));
  BaseDisplacedMeshShadeInstance<1> shade(0, instance.get());
  TeskContext ctx;
  ctx.renderer = &renderer;
  ctx.rayresult.faceIndex = 0;
  ctx.rayresult.bary = Vector(0.2f, 0.3f, 0.5f);
  EXPECT_EQ(shade.getVelocity(ctx), Vector(2, 0, 0));  // over the frame's whole motion interval
  // Sample 1 is the last, so there is no later sample to move towards and the velocity is zero.
  BaseDisplacedMeshShadeInstance<1> last(1, instance.get());
  EXPECT_EQ(last.getVelocity(ctx), Vector(0, 0, 0));
  EXPECT_EQ(static_cast<ReferencedSurface*>(shade.getInterface(EXT_REFERENCED_SURFACE)), nullptr);
  auto* object = static_cast<PluginInterface*>(shade.getInterface(2006012001));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->getPlugin(), nullptr);
}

}  // namespace

// Bounds of moving and displaced copies of a compiled mesh.
#include "geometry/staticmesh/tests/MeshTestData.h"
#include "platform/core/TeskContext.h"

#include <gtest/gtest.h>

using namespace TUtils;

namespace {

// A unit square in the xy plane, normals +z.
void makeSquare(MeshTestData& data) {
  // Both faces share the diagonal from 0 to 2 and run counter-clockwise seen from +z, which agrees
  // with the given normals.
  data.vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})
      .faces({0, 1, 2, 0, 2, 3})
      .normals({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
}

// Compares corner by corner with a tolerance of 1e-5, and prints the axis number on a failure.
void expectBox(const StaticBox& box, const Vector& lo, const Vector& hi) {
  for (int a = 0; a < 3; a++) {
    EXPECT_NEAR(box.pmin[a], lo[a], 1e-5f) << a;
    EXPECT_NEAR(box.pmax[a], hi[a], 1e-5f) << a;
  }
}

TEST(MeshBounds, DisplacedBoundsFollowTheNormals) {
  MeshTestData data;
  makeSquare(data);
  auto mesh = data.compile();
  TraceTransform T(Matrix::identity(), TracePoint(10, 0, 0));
  Matrix N = Matrix::identity();
  // lo and hi are the two ends of the displacement. Their z parts move the surface along the
  // normal, while the 0.5 in x of the third case widens the box on every side: x starts at 10 -
  // 0.5 = 9.5 and z at -1 - 0.5 = -1.5.
  struct Case {
    Vector lo, hi;
    int useVertexNormals;
    Vector boxMin, boxMax;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, 0, {10, 0, 0}, {11, 1, 0}},
      {{0, 0, -1}, {0, 0, 1}, 0, {10, 0, -1}, {11, 1, 1}},
      {{0.5f, 0, -1}, {0, 0, 1}, 0, {9.5f, -0.5f, -1.5f}, {11.5f, 1.5f, 1.5f}},
      {{0, 0, 0}, {0, 0, 2}, 1, {10, 0, 0}, {11, 1, 2}},
  };
  for (const Case& c : cases) {
    StaticBox box;
    mesh->getDisplacedBounds(box, c.lo, c.hi, T, N, c.useVertexNormals);
    expectBox(box, c.boxMin, c.boxMax);
  }
  // Normals of zero length give the displacement no direction, so a range of -1 to 1 leaves the
  // box flat at z = 0.
  MeshTestData flat;
  flat.vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}).faces({0, 1, 2}).normals({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  auto zeroNormals = flat.compile();
  StaticBox box;
  zeroNormals->getDisplacedBounds(box, Vector(0, 0, -1), Vector(0, 0, 1), T, N, 0);
  expectBox(box, Vector(10, 0, 0), Vector(11, 1, 0));
}

TEST(MeshBounds, MovingBoundsContainTheMotion) {
  MeshTestData a, b, other;
  makeSquare(a);
  makeSquare(b);
  other.vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).faces({0, 1, 2});
  // Start and end hold equal squares, so the motion comes entirely from the two transforms.
  auto start = a.compile();
  auto end = b.compile();
  auto different = other.compile();
  TraceTransform T0(Matrix::identity(), TracePoint(0, 0, 0)), T1(Matrix::identity(), TracePoint(2, 0, 0));
  MovingBox box;
  start->getMovingBounds(box, end.get(), T0, T1, 0.5f, 1.5f);
  EXPECT_EQ(box.t0, 0.5f);
  // Checks both ends and the middle of the interval: at t = 1.0 the square has moved by 1 and
  // covers x from 1 to 2.
  for (float t : {0.5f, 1.0f, 1.5f}) {
    StaticBox at = box.at(t);
    float shift = (t - 0.5f) * 2;  // moves by 2 over the interval
    EXPECT_NEAR(at.pmin.x, shift, 1e-5f);
    EXPECT_NEAR(at.pmax.x, 1 + shift, 1e-5f);
  }
  start->getMovingBounds(box, different.get(), T0, T1, 0, 1);  // other topology: own vertices at both ends
  EXPECT_NEAR(box.at(1).pmax.y, 1, 1e-5f);
  start->getMovingBounds(box, end.get(), T0, T1, 1, 1);  // a zero interval does not divide by zero
  EXPECT_TRUE(std::isfinite(box.pbox.pmin.x));

  MovingBox displacedBox;
  start->getMovingDisplacedBounds(displacedBox, Vector(0, 0, -1), Vector(0, 0, 1), 0, 0, 1, T0, T1,
                                  Matrix::identity(), Matrix::identity(), end.get());
  // Halfway through, the transforms have moved the square by 1 in x, and the displacement adds 1
  // on either side of its plane in z.
  StaticBox mid = displacedBox.at(0.5f);
  EXPECT_NEAR(mid.pmin.z, -1, 1e-5f);
  EXPECT_NEAR(mid.pmax.z, 1, 1e-5f);
  EXPECT_NEAR(mid.pmin.x, 1, 1e-5f);
}

TEST(MeshBounds, ChannelScalarIsTheLastVertexWeight) {
  MeshTestData data;
  makeSquare(data);
  // Here 3 is the channel's number, by which it is looked up below, not its position in the list.
  data.channels({channel(3, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3})});
  auto mesh = data.compile();
  TeskContext ctx;
  // getChannelScalar takes the face and the weights from the ray result, so both are filled in
  // before the call.
  ctx.rayresult.faceIndex = 1;
  ctx.rayresult.bary = Vector(0.2f, 0.3f, 0.5f);
  EXPECT_FLOAT_EQ(mesh->getChannelScalar(ctx, 3), 0.5f);  // corner 2 of face 1 is the last uvw vertex
  // The mesh has no channel 7, and a missing channel answers 1.
  EXPECT_FLOAT_EQ(mesh->getChannelScalar(ctx, 7), 1.0f);
}

}  // namespace

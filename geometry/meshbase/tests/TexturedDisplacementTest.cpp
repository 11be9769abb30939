// The textured displacement of the displaced-mesh instance base on a mesh
// compiled by the GeomStaticMesh library: the shader's footprint and texture
// modes, the bounds, the motion segments, the frames of the vector modes and
// the renderer's thread contexts they are evaluated in.
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"
#include "geometry/displacedmesh/StaticDisplacedSubTriangle.h"
#include "geometry/displacedmesh/StaticDisplacedTriangle.h"
#include "platform/testing/RecordingRaycaster.h"
#include "platform/testing/StaticMeshPlugins.h"
#include "framework/base/TeskPlugin.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace TUtils;

namespace {

// The matrix stays the identity, so a sample built from this moves the shaded point but leaves the
// face and uvw frames as they are.
TraceTransform translationBy(double x, double y, double z) {
  return TraceTransform(Matrix::identity(), TracePoint(x, y, z));
}

// The tolerance is absolute and applies to each component. A failure is reported on these lines
// and not at the call, which is why the table-driven tests set a SCOPED_TRACE first.
void expectNearVector(const Vector& a, const Vector& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// A colour texture of one colour that notes what the context showed it.
struct ConstantColor : TextureInterface {
  Color color;
  // Atomic because the threading test counts evaluations from four threads and expects the exact
  // total.
  std::atomic<int> calls{0};
  // Overwritten by every evaluation, so a test reads them right after the call it is interested
  // in.
  Vector dPdx, dPdy, wpoint;
  int threadIndex = -1;
  PluginBase* getPlugin() override { return nullptr; }
  AColor getTexColor(TeskContext& ctx) override {
    calls++;
    dPdx = ctx.rayresult.dPdx;
    dPdy = ctx.rayresult.dPdy;
    wpoint = ctx.rayresult.wpoint;
    threadIndex = ctx.threadIndex;
    return AColor(color, 1);
  }
};

// Stands in for the float texture slot, which the mode table shows being used just when no colour
// texture is set.
struct ConstantFloat : TextureFloatInterface {
  float value = 0;
  PluginBase* getPlugin() override { return nullptr; }
  float getTexFloat(TeskContext&) override { return value; }
};

class TexturedDisplacementTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a mesh that
    // could not be made.
    ASSERT_TRUE(meshes.ok());
    mesh = meshes.make("displaced");
    // Face 0 has the unit edges x and y; face 1 is skewed. Channel 0 maps
    // (x, y) straight to uv; channel 1 turns and scales: u = 2y, v = -2x.
    const std::vector<Vector> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    set("vertices", TeskParamValue::ofVectorList(p));
    set("faces", TeskParamValue::ofIntList({0, 1, 2, 1, 3, 2}));
    std::vector<Vector> straight, turned;
    for (const Vector& v : p) {
      straight.push_back(Vector(v.x, v.y, 0));
      turned.push_back(Vector(2 * v.y, -2 * v.x, 0));
    }
    // A channel is the list of its index, its uvw vertices and its faces. The face list is the
    // same as the geometry's, so uvw vertex i belongs to mesh vertex i.
    auto channel = [](int index, const std::vector<Vector>& uvw) {
      return TeskParamValue::ofList({TeskParamValue::ofInt(index), TeskParamValue::ofVectorList(uvw), TeskParamValue::ofIntList({0, 1, 2, 1, 3, 2})});
    };
    set("map_channels", TeskParamValue::ofList({channel(0, straight), channel(1, turned)}));
    FrameData();
  }
  // Chosen for a round footprint: the camera is 10 units in front of the point (0.25, 0.25, 0), so
  // distance * fov / width is 10 * 1 / 100 = 0.1.
  void FrameData() {
    TeskFrameData& f = renderer.getFrameData();
    f.fov = 1.0f;
    f.output.imgWidth = 100;
    f.cameraView.position = TracePoint(0.25, 0.25, -10);
  }
  void TearDown() override {
    // The instances were built on the mesh, so they have to go before it is removed. With them
    // gone, the context count must be back at zero, which checks every test of the fixture for a
    // context that was not released.
    instances.clear();
    EXPECT_EQ(renderer.getContextsInUse(), 0);
    meshes.remove(mesh);
  }
  // The ASSERT returns from this helper alone; the calling test goes on with a recorded failure.
  void set(const char* name, const TeskParamValue& value) {
    auto* tesk = static_cast<TeskPluginInterface*>(mesh->getInterface(EXT_TESK_PLUGIN));
    ASSERT_EQ(tesk->setParameter(new TeskPluginParameter(name, value)), 1) << name;
  }
  // Builds an instance, compiles it for the given samples and keeps it in the instances list, so
  // the returned pointer is good until TearDown. Both vectors need one entry per sample, and at
  // least one, since tms[0] is also the constructor's transform. The defaults give a single still
  // sample at time 0.
  BaseDisplacedMeshInstance* compiled(std::vector<TraceTransform> tms = {translationBy(0, 0, 0)},
                                      std::vector<double> times = {0.0}) {
    instances.emplace_back(new BaseDisplacedMeshInstance(mesh, mesh, nullptr, nullptr, 1, nullptr, nullptr, tms[0], 2,
                                                         nullptr, 1));
    BaseDisplacedMeshInstance* inst = instances.back().get();
    inst->compileGeometry(&renderer, tms.data(), times.data(), int(tms.size()));
    return inst;
  }
  // Settings with wide bounds, so that nothing is clamped unless a case asks.
  static DisplacementParams wide() {
    DisplacementParams p;
    p.amount = 1;
    p.minBound = Vector(-100, -100, -100);
    p.maxBound = Vector(100, 100, 100);
    return p;
  }

  StaticMeshPlugins meshes;
  Plugin* mesh = nullptr;
  TeskRenderer renderer;
  // Owns what compiled() returns; several instances may live side by side in one test.
  std::vector<std::unique_ptr<BaseDisplacedMeshInstance>> instances;
  ConstantColor colorTex;
  ConstantFloat floatTex;
};

TEST_F(TexturedDisplacementTest, TextureModesShiftAndBounds) {
  // In scalar mode the three channels are averaged, scaled and shifted: (0.1 + 0.2 + 0.6) / 3 * 2
  // = 0.6, and 0.3 * 1 + 0.5 = 0.8. White times an amount of 5 would be 5 and is cut to the
  // maximum of 2. In mode 1 the rows put a red of 0.5 at zero and a red of 1 one unit along u,
  // with green at 0.5 also giving zero, while blue is used without such an offset.
  struct Case {
    const char* name;
    bool useColor, useFloat;
    Color color;
    float value;
    int mode;
    float amount, shift;
    bool zeroBounds;
    // Replaces the z of the upper bound only; the other bounds stay at the wide 100 unless
    // zeroBounds is set.
    float maxZ;
    int channel;
    Vector expected;
  } cases[] = {
      {"mode 1, mid-grey", true, false, {0.5f, 0.5f, 0.5f}, 0, 1, 1, 0, false, 100, 0, {0, 0, 0.5f}},
      {"mode 2 swaps green and blue", true, false, {0.1f, 0.2f, 0.3f}, 0, 2, 1, 0, false, 100, 0, {0.1f, 0.3f, 0.2f}},
      {"scalar mode averages, times the amount", true, false, {0.1f, 0.2f, 0.6f}, 0, 0, 2, 0, false, 100, 0,
       {0, 0, 0.6f}},
      {"the shift adds to the normal component", true, false, {0.3f, 0.3f, 0.3f}, 0, 0, 1, 0.5f, false, 100, 0,
       {0, 0, 0.8f}},
      {"above the maximum z gives the maximum", true, false, {1, 1, 1}, 0, 0, 5, 0, false, 2, 0, {0, 0, 2}},
      {"zero bounds: scalar z becomes 0", true, false, {1, 1, 1}, 0, 0, 1, 0.5f, true, 0, 0, {0, 0, 0}},
      {"zero bounds: every vector component becomes 0", true, false, {1, 0.2f, 1}, 0, 1, 1, 0, true, 0, 0,
       {0, 0, 0}},
      {"the float texture without a colour texture", false, true, {}, 0.25f, 0, 2, 0, false, 100, 0, {0, 0, 0.5f}},
      {"the colour texture before the float texture", true, true, {0.5f, 0.5f, 0.5f}, 0.9f, 0, 1, 0, false, 100, 0,
       {0, 0, 0.5f}},
      {"an unknown mode keeps the zero result", true, false, {1, 1, 1}, 0, 3, 1, 0, false, 100, 0, {0, 0, 0}},
      // +u lies along +y in object space on the turned channel.
      {"mode 1 through a turned and scaled uvw frame", true, false, {1, 0.5f, 0}, 0, 1, 1, 0, false, 100, 1,
       {0, 1, 0}},
  };
  BaseDisplacedMeshInstance* inst = compiled();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    colorTex.color = c.color;
    floatTex.value = c.value;
    // Every row starts from fresh settings, so nothing of the row before it leaks into the shared
    // instance.
    DisplacementParams p = wide();
    p.colorTexture = c.useColor ? &colorTex : nullptr;
    p.floatTexture = c.useFloat ? &floatTex : nullptr;
    p.vectorDisplacement = c.mode;
    p.amount = c.amount;
    p.shift = c.shift;
    p.maxBound.z = c.maxZ;
    p.mapChannel = c.channel;
    // Has to follow the maxZ assignment above, as it overrides both whole bounds.
    if (c.zeroBounds) p.minBound = p.maxBound = Vector(0, 0, 0);
    inst->setTessellationSettings(p);
    // Holds for every row, including the unknown mode and the zero bounds whose result is the zero
    // vector.
    EXPECT_EQ(inst->displacementEnabled, 1);
    // The arguments are the thread index, the face and the two barycentric coordinates. Face 0 has
    // the object axes as its edges, so the expected vectors can be read as object space too.
    expectNearVector(inst->getDisplacement(0, 0, 0.25f, 0.25f), c.expected);
    // The context is taken and given back inside the call, so none may be in use between two rows.
    EXPECT_EQ(renderer.getContextsInUse(), 0);
  }
}

// Face 0 could not reveal a missing conversion to the face frame, because there the object and
// face components are equal. On the skewed face they differ.
TEST_F(TexturedDisplacementTest, AnswersInTheFaceFrameOfASkewedFace) {
  BaseDisplacedMeshInstance* inst = compiled();
  DisplacementParams p = wide();
  p.colorTexture = &colorTex;
  p.vectorDisplacement = 2;
  colorTex.color = Color(0.5f, 0, 0);  // half a unit along +x in object space
  inst->setTessellationSettings(p);
  // Face 1 runs from (1,0,0) with e1 = (0,1,0) and e2 = (-1,1,0): +x is e1 - e2.
  expectNearVector(inst->getDisplacement(0, 1, 0.2f, 0.3f), Vector(0.5f, -0.5f, 0));
}

// When a texture cannot be evaluated its contribution is left out and the shift remains. The
// texture is white, so an evaluation would give 1 + 0.5 = 1.5 in z where 0.5 is expected.
TEST_F(TexturedDisplacementTest, WithoutAFrameOrAContextATextureIsNotEvaluated) {
  BaseDisplacedMeshInstance* inst = compiled();
  DisplacementParams p = wide();
  p.colorTexture = &colorTex;
  p.shift = 0.5f;
  colorTex.color = Color(1, 1, 1);
  inst->setTessellationSettings(p);
  EXPECT_EQ(inst->getDisplacement(-1, 0, 0.25f, 0.25f), Vector(0, 0, 0.5f));  // no context for that thread
  inst->clearGeometry();
  // Set again after the geometry is cleared, so that the 0.5 below comes from settings known to be
  // in force.
  inst->setTessellationSettings(p);
  EXPECT_EQ(inst->getDisplacement(0, 0, 0.25f, 0.25f), Vector(0, 0, 0.5f));  // outside a frame
  // The form that takes a time must fall back in the same way.
  EXPECT_EQ(inst->getDisplacement(0, 0, 0.25f, 0.25f, 0, 0.5f), Vector(0, 0, 0.5f));
  // Checks directly that none of the three calls reached the texture, and not just that its colour
  // had no effect.
  EXPECT_EQ(colorTex.calls, 0);
}

TEST_F(TexturedDisplacementTest, TheFootprintFollowsTheRayFromTheCamera) {
  const float r2 = std::sqrt(0.5f);
  struct Case {
    const char* name;
    TracePoint camera;
    // For the second camera the offset to the point is (-10, 0, 10), of length 10 * sqrt(2), hence
    // 0.1 * sqrt(2). Times the right vector (r2, 0, r2) this gives a dPdx of (0.1, 0, 0.1).
    float s;  // distance * fov / width
    // Both are unit vectors perpendicular to the ray from the camera to the point, not the
    // camera's own axes: (r2, 0, r2) is at right angles to the ray (-r2, 0, r2).
    Vector right, up;
  } cases[] = {
      {"looking along the view axis", {0.25, 0.25, -10}, 0.1f, {1, 0, 0}, {0, 1, 0}},
      {"turned 45 degrees about the up axis", {10.25, 0.25, -10}, 0.1f * std::sqrt(2.0f), {r2, 0, r2}, {0, 1, 0}},
  };
  BaseDisplacedMeshInstance* inst = compiled();
  DisplacementParams p = wide();
  p.colorTexture = &colorTex;
  inst->setTessellationSettings(p);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Changed after compiling, so the footprint has to come from the camera as it is at the time
    // of the evaluation.
    renderer.getFrameData().cameraView.position = c.camera;
    // The displacement itself is of no interest here; the call serves to make the texture record
    // its context.
    inst->getDisplacement(0, 0, 0.25f, 0.25f);
    expectNearVector(colorTex.wpoint, Vector(0.25f, 0.25f, 0));
    expectNearVector(colorTex.dPdx, c.right * c.s);
    expectNearVector(colorTex.dPdy, c.up * c.s);
  }
}

TEST_F(TexturedDisplacementTest, MovingFormPicksTheSegmentAndBlendsItsTransforms) {
  // Three samples at x offsets 0, 1 and 3: the shaded point shows the blend.
  BaseDisplacedMeshInstance* inst =
      compiled({translationBy(0, 0, 0), translationBy(1, 0, 0), translationBy(3, 0, 0)}, {0.0, 0.5, 1.0});
  ASSERT_EQ(inst->sampleCount, 3);
  DisplacementParams p = wide();
  p.colorTexture = &colorTex;
  colorTex.color = Color(0.5f, 0.5f, 0.5f);
  inst->setTessellationSettings(p);
  struct Case {
    // The segments are 0 to 0.5 and 0.5 to 1. Time 0.25 is halfway through the first, giving 0.5 *
    // 0 + 0.5 * 1 = 0.5. Time 1.2 lies past the last sample and extrapolates the second segment
    // with f = 0.7 / 0.5 = 1.4, giving -0.4 + 4.2 = 3.8.
    float time;
    float x;  // (1 - f) * offset i + f * offset i+1
  } cases[] = {{0.25f, 0.5f}, {1.0f, 3.0f}, {1.2f, -0.4f * 1 + 1.4f * 3}, {0.5f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    // Zero coordinates pick the face's first vertex, the origin, so the recorded x is the blended
    // offset and nothing else. The displacement stays 0.5 because the colour is constant.
    expectNearVector(inst->getDisplacement(0, 0, 0, 0, 0, c.time), Vector(0, 0, 0.5f));
    expectNearVector(colorTex.wpoint, Vector(c.x, 0, 0));
  }
  // A single sample has no segment: the static form answers.
  BaseDisplacedMeshInstance* still = compiled();
  still->setTessellationSettings(p);
  // The time 0.7 must have no influence: the point recorded below is the untranslated one.
  expectNearVector(still->getDisplacement(0, 0, 0.25f, 0.25f, 0, 0.7f), Vector(0, 0, 0.5f));
  expectNearVector(colorTex.wpoint, Vector(0.25f, 0.25f, 0));
}

TEST_F(TexturedDisplacementTest, MovingFramesBlendTheSegmentsTwoMeshes) {
  // The mesh stretches to twice its width over the frame: face 0's e1 goes
  // from (1,0,0) to (2,0,0), so a unit along x is 1 e1 at the start and 0.5 e1 at the end.
  auto* tesk = static_cast<TeskPluginInterface*>(mesh->getInterface(EXT_TESK_PLUGIN));
  // One key per sample time gives the vertices at 0 and at 1, replacing the still list from SetUp.
  tesk->setParameter(new TeskPluginParameter(
      "vertices", std::vector<TeskPluginParameter::Key>{{0.0, TeskParamValue::ofVectorList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})},
                                                        {1.0, TeskParamValue::ofVectorList({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}})}}));
  // Both transforms are the same, so any change over time can come only from the two meshes.
  BaseDisplacedMeshInstance* inst = compiled({translationBy(0, 0, 0), translationBy(0, 0, 0)}, {0.0, 1.0});
  ASSERT_EQ(inst->sampleCount, 2);
  // If the samples shared one mesh, the result would be the same at all three times and the blend
  // would go untested.
  ASSERT_NE(inst->sampleMeshes[0], inst->sampleMeshes[1]);
  DisplacementParams p = wide();
  p.colorTexture = &colorTex;
  p.vectorDisplacement = 2;
  colorTex.color = Color(0.5f, 0, 0);
  inst->setTessellationSettings(p);
  struct Case {
    float time;
    // The inverted frames are blended, not the edges: halfway this gives 0.5 * 1 + 0.5 * 0.5 =
    // 0.75, where inverting the mean edge length of 1.5 would give about 0.67.
    float e1;  // (1 - f) * 1 + f * 0.5, per unit of x
  } cases[] = {{0, 1}, {0.5f, 0.75f}, {1, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    expectNearVector(inst->getDisplacement(0, 0, 0.25f, 0.25f, 0, c.time), Vector(0.5f * c.e1, 0, 0));
  }
}

TEST_F(TexturedDisplacementTest, FaceFrameInvertsTheEdgesAndNormal) {
  set("normals", TeskParamValue::ofVectorList({{-0.3f, 0, 1}, {0.3f, 0, 1}, {0, 0.3f, 1}, {0.3f, 0.3f, 1.2f}}));
  set("faceNormals", TeskParamValue::ofIntList({0, 1, 2, 1, 3, 2}));
  // Compiled after the normals are set, so that the sample mesh carries them. They are tilted,
  // which keeps the normal from being simply the cross product of the edges.
  BaseDisplacedMeshInstance* inst = compiled();
  MeshInfo* m = inst->sampleMeshes[0];
  const Vector* v = m->getVertices();
  const int* f = m->getFaces();
  for (int face = 0; face < 2; face++) {
    SCOPED_TRACE(face);
    TeskContext ctx;
    ctx.rayresult.faceIndex = face;
    ctx.rayresult.bary = Vector(0.2f, 0.3f, 0.5f);
    const Vector e1 = v[f[3 * face + 1]] - v[f[3 * face]], e2 = v[f[3 * face + 2]] - v[f[3 * face]];
    // The interpolated normal at the shaded point. It is the third axis of the frame, so the frame
    // varies over a face even though the edges do not.
    const Vector N = m->getNormal(face, ctx.rayresult.bary);
    Matrix B;
    inst->getFaceFrame(ctx, 0, B);
    // The edges and the normal are linearly independent, so these three images settle the whole
    // matrix: it is the inverse of the one with e1, e2 and N as columns.
    expectNearVector(B * e1, Vector(1, 0, 0));
    expectNearVector(B * e2, Vector(0, 1, 0));
    expectNearVector(B * N, Vector(0, 0, 1));
    // Blending a frame with itself keeps it; the last sample blends with nothing.
    Matrix moving;
    // There is a single sample, so sample 0 is also the last and the fraction 0.4 must not matter,
    // down to exact equality.
    inst->getMovingFaceFrame(ctx, 0, 0.4f, moving);
    EXPECT_EQ(moving, B);
  }
  TeskContext outside;
  // The mesh has two faces, so index 7 is out of range and must give the identity.
  outside.rayresult.faceIndex = 7;
  Matrix B;
  inst->getFaceFrame(outside, 0, B);
  EXPECT_EQ(B, Matrix::identity());
}

TEST_F(TexturedDisplacementTest, UVWFrameHasUnitColumnsAlongTheChannelAxes) {
  BaseDisplacedMeshInstance* inst = compiled();
  DisplacementParams p = wide();
  TeskContext ctx;
  ctx.rayresult.faceIndex = 0;
  ctx.rayresult.bary = Vector(1 / 3.0f, 1 / 3.0f, 1 / 3.0f);
  struct Case {
    int channel;
    // With u = 2y and v = -2x on channel 1, u grows along +y and v along -x. The expected vectors
    // have length 1, so the channel's scale of 2 does not enter the frame. A missing channel
    // answers with the object's x and y axes.
    Vector u, v;  // object-space directions of +u and +v
  } cases[] = {{0, {1, 0, 0}, {0, 1, 0}}, {1, {0, 1, 0}, {-1, 0, 0}}, {5, {1, 0, 0}, {0, 1, 0}}};  // 5: missing
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    p.mapChannel = c.channel;
    // The frames read the channel from the settings, so these are applied again for every case.
    inst->setTessellationSettings(p);
    Matrix A, D, F, moving;
    inst->getUVWFrame(ctx, 0, A);
    expectNearVector(A * Vector(1, 0, 0), c.u);
    expectNearVector(A * Vector(0, 1, 0), c.v);
    // With a single sample there is no second frame to blend with, so the moving form has to
    // return the still one exactly.
    inst->getMovingUVWFrame(ctx, 0, 0.5f, moving);
    EXPECT_EQ(moving, A);
    inst->getDisplacementFrame(ctx, 0, D);
    inst->getFaceFrame(ctx, 0, F);
    // The displacement frame chains the two others: from uvw to object space, then from object
    // space to the face's edges and normal.
    expectNearVector(D * Vector(1, 0, 0), F * c.u);
  }
}

TEST_F(TexturedDisplacementTest, SmoothedFormUsesTheContextFaceForItsFrame) {
  BaseDisplacedMeshInstance* inst = compiled();
  DisplacementParams p = wide();
  p.colorTexture = &colorTex;
  p.vectorDisplacement = 2;
  p.shift = 0.25f;
  colorTex.color = Color(0.5f, 0, 0);
  inst->setTessellationSettings(p);
  // Calling through this base reaches the form that takes a barycentric vector and a separate
  // context face.
  StaticSmoothedDisplacementFunc& smoothed = *inst;
  // The weights follow the order of the face's vertices: 0.5 * (0,0,0) + 0.25 * (1,0,0) + 0.25 *
  // (0,1,0) = (0.25, 0.25, 0).
  const Vector bary(0.5f, 0.25f, 0.25f);
  // Shaded on face 0, framed on face 1: +x of face 1 is e1 - e2; the shift is along N.
  const Vector d = smoothed.getDisplacement(0, 0, bary, 0, nullptr, 1, &bary);
  expectNearVector(d, Vector(0.5f, -0.5f, 0.25f));
  // The texture is still evaluated on face 0. The same weights on face 1 would give (0.75, 0.5,
  // 0).
  expectNearVector(colorTex.wpoint, Vector(0.25f, 0.25f, 0));
  // Framed on the shaded face when the context face is the same.
  expectNearVector(smoothed.getDisplacement(0, 0, bary, 0, nullptr, 0, nullptr), Vector(0.5f, 0, 0.25f));
  p.vectorDisplacement = 0;
  colorTex.color = Color(0.3f, 0.3f, 0.3f);
  inst->setTessellationSettings(p);
  // In scalar mode there is just the normal component, 0.3 + 0.25, so the context face makes no
  // difference.
  expectNearVector(smoothed.getDisplacement(0, 0, bary, 0, nullptr, 1, nullptr), Vector(0, 0, 0.55f));
}

TEST_F(TexturedDisplacementTest, TessellatingThreadsEachUseTheirOwnContext) {
  BaseDisplacedMeshInstance* inst = compiled();
  DisplacementParams p = wide();
  p.colorTexture = &colorTex;
  colorTex.color = Color(0.5f, 0.5f, 0.5f);
  inst->setTessellationSettings(p);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (int k = 0; k < 200; k++) {
        // Each thread passes its own index and alternates between the two faces, so a context that
        // kept the face of its previous evaluation would be on the wrong one.
        const Vector d = inst->getDisplacement(t, k % 2, 0.25f, 0.25f);
        // Mismatches are counted here and judged once after the threads have joined.
        if (std::fabs(d.z - 0.5f) > 1e-6f) wrong++;
      }
    });
  // The threads capture locals by reference, so they must end before those go out of scope and
  // before the totals are read.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  // 4 threads times 200 calls: no evaluation was skipped for want of a context.
  EXPECT_EQ(colorTex.calls, 800);
  EXPECT_EQ(renderer.getContextsInUse(), 0);
}

TEST(ThreadContexts, OnePerThreadClearedOnEachGet) {
  TeskRenderer renderer;
  renderer.getFrameData().cameraView.position = TracePoint(1, 2, 3);
  // Index 3 is asked for before index 0, so contexts have to go by thread index and not by the
  // order of the requests.
  TeskContext* a = renderer.getThreadContext(3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->threadIndex, 3);
  EXPECT_EQ(a->renderer, &renderer);
  // The ray origin is filled from the camera position set above.
  EXPECT_EQ(a->rayOrigin.z, 3);
  TeskContext* b = renderer.getThreadContext(0);
  EXPECT_NE(a, b);
  EXPECT_EQ(renderer.getContextsInUse(), 2);
  // A mark that must be gone when the same context is handed out again.
  a->rayresult.faceIndex = 9;
  renderer.releaseContext(a);
  renderer.releaseContext(a);  // twice: counted once
  EXPECT_EQ(renderer.getContextsInUse(), 1);
  TeskContext* again = renderer.getThreadContext(3);
  // The object is reused for the thread while its contents are reset: the face index is back at
  // -1, not 9.
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->rayresult.faceIndex, -1);
  renderer.releaseContext(again);
  renderer.releaseContext(b);
  TeskContext stranger;
  // A context that the renderer did not hand out, like a null one, is ignored and must not push
  // the count below zero.
  renderer.releaseContext(&stranger);
  renderer.releaseContext(nullptr);
  EXPECT_EQ(renderer.getContextsInUse(), 0);
  // A negative thread index has no context; the fixture's fallback test relies on this null.
  EXPECT_EQ(renderer.getThreadContext(-1), nullptr);
}

}  // namespace

namespace {

// A grey that waves over the world point: 0.5 + 0.25 sin 2πx sin 2πy.
struct WavyTexture : TextureInterface {
  static float grey(double x, double y) { return float(0.5 + 0.25 * std::sin(2 * M_PI * x) * std::sin(2 * M_PI * y)); }
  PluginBase* getPlugin() override { return nullptr; }
  AColor getTexColor(TeskContext& ctx) override {
    // Three equal channels, so the average taken in scalar mode is the grey itself.
    const float g = grey(ctx.rayresult.wpoint.x, ctx.rayresult.wpoint.y);
    return AColor(Color(g, g, g), 1);
  }
};

// The tessellation of face 0 driven by the instance itself: every grid
// vertex lies on the textured height field within its interpolation error.
TEST_F(TexturedDisplacementTest, TheTessellationFollowsTheTexturedHeight) {
  BaseDisplacedMeshInstance* inst = compiled();
  WavyTexture wavy;
  DisplacementParams p = wide();
  p.colorTexture = &wavy;
  // The grey runs from 0.25 to 0.75, so the height 0.2 * grey - 0.1 stays within -0.05 and 0.05.
  // The z bounds of 0.1 either way therefore clamp nothing.
  p.amount = 0.2f;
  p.shift = -0.1f;
  p.edgeLength = 1.0f / 40;
  p.viewDependent = 0;
  p.minBound = Vector(0, 0, -0.1f);
  p.maxBound = Vector(0, 0, 0.1f);
  inst->setTessellationSettings(p);
  const Vector corners[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // All normals point along z, so vertices keep their x and y. That lets the loop below work out
  // the exact height from a displaced vertex's own position.
  const Vector normals[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  StaticDisplacedTriangle face;
  face.init(inst, corners, normals, 0, nullptr, 1);
  StaticBox box;
  // Taken before the expansion, so it has to hold the displaced vertices without knowing them.
  face.getBBox(box);
  RecordingRaycaster target;
  face.expand(nullptr, 0, &target);
  int vertices = 0;
  double worst = 0;
  for (StaticDisplacedSubTriangle* s = face.firstSubTriangle(); s; s = s->nextPiece) {
    RecordingRaycaster cells;
    // A piece's grid is expanded for the check and collapsed again before the next one, with a
    // raycaster of its own.
    s->expand(nullptr, 0, &cells);
    for (int k = 0; k < int(gridVertexCount(s->res)); k++, vertices++) {
      const Vector& x = s->vertices[k];
      EXPECT_TRUE(box.contains(x));
      // The height at the vertex's own x and y is the reference, so this measures the error of the
      // interpolated displacement.
      worst = std::max(worst, std::fabs(x.z - (0.2 * WavyTexture::grey(x.x, x.y) - 0.1)));
    }
    s->collapse(nullptr, 0, &cells);
  }
  // Guards the error bound below, which would mean little on an empty or very coarse grid.
  EXPECT_GT(vertices, 1000);
  // The level blending interpolates from grids of half the spacing at most.
  EXPECT_LT(worst, 1e-3);
  face.collapse(nullptr, 0, &target);
  EXPECT_EQ(renderer.getContextsInUse(), 0);
}

}  // namespace

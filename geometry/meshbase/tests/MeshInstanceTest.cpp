// The mesh-instance base with its shade data and shade instances, on the
// GeomStaticMesh library as the core loads it: compiled meshes taken per
// motion sample and given back, and the shading answers read from them.
#include "geometry/meshbase/BaseMeshInstance.h"
#include "geometry/meshbase/BaseMeshShadeData.h"
#include "geometry/meshbase/BaseMeshShadeInstance.h"
#include "geometry/meshbase/BaseSmoothedMeshShadeData.h"
#include "framework/PrimitiveList.h"
#include "framework/SmoothedFaceInterface.h"
#include "framework/StaticTriangle.h"
#include "platform/testing/StaticMeshPlugins.h"
#include "framework/base/TeskPlugin.h"
#include "geometry/staticmesh/MeshInfoInterface.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TUtils;

namespace {

// The outer list holds the channels, here a single one: its number 1, its coordinates, and three
// coordinate indices for each face.
TeskParamValue uvChannel(const std::vector<Vector>& uvws, const std::vector<int>& faces) {
  return TeskParamValue::ofList({TeskParamValue::ofList({TeskParamValue::ofInt(1), TeskParamValue::ofVectorList(uvws), TeskParamValue::ofIntList(faces)})});
}

TraceTransform translation(double x, double y, double z) {
  return TraceTransform(Matrix::identity(), TracePoint(x, y, z));
}

// Fails for infinities as well as NaN, so it catches a division by zero whatever the numerator
// was.
bool finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void expectNear(const Vector& a, const Vector& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Tests set parameters on a plug-in, compile an instance over it and then question shade objects
// with a hand-made hit. Plug-ins and instances are kept in vectors, so a test may make several and
// hold plain pointers to them.
class MeshInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(meshes.ok());
    mesh = newMesh("quad");
  }
  void TearDown() override {
    // The test framework runs this before the fixture's members are destroyed, so a test that has
    // compiled a fixture instance calls clearGeometry itself before it ends.
    for (Plugin* p : plugins) meshes.remove(p);
  }
  Plugin* newMesh(const char* name) {
    Plugin* p = meshes.make(name);
    plugins.push_back(p);
    return p;
  }
  TeskPluginInterface* tesk(Plugin* p) { return static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN)); }
  MeshInfoInterface* meshInfo(Plugin* p) { return static_cast<MeshInfoInterface*>(p->getInterface(EXT_MESH_INFO)); }
  // The assertion ends only this helper. A parameter the plug-in refuses is reported under its
  // name, and the test then carries on without it.
  void set(Plugin* p, const char* name, const TeskParamValue& value) {
    ASSERT_EQ(tesk(p)->setParameter(new TeskPluginParameter(name, value)), 1) << name;
  }
  // Two triangles of the unit square in z = 0, bent normals, one uv channel.
  void setQuad(Plugin* p) {
    set(p, "vertices", TeskParamValue::ofVectorList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    set(p, "faces", TeskParamValue::ofIntList({0, 1, 2, 0, 2, 3}));
    set(p, "normals", TeskParamValue::ofVectorList({{-0.3f, 0, 1}, {0.3f, 0, 1}, {0.3f, 0.3f, 1}, {0, 0.3f, 1}}));
    set(p, "faceNormals", TeskParamValue::ofIntList({0, 1, 2, 0, 2, 3}));
  }
  // The fixture owns the instance; the returned pointer stays good when the vector grows, because
  // the vector holds pointers and not the instances themselves.
  BaseMeshInstance* newInstance(Plugin* p, const TraceTransform& tm = translation(0, 0, 0)) {
    instances.emplace_back(new BaseMeshInstance(p, p, nullptr, nullptr, 1, nullptr, nullptr, tm, 2, nullptr, 1));
    return instances.back().get();
  }
  // The lists are taken by value, so calls can pass them in braces, and they live only until the
  // call returns. The sample count comes from the transforms, so times must have as many entries.
  void compile(BaseMeshInstance* inst, std::vector<TraceTransform> tms, std::vector<double> times) {
    inst->compileGeometry(&renderer, tms.data(), times.data(), int(tms.size()));
  }
  // Everything not set here keeps the context's defaults, so a test adds the hit point,
  // derivatives or flip flag it needs. The weights in bary are expected to add up to 1.
  TeskContext hitOn(int face, Vector bary, double time = 0) {
    TeskContext ctx;
    ctx.renderer = &renderer;
    ctx.rayTime = time;
    ctx.rayresult.faceIndex = face;
    ctx.rayresult.bary = bary;
    return ctx;
  }

  StaticMeshPlugins meshes;
  Plugin* mesh = nullptr;
  std::vector<Plugin*> plugins;
  TeskRenderer renderer;
  // Declared last: instances give their meshes back before the plug-ins go.
  std::vector<std::unique_ptr<BaseMeshInstance>> instances;
};

TEST_F(MeshInstanceTest, SamplesTheMeshOncePerMotionSample) {
  setQuad(mesh);
  renderer.getFrameData().t = 0.5;
  // Frame time and both interval ends are three different values, so the sample times tell which
  // of them the instance used.
  renderer.getFrameData().mbIntervalStart = 0.25;
  renderer.getFrameData().mbIntervalEnd = 0.75;
  // One given sample becomes two only when the mesh has velocities and motion blur is on: 0.5 is
  // then replaced by 0.25 and 0.75. Two or more given samples already describe the motion and are
  // kept.
  struct Case {
    const char* what;
    bool velocities, motionBlur;
    std::vector<double> given;
    std::vector<double> expected;
  } cases[] = {
      {"moving, blur on: both interval ends", true, true, {0.5}, {0.25, 0.75}},
      {"moving, blur off: once", true, false, {0.5}, {0.5}},
      {"still, blur on: once", false, true, {0.5}, {0.5}},
      {"samples given: used as they are", true, true, {0.1, 0.2, 0.3}, {0.1, 0.2, 0.3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set(mesh, "velocities",
        c.velocities ? TeskParamValue::ofVectorList({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}) : TeskParamValue::ofList({}));
    // Has to follow the change of velocities and precede the requests for meshes, so that the
    // plug-in works with this row's parameters.
    tesk(mesh)->frameBegin(&renderer);
    renderer.getSequenceData().motionBlur.on = c.motionBlur;
    // Our own use of each mesh the instance should ask for.
    std::vector<MeshInfoTime*> mine;
    // Taken before the instance compiles. The plug-in answers a repeated request for the same time
    // with the same mesh and a higher use count, which the checks below rely on.
    for (double t : c.expected) mine.push_back(meshInfo(mesh)->getMeshInfo(t));
    BaseMeshInstance* inst = newInstance(mesh);
    std::vector<TraceTransform> tms(c.given.size(), translation(1, 2, 3));
    compile(inst, tms, c.given);
    ASSERT_EQ(inst->sampleCount, int(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); i++) {
      EXPECT_EQ(inst->sampleTimes[i], c.expected[i]);
      // In the first row only one transform was given for two samples, so this also checks that it
      // is repeated for the second.
      EXPECT_EQ(inst->sampleTransforms[i].offs.y, 2);
      EXPECT_EQ(inst->sampleMeshes[i], mine[i]);
      // One use is the test's own and the other is the instance's. A count of 3 would mean a mesh
      // taken twice, which a single release could not balance.
      EXPECT_EQ(mine[i]->useCount, 2);
    }
    EXPECT_EQ(inst->clearGeometry(), 0);
    EXPECT_EQ(inst->sampleMeshes, nullptr);
    for (MeshInfoTime* m : mine) {
      EXPECT_EQ(m->useCount, 1);  // the instance holds no use any more
      // Gives back the test's own use, so that no count is left over for the next row.
      meshInfo(mesh)->releaseMeshInfo(m);
    }
  }
}

TEST_F(MeshInstanceTest, TopologyTables) {
  setQuad(mesh);
  BaseMeshInstance* inst = newInstance(mesh);
  compile(inst, {translation(0, 0, 0), translation(1, 0, 0), translation(2, 0, 0)}, {0.0, 0.5, 1.0});
  MeshInfo** m = inst->sampleMeshes;
  // Each sample points at the mesh its segment ends on, so 0 leads to 1 and 1 to 2. The last
  // sample starts no segment and points at itself.
  EXPECT_EQ(std::vector<MeshInfo*>(inst->segmentEndMeshes, inst->segmentEndMeshes + 3),
            (std::vector<MeshInfo*>{m[1], m[2], m[2]}));
  // Samples 0 and 1 share the first mesh as their common topology, while the last again answers
  // with its own.
  EXPECT_EQ(std::vector<MeshInfo*>(inst->firstCompatibleMeshes, inst->firstCompatibleMeshes + 3),
            (std::vector<MeshInfo*>{m[0], m[0], m[2]}));
  inst->clearGeometry();

  // One face at time 0, two at time 1: every sample keeps its own mesh.
  tesk(mesh)->setParameter(new TeskPluginParameter(
      "faces", std::vector<TeskPluginParameter::Key>{{0.0, TeskParamValue::ofIntList({0, 1, 2})}, {1.0, TeskParamValue::ofIntList({0, 1, 2, 0, 2, 3})}}));
  // With different face counts, a face number of one mesh need not exist in the other, so the
  // tables must not pair the two.
  compile(inst, {translation(0, 0, 0), translation(1, 0, 0)}, {0.0, 1.0});
  m = inst->sampleMeshes;
  // Makes sure that the keyed parameter really gave two different meshes; with equal ones the loop
  // below would test something else.
  EXPECT_NE(m[0]->getNumFaces(), m[1]->getNumFaces());
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(inst->segmentEndMeshes[i], m[i]);
    EXPECT_EQ(inst->firstCompatibleMeshes[i], m[i]);
  }
  inst->clearGeometry();
}

TEST_F(MeshInstanceTest, UvwsBlendAndExtrapolateByRayTime) {
  setQuad(mesh);
  const std::vector<Vector> uv0 = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // The same square moved by 2 in u, so u alone tells how far the blend has gone, while v stays at
  // 0.25.
  const std::vector<Vector> uv1 = {{2, 0, 0}, {3, 0, 0}, {3, 1, 0}, {2, 1, 0}};
  tesk(mesh)->setParameter(new TeskPluginParameter(
      "map_channels", std::vector<TeskPluginParameter::Key>{{0.0, uvChannel(uv0, {0, 1, 2, 0, 2, 3})},
                                                            {1.0, uvChannel(uv1, {0, 1, 2, 0, 2, 3})}}));
  set(mesh, "map_channels_names", TeskParamValue::ofList({TeskParamValue::ofText("uv")}));
  BaseMeshInstance* inst = newInstance(mesh);
  const TraceTransform doubled(Matrix(2.0f), TracePoint());
  compile(inst, {translation(0, 0, 0), doubled}, {0.0, 1.0});
  const Vector bary(0.5f, 0.25f, 0.25f);  // uv (0.5, 0.25) at time 0, (2.5, 0.25) at time 1
  // The samples lie at 0 and 1, so the weight equals the ray time and is not clamped. At 1.4, u is
  // 0.5 + 2.8 = 3.3 and the derivative is -0.4 + 0.7 = 0.3.
  struct Case {
    double time;
    float f;
  } cases[] = {{0.0, 0}, {0.25, 0.25f}, {1.0, 1}, {1.4, 1.4f}, {-0.5, -0.5f}};
  // Both forms start at sample 0. The moving one blends towards the next sample by ray time, which
  // the static one ignores.
  BaseMeshShadeData<1> moving(0, inst);
  BaseMeshShadeData<0> still(0, inst);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    TeskContext ctx = hitOn(0, bary, c.time);
    expectNear(moving.getUVWcoords(ctx, 1), Vector(0.5f + 2 * c.f, 0.25f, 0));
    const Transform t = moving.getLocalUVWTransform(ctx, 1);
    expectNear(t.offs, Vector(0.5f + 2 * c.f, 0.25f, 0));
    // The object-to-uvw derivatives shrink as the placement doubles: (1 - f) + f / 2.
    EXPECT_NEAR(t.m.f[0].x, (1 - c.f) + c.f * 0.5f, 1e-5f);
    expectNear(still.getUVWcoords(ctx, 1), Vector(0.5f, 0.25f, 0));  // the static form reads sample 0 only
    expectNear(still.getLocalUVWTransform(ctx, 1).m.f[0], Vector(1, 0, 0));
    // A channel the mesh lacks.
    EXPECT_EQ(moving.getLocalUVWTransform(ctx, 5), Transform::identity());
    // A missing channel gives zero coordinates but an identity transform, so callers that must
    // know whether it exists have to ask hasMapChannel.
    EXPECT_EQ(moving.getUVWcoords(ctx, 5), Vector(0, 0, 0));
    EXPECT_FALSE(moving.hasMapChannel(ctx, 5));
    EXPECT_TRUE(moving.hasMapChannel(ctx, 1));
  }
  // The name answers the channel's number, what the queries above take.
  EXPECT_EQ(moving.getChannelIndex("uv"), 1);
  // An unknown name and a null name both give -1, which cannot be mistaken for the channel number
  // 1.
  EXPECT_EQ(moving.getChannelIndex("none"), -1);
  EXPECT_EQ(moving.getChannelIndex(nullptr), -1);
  inst->clearGeometry();
}

TEST_F(MeshInstanceTest, FlippedHitsNegateNormalsAndDerivatives) {
  setQuad(mesh);
  BaseMeshInstance* inst = newInstance(mesh);
  compile(inst, {translation(0, 0, 5)}, {0.0});
  // Runs the same checks on the static and the moving form, which must agree on flipping even with
  // a single sample.
  for (int moving : {0, 1}) {
    SCOPED_TRACE(moving);
    BaseMeshShadeData<0> s0(0, inst);
    BaseMeshShadeData<1> s1(0, inst);
    // The cast on one branch makes both sides references to the same base, which the conditional
    // needs, as the two template forms are different types.
    ChamferedEdgesInterface& ce = moving ? static_cast<ChamferedEdgesInterface&>(s1) : s0;
    NormalDerivativesInterface& nd = moving ? static_cast<NormalDerivativesInterface&>(s1) : s0;
    TeskContext ctx = hitOn(0, Vector(0.2f, 0.5f, 0.3f), 0.3);
    // The steps lie in the plane of the quad, along x and y. Without them there would be no change
    // of the normal to measure.
    ctx.rayresult.dPdx = Vector(0.1f, 0, 0);
    ctx.rayresult.dPdy = Vector(0, 0.1f, 0);
    const Vector n = ce.getChamferedNormal(ctx, 0.1f);
    Vector dx, dy;
    EXPECT_EQ(nd.getNormalDerivatives(ctx, dx, dy), 1);
    EXPECT_NEAR(n.length(), 1, 1e-5f);
    EXPECT_GT(n.z, 0);
    // The quad is flat, so these lengths come only from the bent normals; a mesh with equal
    // normals would give zero.
    EXPECT_GT(dx.length(), 0);
    EXPECT_GT(dy.length(), 0);
    ctx.rayresult.normalFlipped = 1;
    // Exact comparison is right here, because changing the sign of a float does not round.
    EXPECT_EQ(ce.getChamferedNormal(ctx, 0.1f), -n);
    Vector fx, fy;
    nd.getNormalDerivatives(ctx, fx, fy);
    EXPECT_EQ(fx, -dx);
    EXPECT_EQ(fy, -dy);
  }
  inst->clearGeometry();
}

TEST_F(MeshInstanceTest, SurfaceInfoAndRoles) {
  setQuad(mesh);
  set(mesh, "face_mtlIDs", TeskParamValue::ofIntList({4, 9}));
  BaseMeshInstance* inst = newInstance(mesh);
  // Made before the instance is compiled and used again afterwards, so the shade data has to read
  // the instance's meshes when asked and not keep what it saw at construction.
  BaseMeshShadeData<0> sd(0, inst);
  TeskContext ctx = hitOn(1, Vector(0.3f, 0.3f, 0.4f));
  // Before the frame's set-up: neutral answers, no crash.
  EXPECT_EQ(sd.getMaterialID(ctx), 0);
  EXPECT_EQ(sd.getEdgeVisibility(ctx), 7);
  EXPECT_EQ(sd.getChamferedNormal(ctx, 1), Vector(0, 0, 0));
  IntersectionData result;
  // The address serves only as something other than null and is never followed. It and the 3 below
  // are there to be wiped, so a result left untouched would fail.
  result.primitive = reinterpret_cast<GenericPrimitive*>(&ctx);
  result.hitValue = 3;
  auto* invert = static_cast<InvertMappingInterface*>(inst->getInterface(EXT_INVERT_MAPPING));
  ASSERT_NE(invert, nullptr);
  EXPECT_EQ(invert->getPlugin(), static_cast<TeskStaticGeometry*>(inst));
  // With nothing compiled, the search answers 0 and clears the result, so a caller cannot take old
  // values for a hit.
  EXPECT_EQ(invert->invertMapping(Vector(0.5f, 0.5f, 0), 1, result, nullptr), 0);
  EXPECT_EQ(result.primitive, nullptr);
  EXPECT_EQ(result.hitValue, 0);

  compile(inst, {translation(0, 0, 0)}, {0.0});
  // The hit is on face 1, so it reads the second entry of the list, 9.
  EXPECT_EQ(sd.getMaterialID(ctx), 9);
  EXPECT_EQ(sd.getEdgeVisibility(ctx), 7);  // no edge-visibility list
  EXPECT_EQ(sd.getFaceTag(ctx), 0);
  EXPECT_EQ(sd.getBoundingBox().pmax, Vector(1, 1, 0));
  // The shade data has several bases, and each can lie at its own address inside the object. The
  // casts name the part that belongs to each id, so an answer with the wrong base would not
  // compare equal.
  struct Role {
    PluginInterfaceId id;
    PluginInterface* part;
  } roles[] = {
      {EXT_MAPPED_SURFACE, static_cast<MappedSurface*>(&sd)},
      {EXT_SURFACE_INFO, static_cast<SurfaceInfoInterface*>(&sd)},
      {EXT_CHAMFERED_EDGES, static_cast<ChamferedEdgesInterface*>(&sd)},
      {EXT_NORMAL_DERIVATIVES, static_cast<NormalDerivativesInterface*>(&sd)},
      {EXT_MAPPED_SURFACE_2, static_cast<MappedSurface2*>(&sd)},
      {EXT_DEFAULT_SHADE_DATA, static_cast<DefaultTeskShadeData*>(&sd)},
  };
  for (const Role& r : roles) {
    EXPECT_EQ(sd.getInterface(r.id), r.part);
    // Asks again through the shade data base, the type a caller holds when it does not know the
    // concrete class; both ways must give the same part.
    EXPECT_EQ(static_cast<TeskShadeData&>(sd).getInterface(r.id), r.part);
    EXPECT_EQ(r.part->getPlugin(), nullptr);
  }
  // The name is the one handed to newMesh, passed on from the plug-in and not made up by the shade
  // data.
  EXPECT_STREQ(sd.getSourcePluginName(), "quad");
  inst->clearGeometry();
}

TEST_F(MeshInstanceTest, ShadeInstancePointsNormalsAndVelocity) {
  setQuad(mesh);
  renderer.getFrameData().mbIntervalStart = 0;
  renderer.getFrameData().mbIntervalEnd = 1;
  BaseMeshInstance* inst = newInstance(mesh);
  // Moves by (1, 0, 0) between samples half a frame apart: 2 per unit of ray time.
  compile(inst, {translation(0, 0, 0), translation(1, 0, 0)}, {0.0, 0.5});
  // One shade instance starts at sample 0 and has a later sample to move towards; the other sits
  // on the last sample and has none.
  BaseMeshShadeInstance<1> si(0, inst);
  BaseMeshShadeInstance<1> last(1, inst);
  TeskContext ctx = hitOn(0, Vector(0.5f, 0.25f, 0.25f), 0.5);
  // The node moves 1 in half a frame, which is a rate of 2, and the interval is 1 long: 2 * 1 = 2.
  expectNear(si.getVelocity(ctx), Vector(2, 0, 0));
  EXPECT_EQ(last.getVelocity(ctx), Vector(0, 0, 0));
  renderer.getFrameData().mbIntervalEnd = 0.5;  // the same motion over a shorter interval
  // The rate is still 2, but over an interval of 0.5 it gives 1. The interval is read at the time
  // of the call, so no new compile is needed.
  expectNear(si.getVelocity(ctx), Vector(1, 0, 0));
  // The plain base knows no mesh, so it answers zero for the same hit and the same moving
  // instance.
  BaseShadeInstance<1> plain(0, inst);
  EXPECT_EQ(plain.getVelocity(ctx), Vector(0, 0, 0));

  // The weights on corners (0, 0), (1, 0) and (1, 1) give x = 0.25 + 0.25 and y = 0.25. The node's
  // motion plays no part.
  const Vector local = si.getLocalHitPoint(ctx);  // from the mesh, in object space
  expectNear(local, Vector(0.5f, 0.25f, 0));
  expectNear(si.getBasePoint(ctx, 1), local);                                         // sample 0 sits at the origin
  expectNear(si.getOriginalPoint(Vector(1.5f, 0.25f, 0), ctx), Vector(1, 0.25f, 0));  // w = 0.5 here
  // The smooth normal is bent and only its length is known here, whereas the geometric one below
  // is the flat face's and can be compared exactly.
  const Vector n = si.getBaseNormal(ctx, 1);
  EXPECT_NEAR(n.length(), 1, 1e-5f);
  EXPECT_EQ(si.getBaseGeometricNormal(ctx, 1), Vector(0, 0, 1));
  // From here on the hit counts as seen from the other side, and both kinds of normal have to turn
  // round.
  ctx.rayresult.normalFlipped = 1;
  EXPECT_EQ(si.getBaseGeometricNormal(ctx, 1), Vector(0, 0, -1));
  EXPECT_EQ(si.getBaseNormal(ctx, 1), -n);

  EXPECT_EQ(si.getInterface(EXT_ORIGINAL_POINT_INTERFACE), static_cast<OriginalPointInterface*>(&si));
  EXPECT_EQ(si.getInterface(EXT_REFERENCED_SURFACE), nullptr);  // no reference mesh
  EXPECT_EQ(si.getInterface(EXT_TESK_PER_PARTICLE_DATA), nullptr);
  // Without a reference mesh the reference point is the world hit point moved by the frame's offset.
  renderer.getFrameData().pointOffset = TracePoint(10, 20, 30);
  ctx.rayresult.hitPoint = TracePoint(1, 2, 3);
  EXPECT_EQ(si.getReferencePoint(ctx), Vector(11, 22, 33));
  inst->clearGeometry();
}

TEST_F(MeshInstanceTest, ReferenceMeshIsTakenAndGivenBack) {
  setQuad(mesh);
  Plugin* ref = newMesh("reference");
  set(ref, "vertices", TeskParamValue::ofVectorList({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}));
  set(ref, "faces", TeskParamValue::ofIntList({0, 1, 2}));
  set(mesh, "reference_mesh", TeskParamValue::ofPlugin(ref));
  set(mesh, "reference_transform", TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(0, 0, 7))));
  renderer.getFrameData().t = 0.5;
  // The test's own use, taken at the frame's time. The instance must ask for the same time to get
  // the same mesh, which the pointer check below shows.
  MeshInfoTime* mine = meshInfo(ref)->getMeshInfo(0.5);
  BaseMeshInstance* inst = newInstance(mesh);
  compile(inst, {translation(0, 0, 0)}, {0.5});
  EXPECT_EQ(inst->referenceMesh, mine);
  // The test's use plus the instance's: the reference mesh is counted like the sample meshes and
  // has to be released in the same way.
  EXPECT_EQ(mine->useCount, 2);
  BaseMeshShadeInstance<0> si(0, inst);
  // The role is offered only when there is a reference mesh; without one the same question is
  // answered with null.
  ASSERT_NE(si.getInterface(EXT_REFERENCED_SURFACE), nullptr);
  // All the weight is on the second corner, which is (2, 0, 0) in the reference mesh; the
  // reference transform lifts it by 7.
  TeskContext ctx = hitOn(0, Vector(0, 1, 0));
  EXPECT_EQ(si.getReferencePoint(ctx), Vector(2, 0, 7));
  ctx = hitOn(1, Vector(0, 1, 0));  // past the reference mesh's one face
  ctx.rayresult.hitPoint = TracePoint(1, 2, 3);
  // A face the reference mesh lacks falls back to the world hit point, so no data is read beyond
  // its last face.
  EXPECT_EQ(si.getReferencePoint(ctx), Vector(1, 2, 3));
  inst->clearGeometry();
  // The pointer is cleared along with the release, so a second clear cannot give the same mesh
  // back twice.
  EXPECT_EQ(inst->referenceMesh, nullptr);
  EXPECT_EQ(mine->useCount, 1);
  meshInfo(ref)->releaseMeshInfo(mine);

  // A reference parameter that names no plug-in gives no reference mesh.
  set(mesh, "reference_mesh", TeskParamValue::ofPlugin(nullptr));
  BaseMeshInstance* none = newInstance(mesh);
  // Checked without compiling, as the reference is already looked up when the instance is built.
  EXPECT_EQ(none->referenceMeshInterface, nullptr);
}

TEST_F(MeshInstanceTest, APluginWithoutMeshesCompilesNothing) {
  // Declared before the instance, so it is destroyed after it and the instance's pointers to it
  // stay good throughout.
  PluginBase plain;
  BaseMeshInstance inst(&plain, &plain, nullptr, nullptr, 1, nullptr, nullptr, translation(0, 0, 0), 2, nullptr, 1);
  TraceTransform tm = translation(0, 0, 0);
  double time = 0;
  inst.compileGeometry(&renderer, &tm, &time, 1);
  // The count stays 0 although one sample was passed, so code that walks the samples finds none
  // and does not touch the null mesh table.
  EXPECT_EQ(inst.sampleCount, 0);
  EXPECT_EQ(inst.sampleMeshes, nullptr);
  // Clearing has to work when nothing was compiled, because callers need not know whether the
  // set-up succeeded.
  EXPECT_EQ(inst.clearGeometry(), 0);
}

// A node scaled to zero: every shading answer stays finite.
TEST_F(MeshInstanceTest, ANodeScaledToZeroShadesFinite) {
  setQuad(mesh);
  // A zero matrix has no inverse, so going from world to object space would divide by a zero
  // determinant. Instead the instance notes the case in its singular flag.
  const TraceTransform zero(Matrix(0.0f), TracePoint(1, 1, 1));
  BaseMeshInstance* inst = newInstance(mesh, zero);
  // Two samples, so that the moving forms blend between placements that are both singular.
  compile(inst, {zero, zero}, {0.0, 1.0});
  EXPECT_EQ(inst->singular, 1);
  BaseMeshShadeData<1> sd(0, inst);
  BaseMeshShadeInstance<1> si(0, inst);
  TeskContext ctx = hitOn(0, Vector(0.3f, 0.3f, 0.4f), 0.5);
  // The ray direction is needed by the getBaseRayDirection calls below, which carry it into object
  // space through the singular matrix.
  ctx.rayDir = Vector(0, 0, -1);
  ctx.rayresult.dPdx = Vector(1, 0, 0);
  ctx.rayresult.dPdy = Vector(0, 1, 0);
  Vector dx, dy;
  sd.getNormalDerivatives(ctx, dx, dy);
  const Transform t = sd.getLocalUVWTransform(ctx, 1);
  // Only finiteness is asked for, as no particular value is right when the whole mesh shrinks to a
  // point. Queries that take a space number are mostly made for both 0 and 1.
  for (const Vector& v : {sd.getChamferedNormal(ctx, 0.1f), dx, dy, t.offs, t.m.f[0], sd.getUVWcoords(ctx, 1),
                          si.getLocalHitPoint(ctx), si.getVelocity(ctx), si.getBasePoint(ctx, 0),
                          si.getBasePoint(ctx, 1), si.getBaseRayDirection(ctx, 0), si.getBaseRayDirection(ctx, 1),
                          si.getBaseNormal(ctx, 0), si.getBaseNormal(ctx, 1), si.getBaseGeometricNormal(ctx, 1),
                          si.worldToObjectPoint(ctx, Vector(1, 2, 3)), si.getOriginalPoint(Vector(1, 2, 3), ctx)})
    EXPECT_TRUE(finite(v)) << v.x << " " << v.y << " " << v.z;
  inst->clearGeometry();
}

// Stands in for a displaced or subdivided face: it notes what it was asked and answers with fixed
// values that the mesh cannot produce, so the source of an answer is plain.
struct SmoothedFace : GeometryGenerator, SmoothedFaceInterface {
  // -1 is no valid face or channel, so it shows that the face has not been asked yet.
  int face = -1, channel = -1;
  Vector bary;
  void getUVW(Vector& uvw, int f, const Vector& b, int c, void*, Matrix* derivs) override {
    face = f;
    bary = b;
    channel = c;
    uvw = Vector(7, 8, 9);
    // The derivatives are optional: a caller that wants only the coordinates passes null.
    if (derivs) *derivs = Matrix(2.0f);
  }
};

TEST_F(MeshInstanceTest, SmoothedShadeDataAsksTheSmoothedFace) {
  setQuad(mesh);
  set(mesh, "map_channels", uvChannel({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}));
  BaseMeshInstance* inst = newInstance(mesh);
  // The node is scaled by 4, so a matrix to which that scale had been applied would no longer
  // equal the face's own.
  compile(inst, {TraceTransform(Matrix(4.0f), TracePoint())}, {0.0});
  SmoothedFace kept, hitOwner;
  PrimitiveList list;
  // The triangle's owner is the second smoothed face, which can be reached only through the hit
  // and not through a constructor.
  StaticTriangle* tri = list.addStaticTriangle(&hitOwner, 1);
  TeskContext ctx = hitOn(1, Vector(0.2f, 0.3f, 0.5f));
  ctx.rayresult.hitPrimitive = tri;
  // One shade data gets its face on construction. The other gets null and has to find the face
  // through the owner of the hit primitive.
  BaseSmoothedMeshShadeData<0> withFace(0, inst, &kept);
  BaseSmoothedMeshShadeData<1> fromHit(0, inst, nullptr);
  const Transform t = withFace.getLocalUVWTransform(ctx, 1);
  EXPECT_EQ(t.offs, Vector(7, 8, 9));
  EXPECT_EQ(t.m, Matrix(2.0f));  // as the face gives it: the node's scale is not applied
  EXPECT_EQ(kept.face, 1);
  EXPECT_EQ(kept.channel, 0);  // the channel's position in the mesh
  EXPECT_EQ(kept.bary, Vector(0.2f, 0.3f, 0.5f));
  // The test checks only the coordinates here; the line below shows which face gave them.
  EXPECT_EQ(fromHit.getLocalUVWTransform(ctx, 1).offs, Vector(7, 8, 9));
  EXPECT_EQ(hitOwner.face, 1);
  // uvw coordinates still come from the flat triangle (face 1: uvs (0,0) (1,1) (0,1)).
  expectNear(withFace.getUVWcoords(ctx, 1), Vector(0.3f, 0.8f, 0));
  // The face would have answered with Matrix(2.0f) for any channel, so the identity shows that its
  // answer was not used.
  EXPECT_EQ(withFace.getLocalUVWTransform(ctx, 4), Transform::identity());  // channel missing
  ctx.rayresult.hitPrimitive = nullptr;
  // No face was kept and no primitive leads to one, so the identity is the answer in place of a
  // null being followed.
  EXPECT_EQ(fromHit.getLocalUVWTransform(ctx, 1), Transform::identity());  // nobody to ask
  inst->clearGeometry();
}

}  // namespace

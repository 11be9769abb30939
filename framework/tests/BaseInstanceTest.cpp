// The render-instance base: per-sample transforms, registration, node data,
// the particle-data part, and what the base shade data and shade instance
// answer from it.
#include "framework/BaseInstance.h"
#include "framework/BaseShadeData.h"
#include "framework/BaseShadeInstance.h"
#include "framework/PrimaryVisibilityInterface.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskInstanceRegistry.h"
#include "platform/core/TeskMaterial.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TUtils;

namespace {

// Identity matrix plus an offset, so an expected point is the input plus the offset:
// translation(1, 2, 3) takes (4, 5, 6) to (5, 7, 9).
TraceTransform translation(double x, double y, double z) {
  return TraceTransform(Matrix::identity(), TracePoint(x, y, z));
}
// Puts one factor on the diagonal of each column. Factors of 0 give a matrix without an inverse,
// which the zero-scale test needs.
TraceTransform scaled(float sx, float sy, float sz, TracePoint offs = TracePoint()) {
  return TraceTransform(Matrix(Vector(sx, 0, 0), Vector(0, sy, 0), Vector(0, 0, sz)), offs);
}

// Fixes the constructor arguments the tests don't vary. The numbers 11 and 22 come back later as
// the instance and object IDs, and each default is the plain case: no registry, no plugin,
// visible, no attributes.
struct Instance : BaseInstance {
  explicit Instance(const TraceTransform& tm = translation(0, 0, 0), PluginBase* registry = nullptr,
                    PluginBase* plugin = nullptr, int primaryVisibility = 1, const char* attrs = nullptr)
      : BaseInstance(plugin, nullptr, nullptr, 11, registry, nullptr, tm, 22, attrs, primaryVisibility) {}
  // Only the number of transforms is passed on, so times must hold at least as many entries. Both
  // vectors die on return while tests go on to read the samples and blend by their times, so the
  // instance has to keep copies of its own.
  void compile(std::initializer_list<TraceTransform> tms, std::initializer_list<double> times) {
    std::vector<TraceTransform> t(tms);
    std::vector<double> s(times);
    compileGeometry(nullptr, t.data(), s.data(), int(t.size()));
  }
};

bool finite(const Matrix& m) {
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++)
      if (!std::isfinite(m.f[c][r])) return false;
  return true;
}
bool finite(const TraceTransform& t) {
  return finite(t.m) && std::isfinite(t.offs.x) && std::isfinite(t.offs.y) && std::isfinite(t.offs.z);
}
// Takes the matrix by value, so the caller's cofactors stay as they were.
Matrix negated(Matrix m) {
  for (int c = 0; c < 3; c++) m.f[c] = -m.f[c];
  return m;
}
// The tolerance is absolute, which suits the small entries used here. A failure prints column and
// row as two digits, so "12" means column 1, row 2.
void expectNear(const Matrix& a, const Matrix& b) {
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) EXPECT_NEAR(a.f[c][r], b.f[c][r], 1e-6f) << c << r;
}

// One handedness flag serves the whole frame: the first sample decides it, and it then negates the
// cofactor matrix of each sample or of none. For the mirror the cofactors are diag(1, -1, -1), and
// negated they become diag(-1, 1, 1). With the shear first the flag is 0, so the mirror in second
// place keeps its diag(1, -1, -1).
TEST(BaseInstance, HandednessAndNormalMatricesPerSample) {
  const Matrix mirror(Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
  const Matrix sheared(Vector(2, 0, 0), Vector(1, 1, 0), Vector(0, 0, 1));  // determinant +2
  struct Case {
    const char* what;
    std::vector<Matrix> samples;
    int flipped;
  } cases[] = {
      {"mirror", {mirror}, 1},
      {"determinant +2", {sheared}, 0},
      {"only the second sample mirrored", {sheared, mirror}, 0},
      {"first mirrored decides for both", {mirror, sheared}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Instance inst;
    std::vector<TraceTransform> tms;
    std::vector<double> times;
    for (const Matrix& m : c.samples) {
      tms.emplace_back(m, TracePoint(1, 2, 3));
      // The size is read before the element goes in, so the samples get times 0, 1 and so on,
      // which the check on sampleTimes relies on.
      times.push_back(double(times.size()));
    }
    inst.compileGeometry(nullptr, tms.data(), times.data(), int(tms.size()));
    ASSERT_EQ(inst.sampleCount, int(tms.size()));
    EXPECT_EQ(inst.flipped, c.flipped);
    EXPECT_EQ(inst.singular, 0);
    for (size_t i = 0; i < tms.size(); i++) {
      const Matrix cof = cofactorMatrix(c.samples[i]);
      // The sign comes from the frame's flag and not from this sample's own determinant; the two
      // mixed cases differ exactly there.
      expectNear(inst.normalMatrices[i], c.flipped ? negated(cof) : cof);
      // The inverse undoes the sample's transform.
      const TracePoint p(0.5, -2, 7);
      // Runs the point out to the world and back again. The 1e-5 tolerance leaves room for
      // rounding in the float matrices.
      const TracePoint back = transformPoint(inst.inverseTransforms[i], transformPoint(inst.sampleTransforms[i], p));
      EXPECT_NEAR(back.x, p.x, 1e-5);
      EXPECT_NEAR(back.y, p.y, 1e-5);
      EXPECT_NEAR(back.z, p.z, 1e-5);
      EXPECT_EQ(inst.sampleTimes[i], double(i));
    }
    // The result is 0 because this instance has no registry, so there is no registration to take
    // back. The frame's arrays are released all the same, and the count and pointers are reset so
    // that nothing reads a frame that has ended.
    EXPECT_EQ(inst.clearGeometry(), 0);
    EXPECT_EQ(inst.sampleCount, 0);
    EXPECT_EQ(inst.normalMatrices, nullptr);
  }
}

// Creation scales by 2 and shifts x by 10, while the frame only translates. The two therefore
// can't be confused in the relative transform, and an identity matrix inverts without rounding,
// which allows exact comparisons.
TEST(BaseInstance, TranslationInverseAndRelativeTransforms) {
  const TraceTransform creation = scaled(2, 2, 2, TracePoint(10, 0, 0));
  Instance inst(creation);
  inst.compile({translation(1, 2, 3)}, {0.0});
  EXPECT_EQ(inst.inverseTransforms[0].m, Matrix::identity());
  EXPECT_EQ(inst.inverseTransforms[0].offs.x, -1);
  EXPECT_EQ(inst.inverseTransforms[0].offs.y, -2);
  EXPECT_EQ(inst.inverseTransforms[0].offs.z, -3);
  // Relative = creation after the inverse: a world point of the frame to where the creation transform puts it.
  const TracePoint p(4, 5, 6);
  const TracePoint expected = transformPoint(creation, transformPoint(inst.inverseTransforms[0], p));
  const TracePoint got = transformPoint(inst.relativeTransforms[0], p);
  EXPECT_DOUBLE_EQ(got.x, expected.x);
  EXPECT_DOUBLE_EQ(got.y, expected.y);
  EXPECT_DOUBLE_EQ(got.z, expected.z);
  EXPECT_EQ(got.x, 16);  // 2 * (4 - 1) + 10
  // Each diagonal cofactor of a scale by 2 is 2 * 2 = 4. The sample's identity matrix alone would
  // give 1, so the creation scale has to be in this matrix.
  expectNear(inst.normalMatrix, Matrix(4.0f));
  inst.clearGeometry();
}

// A node scaled to zero has no object space: nothing becomes NaN or infinite.
TEST(BaseInstance, ANodeScaledToZeroStaysFinite) {
  Instance inst(scaled(0, 0, 0));
  // Only the first sample is singular. The flag must still be set for the frame, because blending
  // between the samples uses the inverses of both.
  inst.compile({scaled(0, 0, 0, TracePoint(1, 2, 3)), scaled(1, 1, 1)}, {0.0, 1.0});
  EXPECT_EQ(inst.singular, 1);
  for (int i = 0; i < 2; i++) {
    EXPECT_TRUE(finite(inst.inverseTransforms[i])) << i;
    EXPECT_TRUE(finite(inst.relativeTransforms[i])) << i;
    EXPECT_TRUE(finite(inst.normalMatrices[i])) << i;
  }
  // A matrix without an inverse gets the zero matrix in its place, so later products give 0 where
  // a division by the determinant would give infinity or NaN.
  EXPECT_EQ(inst.inverseTransforms[0].m, Matrix::zero());
  // Template argument 1 blends two samples by ray time. At 0.5 it mixes the zero inverse with the
  // regular one, so both kinds enter every result below.
  BaseShadeInstance<1> si(0, &inst);
  TeskContext ctx;
  ctx.rayTime = 0.5;
  ctx.rayDir = Vector(0, 0, 1);
  ctx.rayresult.normal = ctx.rayresult.gnormal = Vector(0, 0, 1);
  ctx.rayresult.hitPoint = TracePoint(1, 2, 3);
  // Both spaces are asked for: 1 gives world space, 0 the space of the creation transform, which
  // is itself scaled to zero here and leaves directions with no length to normalize.
  for (int inWorld : {0, 1}) {
    for (const Vector& v : {si.getBasePoint(ctx, inWorld), si.getBaseRayDirection(ctx, inWorld),
                            si.getBaseNormal(ctx, inWorld), si.getBaseGeometricNormal(ctx, inWorld)})
      EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << inWorld;
  }
  inst.clearGeometry();
  inst.compile({scaled(1, 1, 1)}, {0.0});
  EXPECT_EQ(inst.singular, 0);  // decided per frame
}

// A plugin that answers the visibility query. The interface is a second base at its own address,
// so getInterface must cast to it before returning; the caller casts the result straight back to
// that type.
struct Visibility : PluginBase, PrimaryVisibilityInterface {
  int visible;
  explicit Visibility(int v) : visible(v) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_PRIMARY_VISIBILITY ? static_cast<PrimaryVisibilityInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  int getPrimaryVisibility() override { return visible; }
};

// The node is visible only if both the given value and the plugin's answer say so: a given 0 stays
// 0 even with a plugin that answers 1. A missing plugin, or one without the interface, leaves the
// given value alone.
TEST(BaseInstance, ThePluginCanOnlyHideTheNode) {
  Visibility hidden(0), shown(1);
  PluginBase plain;
  struct Case {
    PluginBase* plugin;
    int given, expected;
  } cases[] = {{&hidden, 1, 0}, {&shown, 0, 0}, {&shown, 1, 1}, {&plain, 1, 1}, {nullptr, 1, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(Instance(translation(0, 0, 0), nullptr, c.plugin, c.given).primaryVisibility, c.expected);
}

TEST(BaseInstance, RegistersPerFrame) {
  // Declared before the instance, so it is destroyed after it and is still there when the instance
  // goes away.
  TeskInstanceRegistry registry;
  Instance inst(translation(0, 0, 0), &registry);
  EXPECT_EQ(inst.clearGeometry(), 0);  // never compiled: nothing to give back
  inst.compile({translation(0, 0, 0)}, {0.0});
  EXPECT_NE(inst.registration, nullptr);
  EXPECT_EQ(registry.getRegisteredCount(), 1);
  // The return value tells whether a registration was taken back: 1 here, and 0 for the call
  // before the first compile.
  EXPECT_EQ(inst.clearGeometry(), 1);
  EXPECT_EQ(inst.registration, nullptr);
  EXPECT_EQ(registry.getRegisteredCount(), 0);
  // A core record in updateMaterial replaces the registration; it is no record of
  // this registry, so unregistering it is refused instead of followed.
  inst.compile({translation(0, 0, 0)}, {0.0});
  // Two pointers stand in for the core's record. The registration taken from it is the address of
  // the second one, so the expected value is &record[1] and not the record itself.
  void* record[2] = {nullptr, nullptr};
  inst.updateMaterial(nullptr, nullptr, 5, record, nullptr, 6);
  EXPECT_EQ(inst.registration, static_cast<void*>(&record[1]));
  EXPECT_EQ(inst.instanceID, 5);
  EXPECT_EQ(inst.objectID, 6);
  EXPECT_EQ(inst.clearGeometry(), 0);
  // A null record must give a null registration. Stepping one pointer on from null would leave a
  // bogus non-null address to unregister.
  inst.updateMaterial(nullptr, nullptr, 5, nullptr, nullptr, 6);
  EXPECT_EQ(inst.registration, nullptr);
  EXPECT_EQ(inst.clearGeometry(), 0);
  // An object that is no registry is treated as none.
  PluginBase notARegistry;
  // The constructor accepts a plain plugin object here, so compiling has to cope with one that
  // offers no registration.
  Instance other(translation(0, 0, 0), &notARegistry);
  other.compile({translation(0, 0, 0)}, {0.0});
  EXPECT_EQ(other.registration, nullptr);
  other.clearGeometry();
}

// The second compile must first end the frame of the first. Otherwise two registrations would
// remain, and the single clear at the end could take back only one.
TEST(BaseInstance, CompilingTwiceGivesBackTheFirstFrame) {
  TeskInstanceRegistry registry;
  Instance inst(translation(0, 0, 0), &registry);
  inst.compile({translation(0, 0, 0)}, {0.0});
  inst.compile({translation(1, 0, 0), translation(2, 0, 0)}, {0.0, 1.0});
  EXPECT_EQ(registry.getRegisteredCount(), 1);
  EXPECT_EQ(inst.sampleCount, 2);
  EXPECT_EQ(inst.clearGeometry(), 1);
  // LeakSanitizer checks the first frame's arrays.
}

float channel0[] = {1, 2, 3, 4, 5, 6};                 // vector record: two particles
float channel1[] = {7, 8, 9, 10, 11, 12, 13, 14, 15};  // three particles
float floats[] = {0.5f, 1.5f};

// Record 0 has two vectors and record 1 has three, so one index can be valid in one record and
// past the end of the other. Records 8 to 15 hold floats, and the rest stay zeroed with no data.
struct ParticleTable {
  ParticleChannel ch[particleChannelCount] = {};
  ParticleTable() {
    ch[0] = {channel0, nullptr, 2};
    ch[1] = {channel1, nullptr, 3};
    for (int r = 8; r < 16; r++) ch[r] = {floats, nullptr, 2};
    // Has to follow the loop, which also fills record 15. It starts at the second float and holds
    // one element, so index 0 reads 1.5 and index 1 is already past its end.
    ch[15] = {floats + 1, nullptr, 1};
  }
};

TEST(BaseInstance, ParticleDataAndItsShadeInstancePart) {
  ParticleTable table;
  Instance inst;
  auto* part = static_cast<GeomParticleDataInterface*>(inst.getInterface(EXT_GEOM_PARTICLE_DATA));
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part->getName(), "EXT_GEOM_PARTICLE_DATA");
  EXPECT_EQ(part->getPlugin(), static_cast<TeskStaticGeometry*>(&inst));
  EXPECT_EQ(part->getParticleIndex(), -1);
  // Created before there is a table and used to the end of the test, so it must look up the table
  // and the index in the instance at each call.
  BaseShadeInstance<0> si(0, &inst);
  EXPECT_EQ(si.getInterface(EXT_TESK_PER_PARTICLE_DATA), nullptr);  // no table yet

  part->setParticleData(table.ch, 0);
  ASSERT_NE(si.getInterface(EXT_TESK_PER_PARTICLE_DATA), nullptr);
  TeskContext ctx;
  // The index is checked against each record's own element count, and a read past the end gives 0.
  // Index 2 still finds the third vector in record 1, but nothing in the two-element records.
  struct Case {
    int index;
    Vector primary, vector0;
    float float0, float8;
  } cases[] = {
      {0, {7, 8, 9}, {1, 2, 3}, 0.5f, 1.5f},  // particle 0 is a particle like any other
      {1, {10, 11, 12}, {4, 5, 6}, 1.5f, 0},  // record 15 holds one element only
      {2, {13, 14, 15}, {0, 0, 0}, 0, 0},     // past the two-element records
      {3, {0, 0, 0}, {0, 0, 0}, 0, 0},        // past every record
      {-1, {0, 0, 0}, {0, 0, 0}, 0, 0},       // no particle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    part->setParticleData(table.ch, c.index);
    EXPECT_EQ(si.getPrimaryVector(ctx), c.primary);
    EXPECT_EQ(si.getVectorChannel(ctx, 0), c.vector0);
    EXPECT_EQ(si.getFloatChannel(ctx, 0), c.float0);
    EXPECT_EQ(si.getFloatChannel(ctx, 8), c.float8);
    // Float channels 3 and 9 and vector channel 8 have no data in this table. They answer 0 for
    // each index, valid or not.
    EXPECT_EQ(si.getFloatChannel(ctx, 3), 0.0f);
    EXPECT_EQ(si.getFloatChannel(ctx, 9), 0.0f);
    EXPECT_EQ(si.getVectorChannel(ctx, 8), Vector(0, 0, 0));
  }
  inst.compile({translation(0, 0, 0)}, {0.0});
  inst.clearGeometry();  // the frame's particle binding ends with it
  EXPECT_EQ(inst.particleData, nullptr);
  EXPECT_EQ(inst.particleIndex, -1);
}

// Counts the shading calls. The query answers 42 for a non-null first argument and 41 for null, so
// the result also shows whether that argument was passed through; with no material the shade data
// answers 0.
struct Material : MaterialInterface {
  int shaded = 0;
  PluginBase* getPlugin() override { return nullptr; }
  void shade(TeskContext&, Shadeable&) override { shaded++; }
  int queryMaterial(TeskContext&, void* a, void*) override { return a ? 42 : 41; }
};

// Hands back the pointer it is given as if it were a sampler. The test only compares the address
// and never uses it as one. The flags start at -1 to mean that no call has come yet.
struct Provider : BSDFInterface {
  int deleted = 0;
  int lastFlags = -1;
  PluginBase* getPlugin() override { return nullptr; }
  BSDFSampler* newBSDF(TeskContext&, int flags, void* b) override {
    lastFlags = flags;
    return static_cast<BSDFSampler*>(b);
  }
  void deleteBSDF(TeskContext&, BSDFSampler*, void*) override { deleted++; }
};

TEST(BaseShadeData, AnswersFromItsInstance) {
  Instance inst(translation(0, 0, 0), nullptr, nullptr, 1, "color=red;size=3");
  // Built once, before the instance has a material, BSDFs or lights. The second half of the test
  // expects new answers from the same object, so it must not cache what it finds at construction.
  BaseShadeData sd(&inst);
  TeskContext ctx;
  EXPECT_EQ(sd.getInterface(EXT_BSDF), nullptr);  // no provider: never the forwarding part
  // Without a provider no sampler is made, and the matching delete must accept that null and do
  // nothing.
  EXPECT_EQ(sd.newBSDF(ctx, 0, &ctx), nullptr);
  sd.deleteBSDF(ctx, nullptr, nullptr);
  auto* base = static_cast<DefaultTeskShadeData*>(sd.getInterface(EXT_DEFAULT_SHADE_DATA));
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->getPlugin(), nullptr);
  base->release();  // belongs to nobody: does nothing
  EXPECT_EQ(base->getInstanceID(), 11);
  // Until updateMaterial supplies an ID, the secondary ID is the one from the constructor. After
  // the update with 3 it becomes 3.
  EXPECT_EQ(base->getSecondaryID(), 11);
  EXPECT_EQ(base->getObjectID(), 22);
  EXPECT_EQ(base->getPrimaryVisibility(), 1);
  // The attribute text is a list of name=value pairs split by semicolons. An unknown name and a
  // null name both give null, not an empty text.
  EXPECT_STREQ(base->getUserAttribute("size"), "3");
  EXPECT_EQ(base->getUserAttribute("weight"), nullptr);
  EXPECT_EQ(base->getUserAttribute(nullptr), nullptr);
  EXPECT_EQ(base->queryMaterial(ctx, &ctx, nullptr), 0);
  EXPECT_EQ(sd.getLightList(), nullptr);
  EXPECT_EQ(sd.getInterface(EXT_MAPPED_SURFACE), nullptr);
  EXPECT_EQ(sd.getSourcePluginName(), nullptr);
  // Neither a material nor a provider is set, so the call only has to return.
  sd.shade(ctx);

  Material material;
  Provider provider;
  TeskSceneLights lights;
  inst.updateMaterial(&material, &provider, 3, nullptr, &lights, 4);
  EXPECT_EQ(sd.getInterface(EXT_BSDF), &provider);
  EXPECT_EQ(static_cast<TeskShadeData&>(sd).getInterface(EXT_BSDF), &provider);  // the same through either base
  EXPECT_EQ(static_cast<void*>(sd.newBSDF(ctx, bsdfFlagOneSided, &ctx)), static_cast<void*>(&ctx));
  EXPECT_EQ(provider.lastFlags, bsdfFlagOneSided);  // the flags word is passed on untouched
  sd.deleteBSDF(ctx, nullptr, nullptr);
  EXPECT_EQ(provider.deleted, 1);
  // The 42 shows that the material was asked and that the non-null argument reached it.
  EXPECT_EQ(base->queryMaterial(ctx, &ctx, nullptr), 42);
  sd.shade(ctx);
  EXPECT_EQ(material.shaded, 1);
  EXPECT_EQ(sd.getLightList(), &lights.lights);
  EXPECT_EQ(sd.getInterface(EXT_LIGHT_LIST), static_cast<LightListInterface*>(&sd));
  EXPECT_EQ(base->getSecondaryID(), 3);
}

// A BSDF that marks the hit it is traced at, and the provider that lends it.
struct MarkingBSDF : BSDFSampler {
  // The colour written to the result tells which provider's BSDF shaded the hit. It offers no BRDF
  // for either side, so none can be chosen before the trace.
  Color mark;
  TeskVolume* volume = nullptr;
  int traced = 0;
  BRDFSampler* getBRDF(BSDFSide) override { return nullptr; }
  void traceBSDFForward(TeskContext& rc, int doDiffuse) override {
    traced++;
    rc.mtlresult.color = mark;
  }
  TeskVolume* getVolume(const TeskContext&) override { return volume; }
};

// Lends its one BSDF and counts both directions. A return counts only if it is the same BSDF that
// was lent, so equal counts mean each loan ended.
struct LendingProvider : BSDFInterface {
  MarkingBSDF bsdf;
  int lent = 0, givenBack = 0;
  explicit LendingProvider(const Color& mark) { bsdf.mark = mark; }
  PluginBase* getPlugin() override { return nullptr; }
  BSDFSampler* newBSDF(TeskContext&, int, void*) override {
    lent++;
    return &bsdf;
  }
  void deleteBSDF(TeskContext&, BSDFSampler* b, void*) override { givenBack += b == &bsdf; }
};

// The core's side: a context whose renderer has a default material.
struct ContextWithDefault : TeskContext {
  // Null stands for a renderer without a default material.
  BSDFInterface* fallback = nullptr;
  BSDFInterface* getDefaultBSDF() override { return fallback; }
};

// Shading a hit: the node's material when it has one; otherwise the core's
// shading through the node's BSDFs, or through the default material when the
// node has none either; with no default material the result stays.
TEST(BaseShadeData, ShadesThroughTheMaterialTheNodesBSDFsOrTheDefault) {
  // Three distinct colours tell the outcomes apart: shaded by the node's BSDF, shaded by the
  // default, or left as it was.
  const Color untouched(0.1f, 0.2f, 0.3f), nodeMark(1, 0, 0), defaultMark(0, 0, 1);
  struct Case {
    const char* what;
    bool material, nodeBSDFs, defaultMaterial;
    int materialShades, nodeLends, defaultLends;
    Color color;
  } cases[] = {
      {"no material, no BSDFs: the default material", false, false, true, 0, 0, 1, defaultMark},
      {"no material: the node's BSDFs", false, true, true, 0, 1, 0, nodeMark},
      {"a material shades the hit itself", true, true, true, 1, 0, 0, untouched},
      {"a material without BSDFs", true, false, true, 1, 0, 0, untouched},
      {"nothing to shade with", false, false, false, 0, 0, 0, untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Material material;
    LendingProvider node(nodeMark), fallback(defaultMark);
    int volumeHere = 0;
    // Any non-null address will do as a volume, since the test only compares it. Both BSDFs share
    // it, so one expected value fits whichever of them is used.
    node.bsdf.volume = fallback.bsdf.volume = reinterpret_cast<TeskVolume*>(&volumeHere);
    Instance inst;
    inst.updateMaterial(c.material ? &material : nullptr, c.nodeBSDFs ? &node : nullptr, 3, nullptr, nullptr, 4);
    BaseShadeData sd(&inst);
    ContextWithDefault ctx;
    ctx.fallback = c.defaultMaterial ? &fallback : nullptr;
    ctx.mtlresult.color = untouched;
    // Called through the Shadeable base, so the virtual call has to reach the shade data's own
    // version.
    static_cast<Shadeable&>(sd).shade(ctx);
    EXPECT_EQ(material.shaded, c.materialShades);
    EXPECT_EQ(node.lent, c.nodeLends);
    EXPECT_EQ(fallback.lent, c.defaultLends);
    EXPECT_EQ(node.givenBack, node.lent);
    EXPECT_EQ(fallback.givenBack, fallback.lent);
    // Each loan leads to exactly one trace, so a BSDF that is borrowed but not used would show up
    // here.
    EXPECT_EQ(node.bsdf.traced + fallback.bsdf.traced, c.nodeLends + c.defaultLends);
    EXPECT_EQ(ctx.mtlresult.color, c.color);
    // The BSDF's volume is the surface's while it is shaded through one.
    EXPECT_EQ(ctx.currentVolume, c.nodeLends + c.defaultLends ? node.bsdf.volume : nullptr);
    EXPECT_EQ(ctx.shadingBRDF, nullptr);  // restored afterwards
  }
}

// A BRDF that counts the traces it is given.
struct TracedBRDF : BRDFSampler {
  // The colour functions return black because only the number of traces matters here.
  int traced = 0;
  Color getDiffuseColor(Color&) override { return Color(0.0f); }
  Color getLightMult(Color&) override { return Color(0.0f); }
  Color eval(const TeskContext&, const Vector&, Color&, Color&, float, int) override { return Color(0.0f); }
  void traceForward(TeskContext&, int) override { traced++; }
};

// A BSDF with a front and a back BRDF (either may be missing) that counts
// how often its sides are asked for.
struct SidedBSDF : BSDFSampler {
  TracedBRDF* front = nullptr;
  TracedBRDF* back = nullptr;
  int asked = 0;
  BRDFSampler* getBRDF(BSDFSide side) override {
    // Counted before the answer is known, so a question answered with null counts too.
    asked++;
    return side == bsdfSideFront ? front : back;
  }
};

// The BSDF is a member and outlives each loan, so there is nothing to free when it comes back.
struct SidedProvider : BSDFInterface {
  SidedBSDF bsdf;
  PluginBase* getPlugin() override { return nullptr; }
  BSDFSampler* newBSDF(TeskContext&, int, void*) override { return &bsdf; }
  void deleteBSDF(TeskContext&, BSDFSampler*, void*) override {}
};

// The side's BRDF is chosen once per hit: the core's trace takes the one
// chosen for the shading BRDF instead of asking the BSDF again.
TEST(ShadeThroughBSDF, ChoosesTheSideOnceAndTracesThatBRDF) {
  // A front hit asks for the front side only. A back hit asks for the front first and for the back
  // only if the front is missing, which is why the back-only case needs two questions.
  struct Case {
    const char* what;
    bool front, back, backFace;
    int asked;  // getBRDF calls the side rule needs, once
    int frontTraced, backTraced;
  } cases[] = {
      {"front hit on a front BRDF", true, true, false, 1, 1, 0},
      {"back hit with a front BRDF: the front one", true, true, true, 1, 1, 0},
      {"back hit with only a back BRDF", false, true, true, 2, 0, 1},
      // Nothing was chosen: the trace looks for itself, and finds none.
      {"front hit with only a back BRDF: none", false, true, false, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TracedBRDF front, back;
    SidedProvider provider;
    provider.bsdf.front = c.front ? &front : nullptr;
    provider.bsdf.back = c.back ? &back : nullptr;
    TeskContext ctx;
    // Set before shading, because the choice of side depends on it.
    ctx.rayresult.backFace = c.backFace;
    shadeThroughBSDF(ctx, &provider);
    EXPECT_EQ(provider.bsdf.asked, c.asked);
    EXPECT_EQ(front.traced, c.frontTraced);
    EXPECT_EQ(back.traced, c.backTraced);
    // Outside shadeThroughBSDF the trace asks for the side itself.
    provider.bsdf.asked = 0;
    provider.bsdf.traceBSDFForward(ctx, 1);
    // No BRDF is carried over from the shading above, so the side rule runs again: a back hit
    // without a front BRDF asks twice, the others once.
    EXPECT_EQ(provider.bsdf.asked, c.backFace && !c.front ? 2 : 1);
  }
}

// The blend factor is (time - start) / (end - start) of the segment that begins at the given
// sample. At 0.75 in the second segment it is 0.25 / 0.5 = 0.5, so the offset is (4, 4, 0) and the
// point lands on (5, 5, 1). At 1.2 the factor is 1.4 and y becomes 1.4 * 8 + 1 = 12.2.
TEST(BaseShadeInstance, BlendsTheSegmentsTransformsByRayTime) {
  Instance inst;
  inst.compile({translation(0, 0, 0), translation(4, 0, 0), translation(4, 8, 0)}, {0.0, 0.5, 1.0});
  TeskContext ctx;
  struct Case {
    int sample;
    double time;
    Vector world;  // where the object point (1, 1, 1) is
  } cases[] = {
      {0, 0.0, {1, 1, 1}},  {0, 0.25, {3, 1, 1}},    {0, 0.5, {5, 1, 1}},
      {1, 0.75, {5, 5, 1}}, {1, 1.2, {5, 12.2f, 1}},  // past the segment: extrapolated, not clamped
      {2, 1.0, {5, 9, 1}},                            // the last sample blends with itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    BaseShadeInstance<1> si(c.sample, &inst);
    ctx.rayTime = c.time;
    const Vector w = si.objectToWorldPoint(ctx, Vector(1, 1, 1));
    EXPECT_NEAR(w.x, c.world.x, 1e-5f);
    EXPECT_NEAR(w.y, c.world.y, 1e-5f);
    EXPECT_NEAR(w.z, c.world.z, 1e-5f);
    // The way back uses the blended inverses. For pure translations these equal the inverse of the
    // blended transform, so the object point returns within rounding.
    const Vector back = si.worldToObjectPoint(ctx, c.world);
    EXPECT_NEAR(back.x, 1, 1e-5f);
    EXPECT_NEAR(back.y, 1, 1e-5f);
    // A vector takes the matrix but not the offset, so the movement between samples leaves it
    // unchanged.
    EXPECT_EQ(si.objectToWorldVector(ctx, Vector(0, 0, 1)), Vector(0, 0, 1));
  }
  // Template argument 0 stays with its one sample whatever the ray time is, and so has no
  // velocity.
  BaseShadeInstance<0> still(0, &inst);
  ctx.rayTime = 0.9;
  EXPECT_EQ(still.objectToWorldPoint(ctx, Vector(1, 1, 1)), Vector(1, 1, 1));
  EXPECT_EQ(still.getVelocity(ctx), Vector(0, 0, 0));
  ctx.rayresult.hitPoint = TracePoint(1e9, 2, 3);
  EXPECT_EQ(still.getHitPoint(ctx).x, 1e9);
  inst.clearGeometry();
}

TEST(BaseShadeInstance, BaseDirectionsAndNormals) {
  Instance inst(scaled(2, 2, 2));  // created scaled by two, placed this frame mirrored in x
  inst.compile({TraceTransform(Matrix(Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), TracePoint(0, 0, 5))},
               {0.0});
  BaseShadeInstance<0> si(0, &inst);
  TeskContext ctx;
  ctx.rayDir = Vector(3, 0, 0);
  ctx.rayresult.normal = Vector(1, 1, 0);
  ctx.rayresult.gnormal = Vector(0, 0, 2);
  ctx.rayresult.hitPoint = TracePoint(1, 2, 8);
  // Undoes the sample: x is mirrored to -1, y stays 2 and z is 8 - 5 = 3. The creation scale plays
  // no part yet.
  EXPECT_EQ(si.getLocalHitPoint(ctx), Vector(-1, 2, 3));
  EXPECT_EQ(si.getBasePoint(ctx, 1), Vector(1, 2, 8));
  // The local point (-1, 2, 3) put through the creation scale of 2.
  EXPECT_EQ(si.getBasePoint(ctx, 0), Vector(-2, 4, 6));
  EXPECT_EQ(si.getBaseRayDirection(ctx, 1), Vector(1, 0, 0));
  // The mirror turns x around and the scale lengthens it, and normalizing then leaves a unit
  // vector. The world direction above is only normalized.
  EXPECT_EQ(si.getBaseRayDirection(ctx, 0), Vector(-1, 0, 0));
  const float s = std::sqrt(0.5f);
  // The mirrored frame's normal matrix is negated, which keeps world normals as they were.
  const Vector n = si.getBaseNormal(ctx, 1);
  EXPECT_NEAR(n.x, s, 1e-6f);
  EXPECT_NEAR(n.y, s, 1e-6f);
  EXPECT_EQ(si.getBaseGeometricNormal(ctx, 1), Vector(0, 0, 1));
  // The flag of the hit turns the geometric normal around after it has been normalized from length
  // 2 to 1.
  ctx.rayresult.normalFlipped = 1;
  EXPECT_EQ(si.getBaseGeometricNormal(ctx, 1), Vector(0, 0, -1));
  ctx.rayresult.gnormal = Vector(0, 0, 0);
  EXPECT_EQ(si.getBaseGeometricNormal(ctx, 1), Vector(0, 0, 0));  // no direction: no division
  // Each interface is a separate base of the shade instance, so the pointer returned must be that
  // base's address.
  EXPECT_EQ(si.getInterface(EXT_OBJECT_SHADE_INSTANCE), static_cast<ObjectShadeInstance*>(&si));
  EXPECT_EQ(si.getInterface(EXT_DEFAULT_SHADE_INSTANCE), static_cast<DefaultTeskShadeInstance*>(&si));
  EXPECT_EQ(si.getInterface(EXT_REFERENCED_SURFACE), nullptr);
  inst.clearGeometry();
}

}  // namespace

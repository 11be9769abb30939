// The standard material's glossyLayer layers on stand-in contexts: the worked
// values of its lobe samplers, integrators, dispersion, interpolation maps
// and sub-BSDFs, as one table.
#include "platform/core/TeskIrradianceMap.h"
#include "shading/brdflib/LobeFrame.h"
#include "shading/stdmtl/LobeSamplers.h"
#include "shading/brdflib/RefIMap.h"
#include "shading/stdmtl/tests/StdMtlHit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace TUtils;
using namespace TUtils::StdMtlTest;

namespace {

// Runs a table of independent checks, each pairing a label with a closure, from one test body. The
// first rows drive samplers directly with hand-filled frames. Most later rows build a Hit, which
// applies the material setup, runs a frame, aims the context and only then asks for the BSDF, so
// settings must be made inside the closures passed to it. Results are read from the record, from
// child contexts or from the log. The layer setup returned here captures its arguments by value,
// and blackens the reflection when refraction is wanted so that a single layer carries the light.
std::function<void(LoadedMaterial&)> glossyLayer(int type, float g, bool refractive = false, bool dispersion = false) {
  return [=](LoadedMaterial& m) {
    m.set("brdf_type", type);
    m.setTexture("diffuse", Color(0.0f));
    m.setTexture("reflect", Color(refractive ? 0.0f : 1.0f));
    m.setTexture("reflect_glossiness", g);
    if (refractive) {
      m.setTexture("refract", Color(1.0f));
      m.setTexture("refract_glossiness", g);
      m.set("refract_ior", 1.5f);
    }
    if (dispersion) m.set("dispersion_on", 1);
  };
}

// With no child spawned, at(0) throws. The exception leaves the whole test body, so the remaining
// rows would not run, unlike after a failed ASSERT.
ShadingTestContext& firstChild(ShadingTestContext& rc) { return rc.children.at(0); }

// The check returns void because gtest's ASSERT macros return from the enclosing function, which
// here is the row's closure.
struct Worked {
  const char* label;
  std::function<void()> check;
};

TEST(StdMtlGlossyTest, WorkedValues) {
  // Samplers keep pointers to this matrix, so it must outlive every row that uses it.
  const Matrix identity = Matrix::identity();
  const Vector up(0, 0, 1);
  const Worked table[] = {
      {"Phong: u = 1 gives the mirror direction and probability n + 1",
       [&] {
         PhongReflectionSampler s;
         s.exponent = 10;
         const Vector r = normalize(Vector(0.3f, 0, 0.9f));
         const LobeFrame f(r);
         s.frameU = f.u;
         s.frameV = f.v;
         s.frameW = s.axis = r;
         s.matrix = &identity;
         s.normal1 = s.normal2 = up;
         Vector R;
         float prob = 0;
         // With u = 1 the cosine 1^(1/11) is 1, so the direction is the axis itself and the second
         // number, an angle around it, has no effect. The density (n + 1) cos^n is then 10 + 1 =
         // 11.
         s.drawDirection(1, 0.3f, R, prob);
         EXPECT_NEAR((R - r).length(), 0, 1e-6);
         EXPECT_FLOAT_EQ(prob, 11);
       }},
      {"bend: cosine -0.5 in a band of 0.1 (side -1) becomes 0.1 * 0.5 / 1.1",
       [&] {
         // The components give 0.75 + 0.25 = 1, so R has unit length and its cosine to the normal
         // is exactly -0.5. The expected value is 0.05 / 1.1 = 0.04545, now on the positive side.
         const Vector R(float(std::sqrt(0.75)), 0, -0.5f);
         EXPECT_NEAR(dotf(bendIntoBand(R, up, -1, 0.1f), up), 0.04545, 1e-5);
       }},
      {"Ward: parameter 0 writes 1e18",
       [&] {
         WardReflectionSampler s;
         s.c = 0;
         s.frame = s.worldToLobe = &identity;
         s.normal1 = s.normal2 = up;
         Vector R;
         float prob = 0;
         s.drawDirection(0.4f, 0.2f, incoming(30), R, prob);
         // Compared exactly, since 1e18 is a fixed marker and not a computed density.
         EXPECT_EQ(prob, 1e18f);
       }},
      {"scaleResult(0.25) after four samples of a constant colour leaves the colour",
       [&] {
         ShadingTestContext parent;
         parent.useTracedColor = true;
         // Every traced ray returns this colour, so the outcome doesn't depend on the directions
         // drawn.
         parent.tracedColor = Color(0.2f, 0.4f, 0.6f);
         TeskContext* child = parent.newSpawnContext(rayKindGlossy, Color(1.0f), 0, up);
         PhongReflectionSampler s;
         s.exponent = 5;
         s.frameU = Vector(1, 0, 0);
         s.frameV = Vector(0, 1, 0);
         s.frameW = s.axis = s.normal1 = s.normal2 = up;
         s.matrix = &identity;
         s.filter = Color(1.0f);
         for (int i = 0; i < 4; i++) {
           float w = 0;
           s.sample(parent, *child, 0.2f * (i + 1), w);
         }
         // Four samples with a white filter add up to (0.8, 1.6, 2.4), and the factor 1/4 brings
         // back the traced colour.
         s.scaleResult(0.25f);
         expectColor(s.colorSum, Color(0.2f, 0.4f, 0.6f), 1e-6);
       }},
      {"an estimate into a map's record packs (1, 0.5, 0.25) as 64, 32, 16, 129",
       [&] {
         Hit hit(glossyLayer(1, 0.7f), [](ShadingTestContext& rc) {
           rc.lookAlong(incoming(20));
           rc.useTracedColor = true;
           rc.tracedColor = Color(1, 0.5f, 0.25f);
         });
         // The record is tested first because side() dereferences the BSDF, which is null whenever
         // the record is.
         ASSERT_TRUE(hit.record && hit.side(bsdfSideFront));
         DRR_BRDFSampler& b = *hit.record;
         b.setupReflectionSampler();
         // The integrator is called directly here, so the row sets up the sampler and the owner
         // itself before the estimate.
         b.reflectionIntegrator.owner = &b;
         IrradianceSampleRecord record;
         Color result;
         b.reflectionIntegrator.estimate(result, hit.rc, record);
         expectColor(result, Color(1, 0.5f, 0.25f), 1e-6);
         // The three channels share the last byte as exponent. At 129 one step is worth 1/64, so
         // 64, 32 and 16 stand for 1, 0.5 and 0.25 without rounding.
         EXPECT_EQ(int(record.rgbe[0]), 64);
         EXPECT_EQ(int(record.rgbe[1]), 32);
         EXPECT_EQ(int(record.rgbe[2]), 16);
         EXPECT_EQ(int(record.rgbe[3]), 129);
         EXPECT_EQ(record.distance, 1e18f);
         expectColor(unpackSharedExponent(record.rgbe), Color(1, 0.5f, 0.25f), 1e-6);
       }},
      {"reflect_subdivs 8: 64 samples; none for a pass-through ray (0x20); subdivs -3: none, and black",
       [&] {
         // Of the four combinations only flags 0 with subdivs 8 traces anything, 8 * 8 = 64 rays.
         for (unsigned flags : {0u, unsigned(rayFlagPassThrough)})
           for (int subdivs : {8, -3}) {
             SCOPED_TRACE(testing::Message() << "flags " << flags << " subdivs " << subdivs);
             Hit hit(
                 [&](LoadedMaterial& m) {
                   glossyLayer(1, 0.7f)(m);
                   m.set("reflect_subdivs", subdivs);
                 },
                 [&](ShadingTestContext& rc) {
                   rc.lookAlong(incoming(20));
                   rc.rayFlags = flags;
                 });
             ASSERT_TRUE(hit.record && hit.side(bsdfSideFront));
             Color w(1.0f);
             const Color c = hit.record->traceReflection(w, nullptr);
             const int expected = subdivs == 8 && flags == 0 ? 64 : 0;
             // The child is looked up even when no ray is expected, so a context has to be spawned
             // in all four cases.
             EXPECT_EQ(firstChild(hit.rc).traced, expected);
             if (expected == 0) expectColor(c, Color(0.0f));
             // The child must be given back exactly once, also on the paths that trace nothing.
             EXPECT_EQ(hit.rc.released, 1);
           }
       }},
      {"a huge reflect_subdivs is capped",
       [&] { EXPECT_EQ(glossySampleCount(100000), glossyMaxSamples); }},
      {"dispersion on a camera ray: a child of kind 3, a wavelength per sample in [0.385, 0.71] um; a carried "
       "wavelength is kept",
       [&] {
         // Zero means that the ray carries no wavelength yet; 0.5 stands for a ray already split
         // by dispersion.
         for (float carried : {0.0f, 0.5f}) {
           SCOPED_TRACE(testing::Message() << "carried " << carried);
           Hit hit(glossyLayer(1, 0.8f, true, true), [&](ShadingTestContext& rc) {
             rc.lookAlong(incoming(25));
             rc.wavelength = carried;
           });
           ASSERT_TRUE(hit.record && hit.side(bsdfSideFront));
           Color w(1.0f);
           hit.record->traceRefraction(w, nullptr);
           ShadingTestContext& child = firstChild(hit.rc);
           EXPECT_EQ(child.rayType, carried == 0 ? int(rayKindGlossyMap) : int(rayKindGlossy));
           // Stops the row if there are too few samples for the spread test below to mean
           // anything.
           ASSERT_GT(child.tracedWavelengths.size(), 10u);
           // Both start values lie outside the expected range on the far side, so the first sample
           // replaces them.
           float lo = 1, hi = 0;
           for (float l : child.tracedWavelengths) {
             lo = std::min(lo, l);
             hi = std::max(hi, l);
           }
           if (carried == 0) {
             EXPECT_GE(lo, 0.385f);
             EXPECT_LE(hi, 0.71f);
             // The full range is 0.325 wide. Asking for more than 0.2 rules out a single
             // wavelength shared by all samples.
             EXPECT_GT(hi - lo, 0.2f);
             EXPECT_EQ(child.wavelength, 0) << "the child's wavelength is the next sample's own";
           } else {
             // Lowest and highest both equal to the carried value means that no sample changed it.
             EXPECT_EQ(lo, carried);
             EXPECT_EQ(hi, carried);
           }
         }
       }},
      {"the refraction sub-BSDF hands on the absolute index inside a medium of the same index",
       [&] {
         // Static, so the captureless closure below can name it and it outlives the context that
         // points to it.
         static IorVolume water(1.5f);
         Hit hit(glossyLayer(1, 0.8f, true, true), [](ShadingTestContext& rc) {
           rc.lookAlong(incoming(30));
           rc.travelsIn = &water;
         });
         ASSERT_TRUE(hit.record && hit.side(bsdfSideFront));
         // The material's 1.5 over the medium's 1.5 gives a relative index of 1. The integrator
         // must still receive 1.5, so the two checks after getNewContext tell the absolute index
         // from the relative one.
         EXPECT_NEAR(hit.record->relIor, 1, 1e-6);
         Color unused;
         ASSERT_EQ(hit.record->getNumSubBRDFs(), 2);
         // Sub-BSDF 1 is the refraction; the rows on reflection take index 0.
         BRDFSampler* refract = hit.record->getSubBRDF(1, unused);
         int sid = 0;
         ASSERT_NE(refract->getNewContext(hit.rc, sid, 0), nullptr);
         EXPECT_NEAR(hit.record->refractionIntegrator.ior, 1.5, 1e-6);
         EXPECT_NEAR(hit.record->refractionIntegrator.dispersion.ior, 1.5, 1e-6);
       }},
      {"option_glossy_rays_as_gi 1: glossy children of camera rays are no GI rays, of GI rays they are",
       [&] {
         for (int gi : {0, 1}) {
           SCOPED_TRACE(testing::Message() << "GI depth " << gi);
           Hit hit(glossyLayer(2, 0.8f), [&](ShadingTestContext& rc) {
             rc.lookAlong(incoming(20));
             rc.giDepth = gi;
           });
           ASSERT_TRUE(hit.record && hit.side(bsdfSideFront));
           Color unused;
           hit.record->getNumSubBRDFs();
           int sid = 0;
           TeskContext* child = hit.record->getSubBRDF(0, unused)->getNewContext(hit.rc, sid, 0);
           ASSERT_NE(child, nullptr);
           EXPECT_EQ((child->rayFlags & rayFlagGI) != 0, gi > 0);
           // Masking first requires all three bits of 0x9002 and leaves the others free, so this
           // holds with and without the GI flag.
           EXPECT_EQ(child->rayFlags & 0x9002u, 0x9002u);
           EXPECT_EQ(child->rayType, int(rayKindGlossy));
         }
       }},
      {"the TheTesk reflection sub-BSDF makes no context for a glossy reflection; Ward's does",
       [&] {
         for (int type : {3, 2}) {
           Hit hit(glossyLayer(type, 0.8f), [](ShadingTestContext& rc) { rc.lookAlong(incoming(20)); });
           ASSERT_TRUE(hit.record && hit.side(bsdfSideFront));
           Color unused;
           hit.record->getNumSubBRDFs();
           int sid = 0;
           TeskContext* child = hit.record->getSubBRDF(0, unused)->getNewContext(hit.rc, sid, 0);
           EXPECT_EQ(child != nullptr, type == 2) << "brdf_type " << type;
         }
       }},
      {"the diffuse sub-BSDF: its colour takes all the weight; a child of kind 2 (flags 0x8010) for the diffuse "
       "pass only",
       [&] {
         Hit hit(
             [](LoadedMaterial& m) { m.setTexture("diffuse", Color(0.6f, 0.5f, 0.4f)); },
             [](ShadingTestContext& rc) { rc.lookAlong(incoming(20)); });
         ASSERT_TRUE(hit.record && hit.side(bsdfSideFront));
         hit.record->getNumSubBRDFs();
         BRDFSampler& d = hit.record->diffuseBRDF;
         Color w(0.5f);
         // The weight is passed by reference: 0.5 * (0.6, 0.5, 0.4) is returned and the weight
         // drops to zero, leaving nothing for layers below.
         expectColor(d.getDiffuseColor(w), Color(0.3f, 0.25f, 0.2f), 1e-6);
         expectColor(w, Color(0.0f));
         int sid = 0;
         // The last argument is the pass. Pass 0 yields no child for the diffuse part, pass 1
         // does.
         EXPECT_EQ(d.getNewContext(hit.rc, sid, 0), nullptr);
         TeskContext* child = d.getNewContext(hit.rc, sid, 1);
         ASSERT_NE(child, nullptr);
         EXPECT_EQ(child->rayType, int(rayKindGlossy));
         EXPECT_EQ(child->rayFlags, 0x8010u);
         // The cosine is the square root of the first random number: sqrt(0.64) = 0.8, hence a
         // density of 2 * 0.8 = 1.6 relative to a uniform hemisphere.
         ASSERT_EQ(d.setupContext(hit.rc, *child, 0.64f, 1), 1);
         EXPECT_NEAR(child->sampleProbability, 2 * 0.8, 1e-5) << "cosine-distributed: 2 cos";
         EXPECT_NEAR(child->rayDir.z, 0.8, 1e-5);
       }},
      {"a new map of the default parameters: 0.25, 0.4, 20 samples, rates -1 and 1; without settings count 1, A 1, "
       "B 0",
       [&] {
         BRDFTeskMtl::IMapInfo info;
         RefIMap<BRDFTeskMtl::IMapInfo> owner(&info);
         GlossyInterpolationMap* map = owner.newIrradianceMap();
         // A static_cast does no check at run time, so the null test below can't detect a map of
         // another type.
         auto* m = static_cast<DefaultIrradianceMap*>(map);
         ASSERT_NE(m, nullptr);
         EXPECT_EQ(m->count, 1);
         EXPECT_EQ(m->flag, 1);
         EXPECT_FLOAT_EQ(m->params.colorThreshold, 0.25f);
         EXPECT_FLOAT_EQ(m->params.normalThreshold, 0.4f);
         EXPECT_EQ(m->params.interpSamples, 20);
         EXPECT_EQ(m->params.minRate, -1);
         EXPECT_EQ(m->params.maxRate, 1);
         EXPECT_EQ(m->params.interpolationMode, 1);
         EXPECT_EQ(m->params.lookupMode, 0);
         EXPECT_EQ(m->params.calcSamples, 15);
         EXPECT_FLOAT_EQ(m->params.detailScale, 0.8f);
         EXPECT_EQ(m->params.basis[4], 1);
         // The map goes back through the owner that created it.
         owner.deleteIrradianceMap(map);
       }},
      {"\"Registering reflection interpolation map for BRDFTeskMtl\" once over two frames, only with a glossiness "
       "texture",
       [&] {
         for (bool texture : {true, false}) {
           SCOPED_TRACE(texture ? "texture" : "plain value");
           LoadedMaterial m;
           ASSERT_TRUE(m.ok());
           m.set("refl_interpolation_on", 1);
           if (texture)
             m.setTexture("reflect_glossiness", 0.6f);
           else
             m.set("reflect_glossiness", 0.6f);
           m.frame();
           // The second frame would log the message again if registration were repeated, making
           // the count 2.
           m.frame();
           int seen = 0;
           for (const auto& e : m.log.entries())
             if (e.text.find("Registering reflection interpolation map for BRDFTeskMtl") != std::string::npos) seen++;
           EXPECT_EQ(seen, texture ? 1 : 0);
           // An index of -1 means no map is registered. The refraction map stays at -1 in both
           // cases because only the reflection interpolation is switched on.
           EXPECT_EQ(m.mtl->reflMapOwner.mapIndex >= 0, texture);
           EXPECT_EQ(m.mtl->refrMapOwner.mapIndex, -1);
         }
       }},
  };
  for (const Worked& w : table) {
    // Adds the row's label to its failures. A failed ASSERT ends only that row's closure, and the
    // loop goes on.
    SCOPED_TRACE(w.label);
    w.check();
  }
}

}  // namespace

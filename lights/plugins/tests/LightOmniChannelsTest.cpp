// The omni light of the loaded library with the tests' render channels and a
// BRDF whose diffuse and specular parts differ: what each channel list
// receives, the contribution split on both evaluation paths, and the light's
// motion samples interpolated at the ray time.
#include "lights/framework/tests/LightTestFixture.h"

#include <map>
#include <vector>

using namespace TUtils;

namespace {

// Sums what is written to each channel id.
struct ChannelLog : RenderChannelWriter {
  void writeChannel(int channel, const Color& value) override { written[channel] += value; }
  std::map<int, Color> written;
};

// A BRDF with a diffuse part kd and a specular part ks (each times the light
// colour and the cosine), answering only the parts its flags ask for.
class TwoPartBRDF : public BRDFSampler {
public:
  static constexpr float kd = 0.8f, ks = 0.2f;
  Color getDiffuseColor(Color&) override { return Color(kd); }
  Color getLightMult(Color&) override { return Color(1.0f); }
  Color eval(const TeskContext& rc, const Vector& dir, Color& lightColor, Color& origLightColor, float,
             int flags) override {
    const float c = std::max(0.0f, dotf(dir, rc.rayresult.normal));
    const float k = ((flags & evalFlagDiffuse) ? kd : 0.0f) + ((flags & evalFlagSpecular) ? ks : 0.0f);
    const Color r = lightColor * (c * k);
    lightColor = origLightColor = Color(0.0f);
    return r;
  }
};

TEST(LightOmniChannels, ListsAndContributionSplit) {
  // The light 1 above the point, straight on: light colour 1 at cosine 1.
  constexpr float kd = TwoPartBRDF::kd, ks = TwoPartBRDF::ks;
  constexpr int all = 1, raw = 2, diffuse = 3, specular = 4;
  struct Case {
    const char* label;
    float diffuseContribution, specularContribution;
    bool affectDiffuse;
    std::vector<int> lists[4];  // channels, _raw, _diffuse, _specular: ids
    float result;
    std::map<int, float> channels;  // id -> value written
  };
  const Case cases[] = {
      {"result only", 1, 1, true, {{all}, {}, {}, {}}, kd + ks, {{all, kd + ks}}},
      {"every list", 1, 1, true, {{all}, {raw}, {diffuse}, {specular}}, kd + ks,
       {{all, kd + ks}, {raw, 1}, {diffuse, kd}, {specular, ks}}},
      {"two result channels", 1, 1, true, {{all, 9}, {}, {}, {}}, kd + ks, {{all, kd + ks}, {9, kd + ks}}},
      {"diffuse at half", 0.5f, 1, true, {{all}, {}, {diffuse}, {specular}}, 0.5f * kd + ks,
       {{all, 0.5f * kd + ks}, {diffuse, 0.5f * kd}, {specular, ks}}},
      {"diffuse at half, split without channels", 0.5f, 1, true, {{}, {}, {}, {}}, 0.5f * kd + ks, {}},
      {"specular at 2", 1, 2, true, {{}, {}, {}, {specular}}, kd + 2 * ks, {{specular, 2 * ks}}},
      {"specular off by its contribution", 1, 0, true, {{}, {}, {}, {}}, kd, {}},
      {"diffuse off by its contribution", 0, 1, true, {{}, {}, {diffuse}, {}}, ks, {{diffuse, 0}}},
      {"diffuse off by affectDiffuse", 1, 1, false, {{all}, {}, {}, {}}, ks, {{all, ks}}},
      {"raw light is the unweighted cosine light", 0.5f, 0.5f, true, {{}, {raw}, {}, {}}, 0.5f * (kd + ks),
       {{raw, 1}}},
  };
  const char* listNames[4] = {"channels", "channels_raw", "channels_diffuse", "channels_specular"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightTestPlugins plugins;
    ASSERT_TRUE(plugins.ok());
    LoadedLight L;
    ASSERT_TRUE(L.ok());
    L.at(Vector(0, 0, 1));
    L.set("diffuse_contribution", TeskParamValue::ofFloat(c.diffuseContribution));
    L.set("specular_contribution", TeskParamValue::ofFloat(c.specularContribution));
    L.set("affectDiffuse", TeskParamValue::ofBool(c.affectDiffuse));
    for (int k = 0; k < 4; k++) {
      std::vector<TeskParamValue> items;
      for (int id : c.lists[k]) items.push_back(TeskParamValue::ofPlugin(plugins.channel(id)));
      if (!items.empty()) L.set(listNames[k], TeskParamValue::ofList(items));
    }
    L.begin();
    for (int k = 0; k < 4; k++) {
      SCOPED_TRACE(listNames[k]);
      if (k == 0) {
        ASSERT_EQ(L.light->getRenderChannelCount(), int(c.lists[0].size()));
        for (int i = 0; i < int(c.lists[0].size()); i++) EXPECT_EQ(L.light->getRenderChannel(i), c.lists[0][size_t(i)]);
      }
    }
    LightTestContext rc;
    rc.renderer = &L.renderer;
    ChannelLog log;
    rc.channels = &log;
    TwoPartBRDF brdf;
    const Color got = L.light->illuminate(rc, brdf, nullptr);
    EXPECT_NEAR(got.r, c.result, 1e-6f);
    EXPECT_EQ(log.written.size(), c.channels.size());
    for (const auto& [id, value] : c.channels) {
      SCOPED_TRACE(id);
      ASSERT_TRUE(log.written.count(id)) << "nothing written to channel " << id;
      EXPECT_NEAR(log.written[id].g, value, 1e-6f);
    }
    // The sampler path splits the same way (the core's eval weighs each part).
    LightSampler* s = L.light->newSampler(rc);
    ASSERT_NE(s, nullptr);
    rc.channels = nullptr;
    EXPECT_NEAR(s->eval(rc, brdf).r, c.result, 1e-6f) << "sampler path";
    L.light->releaseSampler(rc, s);
  }
}

TEST(LightOmniChannels, EntriesThatAreNoChannelAreSkipped) {
  LightTestPlugins plugins;
  ASSERT_TRUE(plugins.ok());
  LoadedLight L;
  ASSERT_TRUE(L.ok());
  Plugin* texture = plugins.make("TestLightTex");
  ASSERT_NE(texture, nullptr);
  L.set("channels", TeskParamValue::ofList({TeskParamValue::ofPlugin(plugins.channel(3)), TeskParamValue::ofPlugin(texture),
                                            TeskParamValue::ofPlugin(nullptr), TeskParamValue::ofPlugin(plugins.channel(8))}));
  L.begin();
  ASSERT_EQ(L.light->getRenderChannelCount(), 2);
  EXPECT_EQ(L.light->getRenderChannel(0), 3);
  EXPECT_EQ(L.light->getRenderChannel(1), 8);
  // renderEnd empties the lists; the next render fills them again.
  L.tesk->renderEnd(&L.renderer);
  EXPECT_EQ(L.light->getRenderChannelCount(), 0);
  L.begin();
  EXPECT_EQ(L.light->getRenderChannelCount(), 2);
}

// Keeps the last colour written to each channel, as the core's channels do
// for one shading point, and answers it back.
struct ChannelStore : RenderChannelWriter {
  void writeChannel(int channel, const Color& value) override { stored[channel] = value; }
  bool readChannel(int channel, Color& value) const override {
    auto it = stored.find(channel);
    if (it == stored.end()) return false;
    value = it->second;
    return true;
  }
  std::map<int, Color> stored;
};

TEST(LightAmbientChannels, RawAndDiffuseBlendWithThePlainTerm) {
  // Straight under the light at distance 1: the omni step gives raw 1, diffuse
  // kd, specular ks; the plain term A is the BRDF's diffuse part, kd.
  constexpr float kd = TwoPartBRDF::kd, ks = TwoPartBRDF::ks;
  constexpr int all = 1, raw = 2, diffuse = 3, specular = 4;
  const float A = kd;
  for (float a : {0.0f, 0.25f, 1.0f}) {
    SCOPED_TRACE(a);
    LightTestPlugins plugins;
    ASSERT_TRUE(plugins.ok());
    LoadedLight L("LightAmbient");
    ASSERT_TRUE(L.ok());
    L.at(Vector(0, 0, 1));
    L.set("ambient_shade", TeskParamValue::ofFloat(a));
    const char* listNames[4] = {"channels", "channels_raw", "channels_diffuse", "channels_specular"};
    const int ids[4] = {all, raw, diffuse, specular};
    for (int k = 0; k < 4; k++) L.set(listNames[k], TeskParamValue::ofList({TeskParamValue::ofPlugin(plugins.channel(ids[k]))}));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    ChannelStore store;
    rc.channels = &store;
    TwoPartBRDF brdf;
    const Color got = L.light->illuminate(rc, brdf, nullptr);
    const float result = a * (kd + ks) + (1 - a) * A;
    EXPECT_NEAR(got.r, result, 1e-6f);
    EXPECT_NEAR(store.stored[all].g, result, 1e-6f);
    EXPECT_NEAR(store.stored[raw].g, a * 1 + (1 - a) * A, 1e-6f);
    EXPECT_NEAR(store.stored[diffuse].g, a * kd + (1 - a) * A, 1e-6f);
    EXPECT_NEAR(store.stored[specular].g, ks, 1e-6f) << "the omni step's value";
  }
}

TEST(LightOmni, MotionSamplesAtRayTime) {
  // The light moves along z and changes colour between keys at 0, 0.5 and 1
  // of the shutter; the point at the origin gets colour / z^2. The light's
  // samples are taken at n times spread over the shutter and blended
  // linearly between them: with 2 samples the middle key is never seen.
  struct Key {
    double time;
    float z, color;
  };
  struct Case {
    const char* label;
    bool motionBlur;
    int nsamples;
    double tau;
    float expected;
    int geomSamples = 2;  // the motion-blur geometry samples
  };
  const Key keys[] = {{0, 1, 1}, {0.5, 3, 4}, {1, 2, 2}};
  const Case cases[] = {
      {"3 samples, tau 0", true, 3, 0, 1},
      {"3 samples, tau 0.5", true, 3, 0.5, 4 / 9.0f},
      {"3 samples, tau 1", true, 3, 1, 2 / 4.0f},
      // Halfway between samples 0 and 1: z 2, colour 2.5.
      {"3 samples, tau 0.25", true, 3, 0.25, 2.5f / 4},
      {"2 samples, tau 0", true, 2, 0, 1},
      // Halfway between the first and the last key: z 1.5, colour 1.5.
      {"2 samples, tau 0.5", true, 2, 0.5, 1.5f / 2.25f},
      {"2 samples, tau 1", true, 2, 1, 2 / 4.0f},
      {"1 sample: the frame's value", true, 1, 1, 1},
      // nsamples 0 takes the geometry's count: 3 samples see the middle key.
      {"nsamples 0, 3 geometry samples, tau 0.5", true, 0, 0.5, 4 / 9.0f, 3},
      {"nsamples 0, 3 geometry samples, tau 0.25", true, 0, 0.25, 2.5f / 4, 3},
      {"nsamples 0, 2 geometry samples, tau 0.5", true, 0, 0.5, 1.5f / 2.25f, 2},
      {"motion blur off", false, 3, 0.5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedLight L;
    ASSERT_TRUE(L.ok());
    L.shutter(c.motionBlur);
    L.renderer.getSequenceData().motionBlur.geomSamples = c.geomSamples;
    std::vector<TeskPluginParameter::Key> transformKeys, colorKeys;
    for (const Key& k : keys) {
      transformKeys.push_back({k.time, TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(0, 0, k.z)))});
      colorKeys.push_back({k.time, TeskParamValue::ofColor(Color(k.color))});
    }
    L.setKeys("transform", transformKeys);
    L.setKeys("color", colorKeys);
    L.set("nsamples", TeskParamValue::ofInt(c.nsamples));
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.rayTime = c.tau;
    CosineBRDF brdf;
    EXPECT_NEAR(L.light->illuminate(rc, brdf, nullptr).r, c.expected, 1e-5f);
    LightSampler* s = L.light->newSampler(rc);
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->eval(rc, brdf).r, c.expected, 1e-5f) << "sampler path";
    L.light->releaseSampler(rc, s);
  }
}

}  // namespace

// TexNoiseMaya through texprobe, in child processes: the table that
// MAYA_RENDERER_OLD_RANDOM_TABLE chooses when the library loads (the first
// Perlin octave against the kit's lattice over each table), no real-time
// description, and every
// parameter at a value far out of range, each noise type, summed per run:
// finite colours in bounded time. NaN, which no scene file can hold, is
// given in the process itself.
#include "textures/mayastyle/MayaNoise.h"
#include "textures/mayastyle/tests/TexMayaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace textest;

namespace {

// texprobe over the libraries of probePluginFolder(), under `env`.
std::vector<double> probe(const std::string& env, const std::string& plugins, const std::string& target,
                          const std::string& lines) {
  return probeLines(plugins, target, lines, probePluginFolder(), env);
}

// texprobe's hit at (0.5, 0.5, 0) is the 3D-mapped uvw; the first Perlin
// octave reads the lattice at half of it plus the octave's offsets.
TEST(NoiseMayaProbe, TheVariableChoosesTheTableAtLoad) {
  const std::string noise = node("TexNoiseMaya", "n", "\"noise_type\": 0, \"depth_max\": 1");
  auto expected = [](const float* table) {
    return 0.5f * mayaLatticeNoise3D(table, 0.25f + 0.02f, 0.25f + 0.3f, 0.0f + 0.01f) + 0.5f;
  };
  const float byDefault = expected(mayaDefaultRandomTable()), byOld = expected(mayaOldRandomTable());
  ASSERT_GT(std::fabs(byDefault - byOld), 1e-3f) << "the tables should tell apart here";
  struct Case {
    const char* label;
    std::string env;
    float a;
  } cases[] = {
      {"not set", "-u MAYA_RENDERER_OLD_RANDOM_TABLE", byDefault},
      {"0", "MAYA_RENDERER_OLD_RANDOM_TABLE=0", byDefault},
      {"no", "MAYA_RENDERER_OLD_RANDOM_TABLE=no", byDefault},
      {"empty", "MAYA_RENDERER_OLD_RANDOM_TABLE=", byDefault},
      {"1", "MAYA_RENDERER_OLD_RANDOM_TABLE=1", byOld},
      {"-1", "MAYA_RENDERER_OLD_RANDOM_TABLE=-1", byOld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<double> v = probe(c.env, noise, "n", "0.5 0.5 0\n");
    ASSERT_EQ(v.size(), 4u);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(v[size_t(k)], c.a, 1e-6) << "channel " << k;
  }
}

// The library's mapped textures write no real-time description, for any
// target.
TEST(NoiseMayaProbe, NoRealTimeDescription) {
  TempFolder dir;
  const std::string scene = dir.write("scene.json", "{\"render\": {\"width\": 4, \"height\": 4}, \"plugins\": [" +
                                                        node("TexNoiseMaya", "n") + "]}");
  for (const char* target : {"MaterialDescriptor", "OCL"}) {
    SCOPED_TRACE(target);
    std::string out;
    const RunResult r = runProgram(std::string(TESK_BIN_DIR) + "/texprobe -plugindir " + probePluginFolder() +
                                       " -rt " + target + " color " + scene + " n",
                                   &out);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.errors.find("writes nothing"), std::string::npos) << r.errors;
    EXPECT_EQ(out, "");
  }
}

struct Param {
  const char* name;
  char kind;  // f float, i int, c colour, t colour texture, x float texture
};
const Param params[] = {
    {"color1", 'c'},          {"color2", 'c'},          {"color1_tex", 't'},   {"color2_tex", 't'},
    {"color1_tex_mult", 'f'}, {"color2_tex_mult", 'f'}, {"dimensions", 'i'},   {"amplitude", 'f'},
    {"ratio", 'f'},           {"threshold", 'x'},       {"depth_max", 'i'},    {"frequency", 'f'},
    {"frequency_ratio", 'f'}, {"time", 'f'},            {"noise_type", 'i'},   {"density", 'f'},
    {"spottyness", 'f'},      {"size_rand", 'f'},       {"randomness", 'f'},   {"falloff", 'i'},
    {"num_waves", 'i'},       {"implode", 'x'},         {"implode_center", 't'}, {"scale", 't'},
    {"origin", 't'},
};

// Per value, one scene: for each parameter and noise type a TexNoiseMaya
// with that parameter at the value (implode and its centre each with the
// other set, so that the warp runs), all summed by one TexPlusMinusAverage.
TEST(NoiseMayaProbe, OutOfRangeParametersGiveFiniteColours) {
  struct Value {
    const char* label;
    std::string text;
    bool forInts;
  } values[] = {
      {"1e30", "1e30", false}, {"-1e30", "-1e30", false}, {"0", "0", true},
      {"int max", "2147483647", true}, {"int min", "-2147483648", true},
  };
  for (const Value& value : values) {
    SCOPED_TRACE(value.label);
    std::string plugins, list;
    int n = 0;
    for (const Param& p : params) {
      if (p.kind == 'i' && !value.forInts) continue;
      const std::string v = value.text;
      const std::string three = v + ", " + v + ", " + v;
      std::string given = p.kind == 'c' ? "[" + three + "]" : p.kind == 't' ? "[" + three + ", 1]" : v;
      given = "\"" + std::string(p.name) + "\": " + given;
      if (std::string(p.name) == "implode") given += ", \"implode_center\": [0.5, 0.5, 0.5, 1]";
      if (std::string(p.name) == "implode_center") given += ", \"implode\": 0.5";
      for (int type = 0; type < 4; type++) {
        const std::string name = "n" + std::to_string(n++);
        std::string all = given;
        if (std::string(p.name) != "noise_type") all += ", \"noise_type\": " + std::to_string(type);
        if (type % 2) all += ", \"inflection\": true";
        plugins += node("TexNoiseMaya", name, all) + ", ";
        list += std::string(list.empty() ? "" : ", ") + "\"@" + name + "\"";
      }
    }
    plugins += node("TexPlusMinusAverage", "sum", "\"operation\": 1, \"input3D\": [" + list + "]");
    const std::vector<double> v = probe("", plugins, "sum::output3D", "0.5 0.5 0\n0.13 -2.7 0.4\n-40.2 7.5 1e4\n");
    ASSERT_EQ(v.size(), 12u);
    for (size_t k = 0; k < v.size(); k++) EXPECT_TRUE(std::isfinite(v[k])) << "number " << k << ": " << v[k];
  }
}

// NaN in every float parameter (and texture value), each noise type, in
// two and three dimensions: a finite colour.
TEST(NoiseMayaProbe, NaNParametersGiveFiniteColours) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Source nanSource;
  nanSource.set(AColor(nan, nan, nan, nan));
  nanSource.set(nan);
  for (const Param& p : params) {
    if (p.kind == 'i') continue;
    SCOPED_TRACE(p.name);
    for (int dims = 2; dims <= 3; dims++)
      for (int type = 0; type < 4; type++) {
        NodeRig rig;
        Generator gen;
        gen.uvw = Vector(0.3f, 0.6f, 0.2f);
        Params given = {{"uvwgen", P(&gen)}, {"use_3d_mapping", B(false)}, {"noise_type", I(type)},
                        {"dimensions", I(dims)}, {"inflection", B(type % 2 != 0)}};
        if (p.kind == 'f') given.push_back({p.name, F(nan)});
        if (p.kind == 'c') given.push_back({p.name, C(nan, nan, nan)});
        if (p.kind == 't' || p.kind == 'x') given.push_back({p.name, P(&nanSource)});
        if (std::string(p.name) == "implode_center") given.push_back({"implode", F(0.5)});
        TextureRig::Texture& t = rig.node("TexNoiseMaya", given);
        rig.begin();
        const AColor c = t.color()->getTexColor(rig.next());
        EXPECT_TRUE(std::isfinite(c.color.r) && std::isfinite(c.color.g) && std::isfinite(c.color.b) &&
                    std::isfinite(c.alpha))
            << "type " << type << ", " << dims << "D";
      }
  }
}

}  // namespace

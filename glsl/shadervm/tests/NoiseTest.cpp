// noise1 to noise4 through the built library on RecordingHost (the point
// reaches the shader through the variable hook, the value comes back as the
// colour), against a double-precision evaluation of the same formula over
// the same shared tables; and the noise of eight threads on eight machines
// bit-identical to one thread's.
#include "glsl/shadervm/ShaderNoise.h"
#include "glsl/shadervm/tests/MachineFixture.h"
#include "platform/glslfront/RecordingHost.h"
#include "textures/framework/PerlinNoise.h"

#include <cmath>
#include <random>
#include <thread>

namespace shadervm_test {
namespace {

using glslfront::RecordingHost;

// The formula in double precision throughout, over `t`.
struct NoiseOracle {
  const TUtils::PerlinNoise& t;

  static int wrap(double k) {
    double m = std::fmod(k, 256.0);
    return int(m < 0 ? m + 256 : m);
  }
  static double fade(double u) { return u * u * u * (u * (u * 6 - 15) + 10); }
  static double lerp(double a, double b, double s) { return a + (b - a) * s; }

  double gradient(double x, double y, double z) const {
    const double p[3] = {x, y, z};
    double lo[3], f[3];
    for (int k = 0; k < 3; ++k) {
      lo[k] = p[k] < 0 ? std::trunc(p[k] - 1.0 + 1e-9) : std::trunc(p[k]);
      f[k] = fade(p[k] - lo[k]);
    }
    auto corner = [&](int a, int b, int c) {
      const double cx = lo[0] + a, cy = lo[1] + b, cz = lo[2] + c;
      const auto& g = t.gradients[wrap(wrap(cx) + t.permutation[wrap(wrap(cy) + t.permutation[wrap(cz)])])];
      return double(g.x) * (x - cx) + double(g.y) * (y - cy) + double(g.z) * (z - cz);
    };
    const double e00 = lerp(corner(0, 0, 0), corner(1, 0, 0), f[0]), e01 = lerp(corner(0, 0, 1), corner(1, 0, 1), f[0]);
    const double e10 = lerp(corner(0, 1, 0), corner(1, 1, 0), f[0]), e11 = lerp(corner(0, 1, 1), corner(1, 1, 1), f[0]);
    return lerp(lerp(e00, e10, f[1]), lerp(e01, e11, f[1]), f[2]);
  }
  // Three octaves summed, remapped about the pivot 0.5.
  double value3(double x, double y, double z) const {
    const double n = (gradient(x, y, z) + gradient(2 * x, 2 * y, 2 * z) + gradient(4 * x, 4 * y, 4 * z)) / 3;
    const double m = (n + 1.0) * 0.5, c = 0.5;
    const double r = c + 1e-6 >= m ? m * 0.5 / (c + 1e-6) : (m - c) * 0.5 / (1.000001 - c) + 0.5;
    return 2 * r - 1;
  }
  // The slices' points are floats (the formula computes them in single precision).
  double value4(float x, float y, float z, float w) const {
    const float k = std::floor(w), k1 = k + 1.0f;
    const double f = w - k;
    return (1 - f) * value3(9 * k + x, 17 * k + y, 51 * k + z) + f * value3(9 * k1 + x, 17 * k1 + y, 51 * k1 + z);
  }
};

class Noise : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(vm.ok()) << SHADERVM_LIBRARY << ": " << dlerror();
    ASSERT_EQ(vm.initialize(), 0);
  }
  void TearDown() override {
    for (ShaderMachine* m : machines) vm.destroy(m);
  }

  // colour = noiseK(point.xyzw up to n components), the point a host-supplied vec4.
  // The machines keep their last shader bound: the fixture keeps every shader alive.
  BuiltShader* noiseShader(uint8_t op, uint8_t n) {
    BytecodeWriter w;
    w.bindGlobal(kColourOutputBinding, w.addGlobal({kTypeVec4, "colour"}));
    w.addGlobal({kTypeVec4, "point", 0, kVarHostSupplied});
    w.beginFunction({});
    w.opU16(kOpLoadGlobal, 1).opU8(op, n).opU16(kOpStoreGlobal, 0).op(kOpReturn);
    w.endFunction();
    kept.push_back(w.build());
    return kept.back().get();
  }

  // One run per point on a machine of its own host; the delivered colours.
  struct Runner {
    ShaderVMLibrary& vm;
    RecordingHost host;
    ShaderMachine* machine;
    StartupInfo startup{};
    Runner(ShaderVMLibrary& v) : vm(v) {
      CallbackTable table = host.table();
      table.slots[RecordingHost::kDepthSlot] = nullptr;  // the shaders have no depth output
      const CallbackTable* ref = &table;
      machine = vm.create(&ref);
      startup.userData = &host;
      startup.timeLimit = 0xFFFFFFFFu;
    }
    std::array<float, 4> run(BuiltShader& s, std::array<float, 4> point) {
      host.clear();
      host.answer(54, glslfront::componentBytes({point[0], point[1], point[2], point[3]}));
      EXPECT_EQ(vm.execute(machine, s.shader(), &startup), 0);
      return {host.colour[0], host.colour[1], host.colour[2], host.colour[3]};
    }
  };
  Runner& runner() {
    runners.push_back(std::make_unique<Runner>(vm));
    machines.push_back(runners.back()->machine);
    return *runners.back();
  }

  ShaderVMLibrary vm;
  std::vector<std::unique_ptr<BuiltShader>> kept;
  std::vector<std::unique_ptr<Runner>> runners;
  std::vector<ShaderMachine*> machines;
  TUtils::PerlinNoise tables;  // the same fixed tables as the library's
  NoiseOracle oracle{tables};
};

TEST_F(Noise, ValueAtTheOriginAndComponentsWritten) {
  Runner& r = runner();
  for (uint8_t op = 189; op <= 192; ++op) {
    SCOPED_TRACE(int(op));
    auto s = noiseShader(op, 3);
    const std::array<float, 4> c = r.run(*s, {0, 0, 0, 7});
    const int written = op - 188;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c[k], k < written ? -2.0265579e-06f : (k == 3 ? 7.0f : 0.0f)) << k;
  }
  // float, vec2 with y = 0 and vec3 with y = z = 0 agree; the components beyond n are not read.
  auto n1 = noiseShader(189, 1), n2 = noiseShader(189, 2), n3 = noiseShader(189, 3);
  EXPECT_EQ(r.run(*n1, {0.37f, 5, 6, 0})[0], r.run(*n2, {0.37f, 0, 6, 0})[0]);
  EXPECT_EQ(r.run(*n1, {0.37f, 5, 6, 0})[0], r.run(*n3, {0.37f, 0, 0, 9})[0]);
  EXPECT_NE(r.run(*n3, {0.37f, 0.5f, 0, 0})[0], r.run(*n1, {0.37f, 0.5f, 0, 0})[0]);
}

TEST_F(Noise, GradientNoiseIsZeroAtLatticePoints) {
  const NoiseParams params{};
  for (double x : {0.0, 1.0, -1.0, 17.0, -255.0, 256.0, 300.0})
    for (double y : {0.0, 3.0, -2.0})
      EXPECT_EQ(gradientNoise(tables, params, x, y, -x), 0.0) << x << " " << y;
  EXPECT_NE(gradientNoise(tables, params, 0.5, 0.25, 0.125), 0.0);
}

TEST_F(Noise, OctaveSumMatchesTheFormula) {
  Runner& r = runner();
  auto s3 = noiseShader(189, 3), s4 = noiseShader(189, 4);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-300, 300);
  double worst = 0;
  constexpr int kPoints = 100000;
  for (int i = 0; i < kPoints; ++i) {
    const float x = coordinate(random), y = coordinate(random), z = coordinate(random);
    const double got = r.run(*s3, {x, y, z, 0})[0];
    worst = std::max(worst, std::fabs(got - oracle.value3(x, y, z)));
  }
  EXPECT_LT(worst, 1e-6);  // a few float roundings
  // The w slices: w = 2.0 is the slice k = 2 alone, 2.5 halfway to k = 3.
  for (float w : {2.0f, 2.5f, -0.75f}) {
    SCOPED_TRACE(w);
    const float x = 0.3f, y = -1.7f, z = 4.1f;
    EXPECT_NEAR(r.run(*s4, {x, y, z, w})[0], oracle.value4(x, y, z, w), 1e-6);
  }
  const float at2 = r.run(*s4, {0.3f, -1.7f, 4.1f, 2.0f})[0];
  const float k = 2.0f;
  EXPECT_EQ(at2, r.run(*s3, {9 * k + 0.3f, 17 * k + -1.7f, 51 * k + 4.1f, 0})[0]);
}

TEST_F(Noise, EightThreadsMatchOneBitForBit) {
  constexpr int kThreads = 8, kPerThread = 400;
  auto s = noiseShader(192, 4);
  std::vector<std::array<float, 4>> points(kThreads * kPerThread);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> coordinate(-50, 50);
  for (auto& p : points) p = {coordinate(random), coordinate(random), coordinate(random), coordinate(random)};
  std::vector<float> alone(points.size()), together(points.size());
  Runner& one = runner();
  for (size_t i = 0; i < points.size(); ++i) alone[i] = one.run(*s, points[i])[3];
  std::vector<Runner*> each;
  for (int t = 0; t < kThreads; ++t) each.push_back(&runner());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = t * kPerThread; i < (t + 1) * kPerThread; ++i) together[size_t(i)] = each[size_t(t)]->run(*s, points[size_t(i)])[3];
    });
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < points.size(); ++i) ASSERT_EQ(std::memcmp(&alone[i], &together[i], 4), 0) << i;
}

}  // namespace
}  // namespace shadervm_test

// TexBezierCurve linked in: its table (size, range, lazy fill on many
// threads), the values it solves directly and the input it cannot follow.
// The curve through tesk_TexMax is in ZanbarMapsTest.
#include "framework/PluginDescList.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "textures/maxstyle/TexBezierCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace TUtils;

namespace {

// The input: the x of the shading point, reporting the bounds it is given.
class PointX : public PluginBase, public TextureFloatInterface {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_TEXTURE_FLOAT ? static_cast<TextureFloatInterface*>(this) : PluginBase::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  float getTexFloat(TeskContext& rc) override { return float(rc.currentPoint.x); }
  void getTexFloatBounds(float& l, float& h) override {
    l = lo;
    h = hi;
  }
  float lo = 0, hi = 1;
};

PluginClassDesc<TexBezierCurve>& curveDesc() {
  static PluginClassDesc<TexBezierCurve> desc(2026123102, "TexBezierCurve", {EXT_TEXTURE_FLOAT, EXT_TESK_PLUGIN});
  return desc;
}

TeskParamValue floats(const std::vector<double>& v) {
  std::vector<TeskParamValue> list;
  for (double x : v) list.push_back(TeskParamValue::ofFloat(x));
  return TeskParamValue::ofList(list);
}
TeskParamValue ints(const std::vector<int>& v) {
  std::vector<TeskParamValue> list;
  for (int x : v) list.push_back(TeskParamValue::ofInt(x));
  return TeskParamValue::ofList(list);
}

struct Curve {
  explicit Curve(const std::vector<double>& points, const std::vector<int>& types, int samples = 256)
      : plugin(curveDesc().newPlugin(nullptr)), curve(static_cast<TexBezierCurve*>(plugin)) {
    renderer.getSequenceData().progress = &log;
    if (!points.empty()) curve->setParameter(new TeskPluginParameter("points", floats(points)));
    if (!types.empty()) curve->setParameter(new TeskPluginParameter("types", ints(types)));
    curve->setParameter(new TeskPluginParameter("num_bezier_points", TeskParamValue::ofInt(samples)));
  }
  ~Curve() {
    curve->frameEnd(&renderer);
    curveDesc().deletePlugin(plugin);
  }
  // Connects `in` (the curve's own input by default; null: none).
  void begin(PointX* in) {
    if (in) curve->setParameter(new TeskPluginParameter("input_float", TeskParamValue::ofPlugin(in, "")));
    curve->frameBegin(&renderer);
  }
  void begin() { begin(&input); }
  float at(float x) {
    TeskContext rc;
    rc.currentPoint = TracePoint(x, 0, 0);
    return curve->getTexFloat(rc);
  }
  PointX input;
  RecordingProgress log;
  TeskRenderer renderer;
  Plugin* plugin;
  TexBezierCurve* curve;
};

// An S curve from (0, 0) to (1, 1), horizontal tangents.
const std::vector<double> sCurve = {0, 0, 0, 0, 0.4, 0, 1, 1, -0.4, 0, 0, 0};

TEST(BezierCurveTable, SizeAndRangeFollowTheInputsBounds) {
  const struct {
    const char* label;
    float lo, hi;
    int samples;
    int size;
    float end;
  } cases[] = {
      {"no input: [0, 1]", 0, 1, 256, 256, 1},
      {"bounds (0, 3): 768 entries", 0, 3, 256, 768, 3},
      {"bounds (-2, 0.05): [0, 0.1], 256 entries", -2, 0.05f, 256, 256, 0.1f},
      {"bounds beyond 50 are cut", 0, 80, 256, 256 * 50, 50},
      {"one sample: no table", 0, 1, 1, 0, 1},
      {"no samples: no table", 0, 1, 0, 0, 1},
      {"negative samples: no table", 0, 3, -5, 0, 3},
      {"capped at 2^20", 0, 50, 1 << 20, 1 << 20, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Curve k(sCurve, {1, 1}, c.samples);
    PointX in;
    in.lo = c.lo, in.hi = c.hi;
    k.begin(std::string(c.label).rfind("no input", 0) == 0 ? nullptr : &in);
    EXPECT_EQ(k.curve->getTableSize(), c.size);
    EXPECT_FLOAT_EQ(k.curve->getRangeStart(), 0.0f);
    EXPECT_FLOAT_EQ(k.curve->getRangeEnd(), c.end);
    const bool capped = std::string(c.label).find("capped") != std::string::npos;
    EXPECT_EQ(!k.log.entries().empty(), capped) << "only the cap is said";
  }
}

TEST(BezierCurveTable, TheCapIsSaidOncePerFrameWithTheName) {
  Curve k(sCurve, {1, 1}, 1 << 22);
  k.plugin->setPluginName("wood_curve");
  k.begin();
  std::vector<RecordingProgress::Entry> lines = k.log.entries();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("wood_curve"), std::string::npos) << lines[0].text;
  EXPECT_NE(lines[0].text.find("1048576"), std::string::npos) << lines[0].text;
  k.curve->frameEnd(&k.renderer);
  k.curve->frameBegin(&k.renderer);
  EXPECT_EQ(k.log.entries().size(), 2u) << "once per frame";
  EXPECT_EQ(k.curve->getTableSize(), 1 << 20);
}

// Inside the table's range the values are interpolated; at its ends and
// outside it they are solved. A coarse table shows the difference.
TEST(BezierCurveTable, RangeEndsAndNegativeInputsAreSolvedDirectly) {
  const std::vector<double> wide = {-1, -1, 0, 0, 0.8, 0, 2, 2, -0.8, 0, 0, 0};
  Curve k(wide, {1, 1}, 3);
  k.begin();
  ASSERT_EQ(k.curve->getTableSize(), 3);
  EXPECT_EQ(k.at(0.0f), k.curve->seg(0.0f)) << "the range start";
  EXPECT_EQ(k.at(1.0f), k.curve->seg(1.0f)) << "the range end";
  EXPECT_EQ(k.at(1.5f), k.curve->seg(1.5f)) << "beyond the range";
  EXPECT_EQ(k.at(-0.5f), k.curve->seg(-0.5f)) << "a negative input between the points";
  EXPECT_GT(std::fabs(k.at(0.25f) - k.curve->seg(0.25f)), 1e-3f) << "inside: the table's interpolation";
}

TEST(BezierCurveTable, BelowTwoSamplesEveryValueIsSolved) {
  for (int samples : {-3, 0, 1}) {
    SCOPED_TRACE(samples);
    Curve k(sCurve, {1, 1}, samples);
    k.begin();
    for (float x : {0.1f, 0.3f, 0.5f, 0.9f}) EXPECT_EQ(k.at(x), k.curve->seg(x)) << x;
    float lo = 0, hi = 0;
    k.curve->getTexFloatBounds(lo, hi);
    EXPECT_GT(lo, hi) << "no entries: an empty range";
  }
}

TEST(BezierCurveTable, IdentityTableValuesAndBounds) {
  Curve k({0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0});
  k.begin();
  for (float x = 0.0005f; x < 1; x += 0.0137f) EXPECT_NEAR(k.at(x), x, 2e-6f) << x;
  float lo = 5, hi = -5;
  k.curve->getTexFloatBounds(lo, hi);
  EXPECT_NEAR(lo, 0, 1e-6f);
  EXPECT_NEAR(hi, 1, 1e-6f);
}

TEST(BezierCurveInput, MissingTypesAreZero) {
  const std::vector<double> points = {0, 0, 0, 0, 0.5, 0.5, 1, 1, -0.3, 0.2, 0, 0};
  Curve shortTypes(points, {1});
  Curve full(points, {1, 0});
  Curve allOne(points, {1, 1});
  shortTypes.begin(), full.begin(), allOne.begin();
  for (float x : {0.2f, 0.5f, 0.8f}) {
    EXPECT_EQ(shortTypes.at(x), full.at(x)) << x;
    EXPECT_NE(shortTypes.at(x), allOne.at(x)) << x;
  }
}

// Points out of x order: the segment search stays within segments 1 to
// D - 1 (ASan sees any read before the points): a first point that is not
// the leftmost sends x between the two to segment 0.
TEST(BezierCurveInput, PointsOutOfOrderStayWithinTheSegments) {
  Curve k({0.5, 0.3, -0.2, 0, 0.2, 0, 0, 0, 0, 0, 0.2, 0, 1, 1, -0.2, 0, 0, 0}, {1, 1, 1});
  k.begin();
  for (float x = -0.5f; x <= 1.5f; x += 0.05f) {
    const float v = k.at(x);
    EXPECT_TRUE(std::isfinite(v)) << x;
    EXPECT_TRUE(std::isfinite(k.curve->seg(x))) << x;
  }
  // Between the first point and the leftmost: the first segment's value.
  const float v = k.at(0.25f);
  EXPECT_GE(v, -0.01f);
  EXPECT_LE(v, 0.31f);
  float lo = 0, hi = 0;
  k.curve->getTexFloatBounds(lo, hi);
  EXPECT_LE(lo, hi);
}

// Eight threads fill one fresh table at once: every entry ends as the value
// one thread alone computes (run under TSan with the label threads).
TEST(BezierCurveThreads, EightThreadsFillingTheTableAgree) {
  Curve k(sCurve, {1, 1}, 4096);
  k.begin();
  constexpr int threads = 8, perThread = 20000;
  std::vector<std::vector<float>> got(threads, std::vector<float>(perThread));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] {
      TeskContext rc;
      rc.threadIndex = t;
      for (int i = 0; i < perThread; i++) {
        rc.currentPoint = TracePoint((i * 7919 % perThread + 0.5) / perThread, 0, 0);
        got[size_t(t)][size_t(i)] = k.curve->getTexFloat(rc);
      }
    });
  for (std::thread& th : pool) th.join();
  Curve alone(sCurve, {1, 1}, 4096);
  alone.begin();
  for (int t = 0; t < threads; t++)
    for (int i = 0; i < perThread; i += 13)
      ASSERT_EQ(got[size_t(t)][size_t(i)], alone.at(float((i * 7919 % perThread + 0.5) / perThread))) << t << " " << i;
}

}  // namespace

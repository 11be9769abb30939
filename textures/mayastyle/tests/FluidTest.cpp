// The fluid textures of the loaded tesk_TexMaya: TexMayaFluid's look-ups as
// case tables (the 2 x 1 x 1 and 3 x 1 x 1 grids, one-voxel axes, the
// upper face, points that are not finite), lists that do not fit their
// sizes (dropped with one warning a frame), bounds; the quadratic look-up
// of a constant grid and both look-ups' continuity across voxel faces;
// the procedural shapes at their quoted points, the product's values and
// bounds, and the world-placed fluid: its spaces, scale, noise (a gain of 0
// never evaluates it) and the context it leaves exactly as it found it.
#include "framework/ObjectShadeInstance.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/RecordingProgress.h"
#include "textures/mayastyle/MayaFluidTextureInterface.h"
#include "textures/mayastyle/tests/TexMayaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace textest;

namespace {

TeskParamValue floats(const std::vector<float>& v) {
  std::vector<TeskParamValue> items;
  for (float x : v) items.push_back(TeskParamValue::ofFloat(x));
  return TeskParamValue::ofList(items);
}
TeskParamValue colors(const std::vector<Color>& v) {
  std::vector<TeskParamValue> items;
  for (const Color& c : v) items.push_back(TeskParamValue::ofColor(c));
  return TeskParamValue::ofList(items);
}

// The result is used without a null test, so the texture must be a plug-in that answers this
// interface.
MayaFluidTextureInterface* fluidOf(TextureRig::Texture& t) {
  return static_cast<MayaFluidTextureInterface*>(t.plugin->getInterface(EXT_MAYA_FLUID_TEXTURE));
}

// A voxel fluid of the loaded library on a rig of its own.
struct FluidRig : NodeRig {
  RecordingProgress log;
  // The log is attached before any node begins, so warnings raised by later begin and frame calls
  // land in it.
  FluidRig() { renderer.getSequenceData().progress = &log; }
  TextureRig::Texture& grid(int sx, int sy, int sz, const std::vector<float>& values, int interpolation = 0) {
    return node("TexMayaFluid", {{"size_x", I(sx)}, {"size_y", I(sy)}, {"size_z", I(sz)},
                                 {"values", floats(values)}, {"interpolation_type", I(interpolation)}});
  }
  // Counts whole log lines that contain the text since the rig was made. The number is a running
  // total, not one per frame.
  int warnings(const std::string& what) const {
    int n = 0;
    for (const auto& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.text.find(what) != std::string::npos) n++;
    return n;
  }
};

// The x of fluid space at position c (voxel units) of an axis of n voxels.
double atVoxel(double c, int n) { return c / n - 0.5; }

const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(MayaFluid, LookupsAsATable) {
  struct Case {
    const char* label;
    int sx, sy, sz, interpolation;
    std::vector<float> values;
    TracePoint p;
    float expected;
  };
  // Linear look-ups use (x + 0.5) * n - 0.5: x = -0.125 with two voxels gives 0.25, a quarter of
  // the way from 0 to 1. Quadratic weights are 1/8, 3/4, 1/8 at a centre and 1/2, 1/2 at a face,
  // hence 0.75 and 0.5 for {0, 1, 0}. The 2x1x2 grid at its middle averages 0 to 3 to 1.5,
  // whatever y is. Of the size rows, -1 * -1 * 1 matches one value yet answers 0, and 65536 *
  // 65536 would wrap to 0 in 32 bits.
  const std::vector<Case> cases = {
      {"linear 2x1x1 at the first centre", 2, 1, 1, 0, {0, 1}, {-0.25, 0, 0}, 0},
      {"linear 2x1x1 midway", 2, 1, 1, 0, {0, 1}, {0, 0, 0}, 0.5f},
      {"linear 2x1x1 at the upper face", 2, 1, 1, 0, {0, 1}, {0.5, 0, 0}, 1},
      {"linear 2x1x1 beyond the face", 2, 1, 1, 0, {0, 1}, {0.51, 0, 0}, 0},
      {"linear 2x1x1 a quarter way", 2, 1, 1, 0, {0, 1}, {atVoxel(0.75, 2), 0, 0}, 0.25f},
      {"one voxel at its lower face", 1, 1, 1, 0, {0.7f}, {-0.5, -0.5, 0}, 0.7f},
      {"one voxel at its centre", 1, 1, 1, 0, {0.7f}, {0, 0, 0}, 0.7f},
      {"one voxel at its upper face", 1, 1, 1, 0, {0.7f}, {0.5, 0.5, 0.5}, 0.7f},
      {"one voxel, quadratic", 1, 1, 1, 1, {0.7f}, {0.2, -0.3, 0.1}, 0.7f},
      {"one-voxel y axis of a 2x1x2 grid", 2, 1, 2, 0, {0, 1, 2, 3}, {0, 0.5, 0}, 1.5f},
      {"quadratic 3x1x1 at the centre of voxel 1", 3, 1, 1, 1, {0, 1, 0}, {0, 0, 0}, 0.75f},
      {"quadratic 3x1x1 at the lower face of voxel 1", 3, 1, 1, 1, {0, 1, 0}, {atVoxel(1, 3), 0, 0}, 0.5f},
      {"quadratic upper face is outside", 3, 1, 1, 1, {0, 1, 0.8f}, {0.5, 0, 0}, 0},
      {"linear upper face is inside", 3, 1, 1, 0, {0, 1, 0.8f}, {0.5, 0, 0}, 0.8f},
      {"interpolation 5 is linear", 2, 1, 1, 5, {0, 1}, {0, 0, 0}, 0.5f},
      {"3D linear at a cell's middle", 2, 2, 2, 0, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0}, 3.5f},
      {"a NaN coordinate", 2, 1, 1, 0, {0, 1}, {nan, 0, 0}, 0},
      {"a NaN z in a flat grid", 2, 2, 1, 0, {0, 1, 2, 3}, {0, 0, nan}, 0},
      {"an infinite coordinate, quadratic", 2, 1, 1, 1, {0, 1}, {0, -INFINITY, 0}, 0},
      {"beyond a float", 2, 1, 1, 0, {0, 1}, {1e300, 0, 0}, 0},
      {"sizes 0", 0, 0, 0, 0, {}, {0, 0, 0}, 0},
      {"negative sizes with a matching product", -1, -1, 1, 0, {5}, {-0.5, -0.5, 0}, 0},
      {"sizes whose product overflows 32 bits", 65536, 65536, 1, 0, {5}, {0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh rig for each case, so no grid or log carries over to the next.
    FluidRig rig;
    TextureRig::Texture& t = rig.grid(c.sx, c.sy, c.sz, c.values, c.interpolation);
    rig.begin();
    EXPECT_FLOAT_EQ(fluidOf(t)->getFluidValue(c.p), c.expected);
    // As a float texture, the world hit point is the fluid-space point.
    TeskContext& rc = rig.next();
    rc.rayresult.hitPoint = c.p;
    auto* f = static_cast<TextureFloatInterface*>(t.plugin->getInterface(EXT_TEXTURE_FLOAT));
    // The float interface has to agree with the direct look-up, including the 0 for points that
    // are outside or not finite.
    EXPECT_FLOAT_EQ(f->getTexFloat(rc), c.expected);
  }
}

// Colours interpolate with the densities' weights; alpha 1, also outside.
TEST(MayaFluid, ColoursAndTheirBounds) {
  FluidRig rig;
  // Leaves out size_y and size_z, so two entries fit only if those sizes default to 1.
  TextureRig::Texture& t =
      rig.node("TexMayaFluid", {{"size_x", I(2)}, {"values", floats({0.2f, 0.7f})},
                                {"color_values", colors({Color(1, 0, 0.5f), Color(0, 1, -0.5f)})}});
  rig.begin();
  TeskContext& rc = rig.next();
  rc.rayresult.hitPoint = TracePoint(0, 0, 0);
  // Midway the two colours weigh one half each, so blue is (0.5 - 0.5) / 2 = 0.
  expectColor(t.color()->getTexColor(rc), AColor(0.5f, 0.5f, 0, 1));
  rc.rayresult.hitPoint = TracePoint(2, 0, 0);
  expectColor(t.color()->getTexColor(rc), AColor(0, 0, 0, 1));
  AColor lo, hi;
  t.color()->getTexColorBounds(lo, hi);
  // The bounds also include the black found outside the grid: green and red reach down to 0, while
  // blue keeps its negative voxel value because nothing clamps it.
  expectColor(lo, AColor(0, 0, -0.5f, 1));
  expectColor(hi, AColor(1, 1, 0.5f, 1));
  float l, h;
  fluidOf(t)->getFluidValueBounds(l, h);
  // The smallest voxel is 0.2, yet the lower bound is 0 because a point outside the grid answers
  // 0.
  EXPECT_EQ(l, 0) << "the value outside the grid";
  EXPECT_FLOAT_EQ(h, 0.7f);
}

// A list that does not fit is dropped for the frame with one warning naming
// the plug-in and the counts; the other list is kept.
TEST(MayaFluid, MismatchedListIsDroppedWithAWarning) {
  FluidRig rig;
  // All eight colours are equal, so blue reads 0.75 at any inside point and shows that this list
  // survived.
  std::vector<Color> eight(8, Color(0.25f, 0.5f, 0.75f));
  TextureRig::Texture& t =
      rig.node("TexMayaFluid", {{"size_x", I(2)}, {"size_y", I(2)}, {"size_z", I(2)},
                                {"values", floats({1, 1, 1, 1, 1, 1, 1})}, {"color_values", colors(eight)}});
  // Set before begin, so the warning raised there can carry the name.
  t.plugin->setPluginName("cloud");
  rig.begin();
  // Starts at -1, so outputs that were never written would fail the checks for 0.
  float l = -1, h = -1;
  fluidOf(t)->getFluidValueBounds(l, h);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(h, 0);
  for (double x : {-0.4, 0.0, 0.3}) {
    EXPECT_EQ(fluidOf(t)->getFluidValue(TracePoint(x, x, x)), 0);
    const Color c = fluidOf(t)->getFluidColor(TracePoint(x, x, x));
    EXPECT_FLOAT_EQ(c.b, 0.75f);
  }
  EXPECT_EQ(rig.warnings("cloud"), 1);
  EXPECT_EQ(rig.warnings("holds 7 voxels, not 2 x 2 x 2"), 1);
  // A new frame checks the list again and warns again, taking the running total from 1 to 2.
  rig.frame();
  EXPECT_EQ(rig.warnings("cloud"), 2) << "once a frame";
}

// NaN voxels give NaN where they weigh, and never crash.
TEST(MayaFluid, NaNVoxels) {
  FluidRig rig;
  TextureRig::Texture& t = rig.grid(3, 1, 1, {0, float(nan), 1}, 1);
  rig.begin();
  // At the centre of voxel 1 the NaN weighs 3/4, and any weight other than a skipped one carries
  // it into the sum.
  EXPECT_TRUE(std::isnan(fluidOf(t)->getFluidValue(TracePoint(0, 0, 0))));
  float l, h;
  fluidOf(t)->getFluidValueBounds(l, h);
  // The bounds leave the NaN voxel out and cover the other two, 0 and 1.
  EXPECT_EQ(l, 0);
  EXPECT_EQ(h, 1);
}

// The quadratic weights have to add up to 1 everywhere, also next to the border where a neighbour
// is missing; otherwise the constant would fade there. The first grid adds the case of a one-voxel
// axis.
TEST(MayaFluid, QuadraticOfAConstantGridIsThatConstant) {
  FluidRig rig;
  TextureRig::Texture& flat = rig.grid(4, 3, 1, std::vector<float>(12, 0.625f), 1);
  TextureRig::Texture& deep = rig.grid(3, 2, 5, std::vector<float>(30, 0.625f), 1);
  rig.begin();
  std::mt19937 rng(7);
  // Stops just short of 0.5, because the quadratic look-up counts the upper face as outside and
  // would answer 0 there.
  std::uniform_real_distribution<double> u(-0.5, 0.4999);
  for (int i = 0; i < 1000; i++) {
    const TracePoint p(u(rng), u(rng), u(rng));
    ASSERT_FLOAT_EQ(fluidOf(flat)->getFluidValue(p), 0.625f);
    ASSERT_FLOAT_EQ(fluidOf(deep)->getFluidValue(p), 0.625f);
  }
}

// On both sides of every inner voxel face (and, for the linear look-up,
// every voxel centre) of a random grid the values meet.
TEST(MayaFluid, LookupsAreContinuousAcrossVoxelFaces) {
  // Three different sizes, so an index that mixes up two axes picks a wrong voxel instead of
  // passing by symmetry.
  const int n[3] = {4, 3, 5};
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> v01(0, 1);
  std::vector<float> values(size_t(n[0] * n[1] * n[2]));
  for (float& v : values) v = v01(rng);
  for (int interpolation : {0, 1}) {
    SCOPED_TRACE(interpolation ? "quadratic" : "linear");
    FluidRig rig;
    TextureRig::Texture& t = rig.grid(n[0], n[1], n[2], values, interpolation);
    rig.begin();
    MayaFluidTextureInterface* f = fluidOf(t);
    std::uniform_real_distribution<double> u(-0.45, 0.45);
    // The two samples lie 2e-5 apart, at most 1e-4 of a voxel on the five-voxel axis. With voxels
    // in [0, 1] a continuous linear look-up therefore changes by about 1e-4 at most, well under
    // the 1e-3 allowed below, while a real jump would show.
    const double eps = 1e-5;
    int checked = 0;
    for (int axis = 0; axis < 3; axis++)
      for (int k = 1; k < 2 * n[axis]; k++) {
        // Odd k gives centres and even k gives faces: with four voxels, k = 1 is -0.375, the
        // centre of voxel 0, and k = 2 is -0.25, the face between voxels 0 and 1. The grid's outer
        // faces are not visited, since values do drop to 0 there.
        const double c = atVoxel(0.5 * k, n[axis]);  // faces and centres
        for (int s = 0; s < 20; s++) {
          // The other two coordinates are random but stay inside the grid, so only the chosen axis
          // crosses a boundary.
          double p[3] = {u(rng), u(rng), u(rng)};
          p[axis] = c - eps;
          const float below = f->getFluidValue(TracePoint(p[0], p[1], p[2]));
          p[axis] = c + eps;
          const float above = f->getFluidValue(TracePoint(p[0], p[1], p[2]));
          ASSERT_NEAR(below, above, 1e-3) << "axis " << axis << " at " << c;
          checked++;
        }
      }
    // Guards against the loops running empty and the test passing without a comparison.
    EXPECT_GT(checked, 0);
  }
}

TEST(MayaFluid, ProceduralShapesAtTheirPoints) {
  struct Case {
    const char* label;
    int type;
    float edge;
    TracePoint p;
    float expected;
    float tolerance;
  };
  // Three equal coordinates of 0.25 / sqrt(3) make a vector of length 0.25. The same is done below
  // for 0.707, which still lies inside the cube because each coordinate is only about 0.408.
  const float s = 0.25f / std::sqrt(3.0f);
  const float r707 = 0.707f / std::sqrt(3.0f);
  // The sphere is 1 - 2r, so r = 0.25 gives 0.5. The centre gradient reaches 0 at sqrt(0.5), which
  // leaves about 0.00015 at 0.707. The plain gradients are 0.5 minus the coordinate and the
  // negative ones 0.5 plus it, both 0 outside the cube. A fade of 0.5 rises from 0 on a face to
  // 0.5 at 0.125 inside it. A tolerance of 0 asks for the exact value, and type numbers outside
  // the table of shapes answer 0.
  const std::vector<Case> cases = {
      {"sphere at the centre", 8, 0, {0, 0, 0}, 1, 0},
      {"sphere at 0.25", 8, 0, {s, s, s}, 0.5f, 1e-6f},
      {"sphere at 0.5", 8, 0, {0.5, 0, 0}, 0, 0},
      {"sphere beyond", 8, 0, {0.5, 0.3, 0}, 0, 0},
      {"centre gradient at the centre", 4, 0, {0, 0, 0}, 1, 0},
      {"centre gradient at 0.707", 4, 0, {r707, r707, r707}, 0.00015f, 2e-5f},
      {"X gradient at -0.5", 1, 0, {-0.5, 0, 0}, 1, 0},
      {"X gradient at 0.5", 1, 0, {0.5, 0, 0}, 0, 0},
      {"X gradient at 0.6 (outside)", 1, 0, {0.6, 0, 0}, 0, 0},
      {"-X gradient at -0.5", 5, 0, {-0.5, 0, 0}, 0, 0},
      {"-X gradient at 0.5", 5, 0, {0.5, 0, 0}, 1, 0},
      {"-X gradient at 0.6 (outside)", 5, 0, {0.6, 0, 0}, 0, 0},
      {"Y gradient", 2, 0, {0, 0.25, 0}, 0.25f, 1e-7f},
      {"Z gradient", 3, 0, {0, 0, -0.25}, 0.75f, 1e-7f},
      {"-Y gradient", 6, 0, {0, 0.25, 0}, 0.75f, 1e-7f},
      {"-Z gradient", 7, 0, {0, 0, -0.25}, 0.25f, 1e-7f},
      {"cube, no fade", 9, 0, {0.49, -0.3, 0.2}, 1, 0},
      {"cube fade 0.5 at the centre", 9, 0.5f, {0, 0, 0}, 1, 1e-6f},
      {"cube fade 0.5 on a face", 9, 0.5f, {0.5, 0.1, 0}, 0, 1e-6f},
      {"cube fade 0.5 at 0.375", 9, 0.5f, {0.375, 0, 0}, 0.5f, 1e-6f},
      {"cone at its apex", 10, 0, {0, 0, -0.5}, 0, 0},
      {"cone at the centre (clamped)", 10, 0, {0, 0, 0}, 1, 0},
      {"cone outside its angle", 10, 0, {0.4, 0, -0.4}, 0, 0},
      {"double cone at the centre", 11, 0, {0, 0, 0}, 0, 0},
      {"double cone on its axis", 11, 0, {0, 0, 0.2}, float(2.5 * 0.4 * std::sin(0.46364799)), 1e-6f},
      {"type 12", 12, 0, {0, 0, 0}, 0, 0},
      {"type -1", -1, 0, {0, 0, 0}, 0, 0},
      {"constant on a face", 0, 0, {0.5, -0.5, 0.5}, 1, 0},
      {"constant outside", 0, 0, {0.5, -0.5, 0.51}, 0, 0},
      {"constant at NaN", 0, 0, {nan, 0, 0}, 0, 0},
  };
  FluidRig rig;
  std::vector<TextureRig::Texture*> shapes;
  for (const Case& c : cases)
    shapes.push_back(&rig.node("TexMayaFluidProcedural", {{"type", I(c.type)}, {"edge_fade_out", F(c.edge)}}));
  // All shapes are created first and begun together; the loop below only reads them.
  rig.begin();
  for (size_t i = 0; i < cases.size(); i++) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_NEAR(fluidOf(*shapes[i])->getFluidValue(cases[i].p), cases[i].expected, cases[i].tolerance);
    float l, h;
    // Every type reports the range 0 to 1, including the unknown ones whose value is 0 everywhere.
    fluidOf(*shapes[i])->getFluidValueBounds(l, h);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(h, 1);
    const Color black = fluidOf(*shapes[i])->getFluidColor(cases[i].p);
    EXPECT_EQ(black, Color(0, 0, 0));
  }
}

// A fluid of the test's own: a set value and bounds, its calls counted.
struct OwnFluid : PluginBase, MayaFluidTextureInterface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_MAYA_FLUID_TEXTURE ? static_cast<MayaFluidTextureInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  float getFluidValue(const TracePoint& p) override {
    // Keeps the point it was asked for, which lets a test check the space a caller converted to.
    // The answer itself does not depend on the point.
    last = p;
    return value;
  }
  void getFluidValueBounds(float& l, float& h) override { l = lo, h = hi; }
  Color getFluidColor(const TracePoint& p) override { return Color(0.1f, 0.2f, 0.3f); }
  void getFluidColorBounds(Color& l, Color& h) override { l = Color(0, 0.1f, 0), h = Color(0.5f, 1, 2); }
  // A lower bound above 0 makes it visible when a caller widens the range down to 0.
  float value = 0.5f, lo = 0.2f, hi = 0.8f;
  TracePoint last;
};

TEST(MayaFluid, CombinedProductAndBounds) {
  FluidRig rig;
  OwnFluid own;
  TextureRig::Texture& none = rig.node("TexMayaFluidCombined");
  TextureRig::Texture& one = rig.node("TexMayaFluidCombined", {{"tex1", P(&own)}});
  TextureRig::Texture& sphere = rig.node("TexMayaFluidProcedural", {{"type", I(8)}});
  TextureRig::Texture& both = rig.node("TexMayaFluidCombined", {{"tex1", P(&own)}, {"tex2", P(sphere.plugin)}});
  TextureRig::Texture& self = rig.node("TexMayaFluidCombined");
  // A node's own pointer exists only once the node does, so the loop is closed after creation and
  // before begin.
  self.set("tex1", P(self.plugin));
  rig.begin();
  float l, h;
  // With neither input connected the product is empty and answers 1.
  EXPECT_EQ(fluidOf(none)->getFluidValue(TracePoint(0, 0, 0)), 1);
  fluidOf(none)->getFluidValueBounds(l, h);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(h, 1);
  fluidOf(one)->getFluidValueBounds(l, h);
  // The missing second factor counts with its full range of 0 to 1, so [0.2, 0.8] becomes [0,
  // 0.8].
  EXPECT_EQ(l, 0);
  EXPECT_FLOAT_EQ(h, 0.8f);
  // The sphere gives 1 - 2 * 0.125 = 0.75 at this point, and the product with 0.5 is 0.375.
  EXPECT_FLOAT_EQ(fluidOf(both)->getFluidValue(TracePoint(0.125, 0, 0)), 0.5f * 0.75f);
  // The procedural sphere's colour is black, so the product of the colours is black as well.
  EXPECT_EQ(fluidOf(both)->getFluidColor(TracePoint(0, 0, 0)), Color(0, 0, 0));
  // A product of itself ends instead of recursing for ever.
  EXPECT_EQ(fluidOf(self)->getFluidValue(TracePoint(0, 0, 0)), 0);
  // Nothing is expected of the numbers; the check is that the call comes back at all.
  fluidOf(self)->getFluidValueBounds(l, h);
}

// An instance whose object space is world space halved.
struct HalvingInstance : TeskShadeInstance, ObjectShadeInstance {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_OBJECT_SHADE_INSTANCE ? static_cast<ObjectShadeInstance*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return nullptr; }
  Vector getLocalHitPoint(const TeskContext&) override { return Vector(0, 0, 0); }
  Vector worldToObjectVector(const TeskContext&, const Vector& v) override { return v * 0.5f; }
  // Scales without an offset, so the result differs clearly from what the node's own
  // object_to_world would give for the same point.
  Vector worldToObjectPoint(const TeskContext&, const Vector& p) override { return p * 0.5f; }
  Vector objectToWorldVector(const TeskContext&, const Vector& v) override { return v * 2; }
  Vector objectToWorldPoint(const TeskContext&, const Vector& p) override { return p * 2; }
  Vector getVelocity(const TeskContext&) override { return Vector(0, 0, 0); }
  TracePoint getHitPoint(const TeskContext&) override { return TracePoint(); }
};

// A noise that records where it was asked.
struct RecordingNoise : Source {
  AColor getTexColor(TeskContext& rc) override {
    calls++;
    // Copies what the context holds during the call, because the caller puts the old contents back
    // afterwards.
    seenPoint = rc.rayresult.hitPoint;
    seenInstance = rc.rayresult.shadeInstance;
    return color;
  }
  int calls = 0;
  TracePoint seenPoint;
  // Starts as a made-up non-null pointer that is only compared. The later check for nullptr can
  // then pass only if the noise was really called with no instance.
  TeskShadeInstance* seenInstance = reinterpret_cast<TeskShadeInstance*>(1);
};

TEST(MayaFluid, TransformedPlacesScalesAndRestoresTheContext) {
  FluidRig rig;
  OwnFluid own;
  RecordingNoise noise;
  noise.set(AColor(0.2f, 0.4f, 0.9f, 1));  // mean 0.5
  Source gain, zeroGain;
  gain.set(0.5f);
  zeroGain.set(0.0f);
  // World = 2 * object + (1, 0, 0).
  const Transform placed(Matrix(2.0f), Vector(1, 0, 0));
  TextureRig::Texture& plain =
      rig.node("TexMayaFluidTransformed", {{"fluid_tex", P(&own)}, {"object_to_world", XF(placed)},
                                           {"fluid_value_scale", F(3)}});
  TextureRig::Texture& noisy = rig.node(
      "TexMayaFluidTransformed", {{"fluid_tex", P(&own)}, {"object_to_world", XF(placed)}, {"noise_tex_on", B(true)},
                                  {"noise_tex", P(&noise)}, {"noise_gain", P(&gain)}, {"noise_size_x", F(4)},
                                  {"noise_size_y", F(5)}, {"noise_size_z", F(6)}});
  TextureRig::Texture& quiet =
      rig.node("TexMayaFluidTransformed", {{"fluid_tex", P(&own)}, {"noise_tex_on", B(true)},
                                           {"noise_tex", P(&noise)}, {"noise_gain", P(&zeroGain)}});
  TextureRig::Texture& singular =
      rig.node("TexMayaFluidTransformed", {{"fluid_tex", P(&own)}, {"object_to_world", XF(Transform(Matrix(0.0f), Vector(0, 0, 0)))}});
  TextureRig::Texture& empty = rig.node("TexMayaFluidTransformed");
  TextureRig::Texture& ownGain =
      rig.node("TexMayaFluidTransformed", {{"fluid_tex", P(&own)}, {"noise_tex_on", B(true)}, {"noise_tex", P(&noise)}});
  // Makes the node its own gain, so evaluating the gain leads back into the same node.
  ownGain.set("noise_gain", P(ownGain.plugin));
  rig.begin();
  auto floatOf = [](TextureRig::Texture& t) {
    return static_cast<TextureFloatInterface*>(t.plugin->getInterface(EXT_TEXTURE_FLOAT));
  };
  TeskContext& rc = rig.next();
  rc.rayresult.hitPoint = TracePoint(2, 0.5, -1);
  // The fluid's 0.5 times the value scale of 3.
  EXPECT_FLOAT_EQ(floatOf(plain)->getTexFloat(rc), 1.5f);
  EXPECT_DOUBLE_EQ(own.last.x, 0.5);
  EXPECT_DOUBLE_EQ(own.last.y, 0.25);
  EXPECT_DOUBLE_EQ(own.last.z, -0.5);

  // The noise at the scaled fluid-space point on no object; the context
  // comes back bit for bit.
  HalvingInstance instance;
  rc.rayresult.hitPoint = TracePoint(0.1, 0.2, 0.3);
  rc.rayresult.wpoint = Vector(7, 8, 9);
  // Values such as 1/3, 1e-300 and, below, -0.0 would not survive a detour through float or a
  // recomputation, so only a saved copy can restore them.
  rc.currentPoint = TracePoint(1.0 / 3, 2.0 / 3, 1e-300);
  rc.referencePoint = TracePoint(-0.0, 5, 6);
  rc.rayresult.shadeInstance = &instance;
  unsigned char before[sizeof(TeskHitResult)];
  // A copy of the raw bytes, since comparing with == would take -0.0 for 0.0 and would miss fields
  // that the test does not name.
  std::memcpy(before, &rc.rayresult, sizeof before);
  const TracePoint current = rc.currentPoint, reference = rc.referencePoint;
  // The factor is 1 - gain + gain * mean of the noise: 1 - 0.5 + 0.5 * 0.5 = 0.75, so the fluid's
  // 0.5 becomes 0.375.
  EXPECT_FLOAT_EQ(floatOf(noisy)->getTexFloat(rc), 0.5f * (1 - 0.5f + 0.5f * 0.5f));
  EXPECT_EQ(std::memcmp(before, &rc.rayresult, sizeof before), 0);
  EXPECT_EQ(std::memcmp(&current, &rc.currentPoint, sizeof current), 0);
  EXPECT_EQ(std::memcmp(&reference, &rc.referencePoint, sizeof reference), 0);
  EXPECT_EQ(noise.calls, 1);
  // The noise must see no instance; its point is already in fluid space, and a noise that converts
  // by the instance would transform it a second time.
  EXPECT_EQ(noise.seenInstance, nullptr);
  // On an object with a shade instance its own space is the fluid space.
  const double fx = double(0.1f * 0.5f), fy = double(0.2f * 0.5f), fz = double(0.3f * 0.5f);
  // The instance halves x = 0.1 to 0.05 and noise_size_x makes it 0.2. Going through
  // object_to_world would have given (0.1 - 1) / 2 = -0.45 before scaling. The expected values are
  // built in float first, because the instance works on float vectors.
  EXPECT_DOUBLE_EQ(noise.seenPoint.x, 4 * fx);
  EXPECT_DOUBLE_EQ(noise.seenPoint.y, 5 * fy);
  EXPECT_DOUBLE_EQ(noise.seenPoint.z, 6 * fz);
  // Cleared so that the checks below use the nodes' own placement again.
  rc.rayresult.shadeInstance = nullptr;

  // A gain of 0 makes the factor 1, so the fluid's value comes through unchanged.
  EXPECT_FLOAT_EQ(floatOf(quiet)->getTexFloat(rc), 0.5f);
  EXPECT_EQ(noise.calls, 1) << "a gain of 0 never evaluates the noise";

  EXPECT_EQ(floatOf(singular)->getTexFloat(rc), 0.5f) << "the own fluid answers everywhere";
  // The zero matrix has no inverse. The test's fluid ignores the point and still answers 0.5,
  // while the voxel fluid gives 0 for such a point, as the first table shows.
  EXPECT_FALSE(std::isfinite(own.last.x)) << "a singular placement makes the point non-finite";

  // Its own gain: the nesting ends, and every level blends the noise in.
  EXPECT_TRUE(std::isfinite(floatOf(ownGain)->getTexFloat(rc)));

  // Without a fluid the value and both bounds are 0, and the colour is black with alpha 1.
  EXPECT_EQ(floatOf(empty)->getTexFloat(rc), 0);
  expectColor(empty.color()->getTexColor(rc), AColor(0, 0, 0, 1));
  // Again -1, so that bounds left unwritten cannot pass as 0.
  float l = -1, h = -1;
  floatOf(empty)->getTexFloatBounds(l, h);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(h, 0);
  AColor lo, hi;
  empty.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 1));
  expectColor(hi, AColor(0, 0, 0, 1));

  // The colour is the fluid's own with alpha 1; the value scale of 3 does not touch it.
  expectColor(plain.color()->getTexColor(rc), AColor(0.1f, 0.2f, 0.3f, 1));
  floatOf(plain)->getTexFloatBounds(l, h);
  EXPECT_FLOAT_EQ(l, 0.2f) << "no scale on the bounds";
  EXPECT_FLOAT_EQ(h, 0.8f);
  plain.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0, 0.1f, 0, 1));
  // The upper blue of 2 comes through as it is, so colour bounds are not clamped to 1.
  expectColor(hi, AColor(0.5f, 1, 2, 1));
}

}  // namespace

// GeomStaticNURBS in-process: the library's descriptors and parts, the
// per-frame record table of compile (exact time lookup, reuse across frames,
// growth), the shape check of the control rows, the frame settings, the
// choice among the trims sources, and the per-thread uvw cache tables.
#include "geometry/nurbs/tests/NurbsTestKit.h"
#include "platform/core/ThreadManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// Records the class names it is shown and can cut the walk short. onDesc returns 0 on the visit
// whose number equals stopAt and 1 otherwise; the default of -1 can never equal a size, so such a
// walk runs to its end.
struct Visit : EnumPluginDescCallback {
  std::vector<std::string> names;
  int stopAt = -1;
  int onDesc(PluginDesc* d) override {
    names.push_back(d->getName());
    return int(names.size()) == stopAt ? 0 : 1;
  }
};

// A null callback still yields the full count of 4, so callers can count the classes without
// visiting them.
TEST(GeomStaticNURBS, LibraryListsItsFourClassesNewestFirst) {
  PluginLibDesc* lib = nurbsLibDesc();
  EXPECT_STREQ(lib->getName(), "GeomStaticNURBS");
  EXPECT_STREQ(lib->getDescription(), "NURBS geometry for Tesk");
  EXPECT_EQ(lib->enumPluginDescs(nullptr), 4);
  Visit all;
  EXPECT_EQ(lib->enumPluginDescs(&all), 4);
  EXPECT_EQ(all.names,
            (std::vector<std::string>{"TrimmingRegion", "TrimmingRegionsComplex", "NURBSCurve", "GeomStaticNURBS"}));
  // The callback returns 0 on its first visit and the result is 1: the class on which the walk
  // stops is counted too.
  Visit first;
  first.stopAt = 1;
  EXPECT_EQ(lib->enumPluginDescs(&first), 1);

  struct Class {
    const char* name;
    int id;
    // Each row pairs an interface the descriptor claims with one it denies. For the surface the
    // denied one is EXT_NURBS_INFO_INTERFACE, although the object itself hands that part out in
    // the next test: what a descriptor claims and what getInterface returns are separate lists.
    PluginInterfaceId answered, notAnswered;
  } classes[] = {
      {"GeomStaticNURBS", 2005020101, EXT_STATIC_GEOM_SOURCE, EXT_NURBS_INFO_INTERFACE},
      {"NURBSCurve", 2005022101, EXT_STATIC_GEOM_SOURCE, NURBS_CURVE_INTERFACE},
      {"TrimmingRegionsComplex", 2009093001, NURBS_TRIMS_COMPLEX_INTERFACE, EXT_STATIC_GEOM_SOURCE},
      {"TrimmingRegion", 2005022103, EXT_STATIC_GEOM_SOURCE, NURBS_TRIMMING_REGION_INTERFACE},
  };
  for (const Class& c : classes) {
    SCOPED_TRACE(c.name);
    PluginDesc* d = nurbsDesc(c.name);
    // A missing class would be dereferenced below, so this ends the test, including the rows still
    // to come.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getPluginID(), c.id);
    EXPECT_TRUE(d->supportsInterface(EXT_TESK_PLUGIN));
    EXPECT_TRUE(d->supportsInterface(c.answered));
    EXPECT_FALSE(d->supportsInterface(c.notAnswered));
  }
}

TEST(GeomStaticNURBS, PartsOfTheSurfaceAndTheTrimsComplex) {
  NurbsObjects objects;
  GeomStaticNURBS* s = objects.surface();
  PluginInterface* info = s->getInterface(EXT_NURBS_INFO_INTERFACE);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->getId(), EXT_NURBS_INFO_INTERFACE);
  EXPECT_STREQ(info->getName(), "EXT_NURBS_INFO_INTERFACE");
  // A part must lead back to the plugin that gave it. The cast goes by way of TeskPlugin, so the
  // comparison is with the PluginBase address on that path.
  EXPECT_EQ(info->getPlugin(), static_cast<PluginBase*>(static_cast<TeskPlugin*>(s)));
  EXPECT_EQ(s->getInterface(EXT_STATIC_GEOM_SOURCE)->getId(), EXT_STATIC_GEOM_SOURCE);
  auto* t = objects.make<TrimsComplexPlugin>("TrimmingRegionsComplex", "t");
  PluginInterface* part = t->getInterface(NURBS_TRIMS_COMPLEX_INTERFACE);
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part->getName(), "NURBS_TRIMS_COMPLEX_INTERFACE");
  EXPECT_EQ(part->getPlugin(), static_cast<PluginBase*>(static_cast<TeskPlugin*>(t)));
  EXPECT_EQ(t->getInterface(EXT_TESK_PLUGIN)->getId(), EXT_TESK_PLUGIN);
}

// A surface with 3 rows of 4 control points and weights of the same shape, inside an open frame.
class SurfaceFrames : public ::testing::Test {
protected:
  void SetUp() override {
    s = objects.surface("s");
    NurbsObjects::set(s, "cvs", cvRows(3, 4));
    NurbsObjects::set(s, "weights", weightRows({4, 4, 4}));
    NurbsObjects::set(s, "uKnots", floats({0, 0, 0, 1, 1, 1}));
    NurbsObjects::set(s, "vKnots", floats({0, 0, 1, 1}));
    // The frame is begun after the parameters are set, so a test can call compile at once. A test
    // that needs a second frame has to end this one first.
    objects.frameBegin();
  }
  NurbsObjects objects;
  GeomStaticNURBS* s = nullptr;
};

TEST_F(SurfaceFrames, OneRecordPerExactTimeAndALineForEveryCall) {
  DebugOutputCapture debug;
  NurbsSurfaceKey* first = s->compile(0.5);
  // The same pointer, not an equal copy: a time already compiled in this frame gets its existing
  // record back.
  EXPECT_EQ(s->compile(0.5), first);
  EXPECT_EQ(s->keyframes.count(), 1);
  // The second line comes from a call that only looked its record up, so the message counts calls
  // and not new records.
  EXPECT_EQ(debug.text(), "Compiling geometry\nCompiling geometry\n");
  ASSERT_EQ(first->cvs.size(), 3u);
  // Row 2, column 3 holds x = 2 and y = 3, which shows that neither index is swapped on the way
  // into the record.
  EXPECT_EQ(first->cvs[2][3].x, 2);
  EXPECT_EQ(first->cvs[2][3].y, 3);
  EXPECT_EQ(first->weights[1].size(), 4u);
  EXPECT_EQ(first->uKnots.size(), 6u);
  EXPECT_EQ(first->vKnots, (std::vector<double>{0, 0, 1, 1}));

  s->compile(std::nextafter(0.5, 1.0));  // exact comparison: one bit apart is another time
  EXPECT_EQ(s->keyframes.count(), 2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  s->compile(nan);
  s->compile(nan);  // NaN never matches
  // The four are 0.5, its neighbour, and one for each NaN call, as NaN is unequal even to itself.
  EXPECT_EQ(s->keyframes.count(), 4);
}

TEST_F(SurfaceFrames, TheTableGrowsBy128AndFramesReuseIt) {
  // Times 0 to 127 fill the table exactly; time 128 is the 129th record and adds a second block,
  // 128 + 128 = 256.
  for (int i = 0; i < 128; i++) s->compile(i);
  EXPECT_EQ(s->keyframes.getCapacity(), 128);
  s->compile(128);
  EXPECT_EQ(s->keyframes.count(), 129);
  EXPECT_EQ(s->keyframes.getCapacity(), 256);

  // The next frame starts empty, reuses the records and reads the trims again.
  objects.frameEnd();
  EXPECT_EQ(s->keyframes.count(), 0);
  // The curve is attached between the frames, so the region counted at the end can only come from
  // reading the trims anew in the second frame.
  auto* c = objects.curve("island", {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, true);
  NurbsObjects::set(s, "listTrimCurves", plugins({c}));
  objects.frameBegin();
  // Beginning a frame leaves the trims unread; the compile that follows does the reading.
  EXPECT_FALSE(s->trimsRead);
  // Time 7 sat in record 7 during the last frame. It now lands in record 0, so the search stops at
  // the count and does not see old times beyond it.
  EXPECT_EQ(s->compile(7), &s->keyframes[0]);
  EXPECT_EQ(s->keyframes[0].time, 7);
  EXPECT_EQ(s->keyframes.getCapacity(), 256);
  EXPECT_EQ(s->regions.size(), 1u);
}

// A disagreement does not make compile fail: it returns a record whose rows are empty, and callers
// have to check for that.
TEST(GeomStaticNURBSRows, DisagreeingRowsPrintTheMistakeAndLeaveNoRows) {
  struct Case {
    const char* label;
    TeskParamValue cvs, weights;
    // Agreeing takes more than equal row counts: the rows must also have one common length. Rows
    // of 4, 4, 3 with weights of 4, 4, 3 match pairwise and are still a mistake, while having no
    // rows at all passes silently.
    bool mistake;
  } cases[] = {
      {"3 rows of 4 with 2 weight rows", cvRows(3, 4), weightRows({4, 4}), true},
      {"rows 4, 4, 3", list({vectors({{}, {}, {}, {}}), vectors({{}, {}, {}, {}}), vectors({{}, {}, {}})}),
       weightRows({4, 4, 3}), true},
      {"a weight row too short", cvRows(2, 2), weightRows({2, 1}), true},
      {"no rows", list({}), list({}), false},
      {"agreeing rows", cvRows(2, 3), weightRows({3, 3}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NurbsObjects objects;
    GeomStaticNURBS* s = objects.surface();
    NurbsObjects::set(s, "cvs", c.cvs);
    NurbsObjects::set(s, "weights", c.weights);
    NurbsObjects::set(s, "uKnots", floats({0, 1}));
    objects.frameBegin();
    ::testing::internal::CaptureStdout();
    // Only compile runs inside the capture. An agreeing surface must leave stdout empty, so the
    // "Compiling geometry" line seen by DebugOutputCapture does not travel this way.
    NurbsSurfaceKey* key = s->compile(0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, c.mistake ? "Mistake in NURBS.\n" : "");
    if (c.mistake) {
      EXPECT_TRUE(key->cvs.empty());
      EXPECT_TRUE(key->weights.empty());
    }
    EXPECT_EQ(key->uKnots.size(), 2u);  // knots are read either way
  }
}

TEST(GeomStaticNURBSFrame, SettingsAreReadByTheFirstCompilation) {
  NurbsObjects objects;
  GeomStaticNURBS* s = objects.surface();
  NurbsObjects::set(s, "maxSubdivDepth", TeskParamValue::ofInt(9));
  NurbsObjects::set(s, "flatnessCoef", TeskParamValue::ofFloat(0.5));
  NurbsObjects::set(s, "regularSubdiv", TeskParamValue::ofBool(true));
  NurbsObjects::set(s, "uDegree", TeskParamValue::ofInt(-2));  // stored unchanged
  NurbsObjects::set(s, "flipNormals", TeskParamValue::ofBool(true));
  NurbsObjects::set(s, "regularUSteps", TeskParamValue::ofInt(7));
  objects.frameBegin();
  EXPECT_EQ(s->regularUSteps, 7);  // bound: the core's frameBegin wrote it
  // The parameter is already 9, but the member keeps its default of 5 until the first compile of
  // the frame. Code that runs between frameBegin and that compile sees the old value.
  EXPECT_EQ(s->maxSubdivDepth, 5);
  s->compile(0);
  EXPECT_EQ(s->maxSubdivDepth, 9);
  EXPECT_FLOAT_EQ(s->flatnessCoef, 0.5f);
  EXPECT_TRUE(s->regularSubdiv);
  EXPECT_EQ(s->uDegree, -2);
  // vDegree, regularVSteps and primary_visibility were never set here, so they show the defaults
  // 3, 20 and 1.
  EXPECT_EQ(s->vDegree, 3);
  EXPECT_EQ(s->flipNormals, 1);
  EXPECT_EQ(s->regularVSteps, 20);
  EXPECT_EQ(s->primary_visibility, 1);
}

TEST(GeomStaticNURBSFrame, MaxSubdivDepthIsClampedWithAWarning) {
  // The cell grid halves 20 times per axis: deeper cells would have no size.
  const std::pair<int, int> cases[] = {{100, 40}, {-3, 0}, {40, 40}, {0, 0}};
  // Depth 40 is 20 halvings on each of the two axes, which gives the upper limit.
  for (const auto& [given, stored] : cases) {
    SCOPED_TRACE(given);
    NurbsObjects objects;
    GeomStaticNURBS* s = objects.surface();
    NurbsObjects::set(s, "maxSubdivDepth", TeskParamValue::ofInt(given));
    objects.frameBegin();
    s->compile(0);
    EXPECT_EQ(s->maxSubdivDepth, stored);
    const std::vector<std::string> warnings = objects.warnings();
    // Only a changed value warns: the limits 0 and 40 themselves pass in silence, while 100 gives
    // "100 is outside 0..40 and is clamped to 40".
    if (given == stored) {
      EXPECT_TRUE(warnings.empty());
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find("maxSubdivDepth"), std::string::npos) << warnings[0];
      EXPECT_NE(warnings[0].find(std::to_string(given) + " is outside 0..40 and is clamped to " + std::to_string(stored)),
                std::string::npos)
          << warnings[0];
    }
  }
}

TEST(GeomStaticNURBSFrame, FlatnessBelowTheFinestIsRaisedWithAWarning) {
  // A render expands cells as the inverse of the flatness: 0 would split
  // every cell the rays reach to the deepest level.
  const struct {
    float given, stored;
    // Null marks a value that is kept without a word. The limit 0.001 is one of these, so the
    // comparison includes it.
    const char* warning;
  } cases[] = {{0.5f, 0.5f, nullptr},
               {0.001f, 0.001f, nullptr},
               {0.0f, 0.001f, "0 is below 0.001 and is taken as 0.001"},
               {-2.0f, 0.001f, "-2 is below 0.001 and is taken as 0.001"},
               {std::nanf(""), 0.001f, "nan is below 0.001 and is taken as 0.001"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    NurbsObjects objects;
    GeomStaticNURBS* s = objects.surface();
    NurbsObjects::set(s, "flatnessCoef", TeskParamValue::ofFloat(c.given));
    objects.frameBegin();
    s->compile(0);
    // The NaN row guards the form of the comparison: "x < 0.001" is false for NaN and would let it
    // through, whereas "not x >= 0.001" catches it along with 0 and -2.
    EXPECT_FLOAT_EQ(s->flatnessCoef, c.stored);
    const std::vector<std::string> warnings = objects.warnings();
    if (!c.warning) {
      EXPECT_TRUE(warnings.empty());
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("flatnessCoef"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
  }
}

TEST(GeomStaticNURBSFrame, TrimsSourcesInPriorityOrder) {
  struct Case {
    const char* label;
    // complexAnswers picks what goes into trimsComplex: the packed complex, or a plain region that
    // lacks the wanted interface.
    bool complex, complexAnswers, trims, curves;
    // Every source yields its own number of regions, so the size alone tells which one was read.
    size_t regions;  // complex: 2, trims: 3, curves: 1
  } cases[] = {
      {"complex first", true, true, true, true, 2},
      {"a complex that does not answer passes on to trims", true, false, true, true, 3},
      {"trims before loose curves", false, false, true, true, 3},
      {"loose curves last", false, false, false, true, 1},
      {"none keeps the earlier regions", false, false, false, false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NurbsObjects objects;
    GeomStaticNURBS* s = objects.surface();
    auto* island = objects.curve("island", {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}}, true);
    auto* region = objects.region("region");
    auto* packed = objects.complex("packed", {2, -1, -1}, {}, {});
    if (c.complex) NurbsObjects::set(s, "trimsComplex", TeskParamValue::ofPlugin(c.complexAnswers ? static_cast<PluginBase*>(packed) : region));
    // One region listed three times counts as three; repeated entries are not merged.
    if (c.trims) NurbsObjects::set(s, "trims", plugins({region, region, region}));
    if (c.curves) NurbsObjects::set(s, "listTrimCurves", plugins({island}));
    objects.frameBegin();
    // Four is a size no source yields. It survives only when nothing is attached, and a source
    // replaces the old regions instead of adding to them: the complex gives 2, not 6.
    s->regions.resize(4);
    s->compile(0);
    EXPECT_EQ(s->regions.size(), c.regions);
  }
}

TEST(GeomStaticNURBSFrame, PerThreadTablesFollowTheRenderersThreads) {
  NurbsObjects objects;
  GeomStaticNURBS* s = objects.surface();
  objects.frameBegin();  // no renderBegin before: the tables are made here
  EXPECT_TRUE(s->uvwCaches.hasTables());
  EXPECT_EQ(s->uvwCaches.getCount(), rendererThreadCount(&objects.renderer));

  // The extra 3 keeps this manager above the two tables made below, whatever thread count the
  // machine itself gives.
  ThreadManager two(2), many(rendererThreadCount(nullptr) + 3);
  objects.renderer.getSequenceData().threadManager = &two;
  // renderBegin takes the thread count from the sequence data, so the manager has to be in place
  // before the call.
  s->renderBegin(&objects.renderer);
  EXPECT_EQ(s->threadCount, 2);
  ASSERT_EQ(s->uvwCaches.getCount(), 2);
  // The table needs three entries before entry 2 can be marked with a stamp.
  s->uvwCaches.table(1)->setCount(3);
  (*s->uvwCaches.table(1))[2].stamp = 77;
  objects.frameBegin();
  // Entries are recognised by their stamp. One left from the last frame has to lose it, or a hit
  // that happens to carry the same number would be given an old basis.
  EXPECT_EQ((*s->uvwCaches.table(1))[2].stamp, 0);
  // More render threads than tables: every thread gets a table of its own.
  objects.renderer.getSequenceData().threadManager = &many;
  objects.frameBegin();
  EXPECT_EQ(s->uvwCaches.getCount(), many.getNumThreads());
  // The highest thread index is the one that would fall outside if the tables had not grown.
  EXPECT_NE(s->uvwCaches.table(many.getNumThreads() - 1), nullptr);
  s->renderEnd(&objects.renderer);
  EXPECT_FALSE(s->uvwCaches.hasTables());
  // The managers are locals declared after objects, so they are destroyed first; the renderer must
  // not keep a pointer to them.
  objects.renderer.getSequenceData().threadManager = nullptr;
}

}  // namespace

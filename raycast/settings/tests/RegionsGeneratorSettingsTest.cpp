// The region-order settings: the group they copy, the generator they
// publish for the render (and withdraw at its end), the messages for layouts
// that give no regions, and a pass through the published generator.
#include "platform/core/RecordingProgress.h"
#include "raycast/regions/RegsGen.h"
#include "raycast/settings/tests/SettingsTestSupport.h"

#include <cstring>

namespace settingstest {
namespace {

// Checks the region settings object from three sides: the values it copies into the sequence data,
// the generator it publishes there, and the warnings it logs for input it cannot use. Parameters
// go in through Object::set, a set-up call turns them into the regionsGenerator group and the
// regionsGen pointer, and renderEnd takes the pointer away again. The last two tests then drive
// that generator in the order init, generate, reset, getNext.
#define RGN(param, expr) \
  Field { param, [](TeskRenderer& r) { RegionsGeneratorFields& g = r.getSequenceData().regionsGenerator; return double(expr); } }

TEST(SettingsRegionsGenerator, CopiesItsGroup) {
  checkEachParameterReachesItsField("SettingsRegionsGenerator",
                                    {RGN("xc", g.xc), RGN("yc", g.yc), RGN("xymeans", g.xymeans),
                                     RGN("seqtype", g.seqtype), RGN("reverse", g.reverse)});
}

// One row pairs a seqtype with the name its generator must report.
struct Published {
  int seqtype;
  const char* name;  // null: no generator
};

TEST(SettingsRegionsGenerator, PublishesTheOrderForTheRender) {
  // Values 0 to 5 each select an order; 6 and -1 lie just outside both ends and must publish
  // nothing.
  const Published rows[] = {{0, "Top->Bottom"}, {1, "Left->Right"}, {2, "Checker"}, {3, "Spiral"},
                            {4, "Triangulation"}, {5, "Hilbert curve"}, {6, nullptr}, {-1, nullptr}};
  for (const Published& p : rows) {
    SCOPED_TRACE("seqtype " + std::to_string(p.seqtype));
    Object o(settingsLibrary(), "SettingsRegionsGenerator");
    o.set("seqtype", I(p.seqtype));
    TeskRenderer r;
    RecordingProgress log;
    // The log is a local destroyed before the renderer, so the pointer is cleared again at the end
    // of each pass.
    r.getSequenceData().progress = &log;
    beginRenderAndFrame(o, r);
    RegsGen* gen = r.getSequenceData().regionsGen;
    if (p.name) {
      // ASSERT leaves the test here, so the calls below never go through a null generator.
      ASSERT_NE(gen, nullptr);
      EXPECT_EQ(gen->getType(), p.seqtype);
      char name[32] = {};
      gen->getName(name, sizeof name);
      EXPECT_STREQ(name, p.name);
      EXPECT_TRUE(warnings(log).empty());
    } else {
      EXPECT_EQ(gen, nullptr);
      // The whole list is compared, so a second warning fails as well as a wrong text.
      EXPECT_EQ(warnings(log), (std::vector<std::string>{"[SettingsRegionsGenerator] seqtype = " + std::to_string(p.seqtype) +
                                                          " names no region order (0 to 5).\n"}));
    }
    endFrameAndRender(o, r);
    EXPECT_EQ(r.getSequenceData().regionsGen, nullptr) << "renderEnd withdraws it";
    r.getSequenceData().progress = nullptr;
  }
  // The default is the triangulation.
  Object o(settingsLibrary(), "SettingsRegionsGenerator");
  TeskRenderer r;
  // Only the sequence set-up runs here, with no log attached by the test, and that alone must
  // publish the generator.
  o.settings()->setupSequenceData(r.getSequenceData());
  ASSERT_NE(r.getSequenceData().regionsGen, nullptr);
  EXPECT_EQ(r.getSequenceData().regionsGen->getType(), 4);
  o.tesk()->renderEnd(&r);
}

// The parameters a row does not list keep their defaults, which is where the 48 in the expected
// messages comes from.
struct BadLayout {
  Params params;
  const char* message;
};

TEST(SettingsRegionsGenerator, LayoutsWithoutRegionsAreReported) {
  // The wording depends on xymeans: the first row leaves it at its default and is told about
  // sizes, the second sets 1 and is told about numbers of regions.
  const BadLayout rows[] = {
      {{{"xc", I(0)}},
       "[SettingsRegionsGenerator] The region sizes xc = 0 and yc = 48 must both be above 0; the image gets no regions.\n"},
      {{{"yc", I(-3)}, {"xymeans", I(1)}},
       "[SettingsRegionsGenerator] The numbers of regions xc = 48 and yc = -3 must both be above 0; the image gets no regions.\n"},
      {{{"xymeans", I(2)}},
       "[SettingsRegionsGenerator] xymeans = 2 is neither 0 (size in pixels) nor 1 (number of regions); the image gets no regions.\n"},
  };
  for (const BadLayout& b : rows) {
    SCOPED_TRACE(b.message);
    Object o(settingsLibrary(), "SettingsRegionsGenerator");
    for (const auto& p : b.params) o.set(p.first, p.second);
    TeskRenderer r;
    RecordingProgress log;
    r.getSequenceData().progress = &log;
    o.settings()->setupSequenceData(r.getSequenceData());
    EXPECT_EQ(warnings(log), (std::vector<std::string>{b.message}));
    // The core's layout call refuses it rather than dividing by it.
    RegsGen* gen = r.getSequenceData().regionsGen;
    // Unlike an unknown seqtype, a bad layout still publishes a generator; only its init call
    // fails.
    ASSERT_NE(gen, nullptr);
    const RegionsGeneratorFields& g = r.getSequenceData().regionsGenerator;
    EXPECT_EQ(gen->init(0, 0, 64, 64, g.xc, g.yc, g.xymeans), -1);
    // After the refused init these calls must still be possible and simply yield no region.
    gen->generate();
    gen->reset(g.reverse);
    EXPECT_EQ(gen->getNext(nullptr, nullptr, nullptr), nullptr);
    o.tesk()->renderEnd(&r);
    r.getSequenceData().progress = nullptr;
  }
}

// The core's use: lay out, generate, reset, take until null.
TEST(SettingsRegionsGenerator, ThePublishedGeneratorCoversTheImage) {
  for (int seqtype = 0; seqtype < 6; seqtype++) {
    SCOPED_TRACE("seqtype " + std::to_string(seqtype));
    Object o(settingsLibrary(), "SettingsRegionsGenerator");
    o.set("seqtype", I(seqtype));
    // Neither size divides the 100 by 70 image evenly (100 = 4 * 24 + 4, 70 = 4 * 16 + 6), so the
    // orders must also cope with the remainder at the edges.
    o.set("xc", I(24));
    o.set("yc", I(16));
    // Orders 1, 3 and 5 run reversed and 0, 2 and 4 forwards.
    o.set("reverse", B(seqtype % 2 == 1));
    TeskRenderer r;
    o.settings()->setupSequenceData(r.getSequenceData());
    RegsGen* gen = r.getSequenceData().regionsGen;
    ASSERT_NE(gen, nullptr);
    const RegionsGeneratorFields& g = r.getSequenceData().regionsGenerator;
    // The origin (8, 4) is not zero, so an order that forgets the offset is caught by the cover
    // count.
    ASSERT_EQ(gen->init(8, 4, 100, 70, g.xc, g.yc, g.xymeans), 0);
    gen->generate();
    gen->splitThreshold = 6;
    gen->reset(g.reverse);
    std::vector<int> cover(100 * 70, 0);
    int taken = 0;
    while (ImageRegion* reg = gen->getNext(nullptr, nullptr, nullptr)) {
      taken++;
      // The end coordinates are exclusive. Subtracting the origin gives the index: pixel (8, 4) is
      // 0 and pixel (107, 73) is 69 * 100 + 99 = 6999, the last one.
      for (int y = reg->y0; y < reg->y1; y++)
        for (int x = reg->x0; x < reg->x1; x++) cover[size_t((y - 4) * 100 + (x - 8))]++;
    }
    // A 0 would be a gap and a 2 an overlap between regions.
    for (int c : cover) ASSERT_EQ(c, 1);
    EXPECT_EQ(taken, gen->total);
    o.tesk()->renderEnd(&r);
  }
}

}  // namespace
}  // namespace settingstest

// The displaced-mesh instance base: its settings, the untextured
// displacement, segment weights, edge levels and the tessellator's answers.
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskRenderer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TUtils;

namespace {

// Passes null for every pointer and an identity placement, so a test needs no mesh or plug-in
// behind the instance. Settings, sample count and renderer are then filled in by hand, just as far
// as each test needs them.
struct Instance : BaseDisplacedMeshInstance {
  Instance()
      : BaseDisplacedMeshInstance(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                  TraceTransform(Matrix::identity(), TracePoint()), 0, nullptr, 1) {}
};

TEST(DisplacedMeshInstance, WithoutATextureTheDisplacementIsTheShift) {
  // The flag follows the value of the shift and not its sign or bits: -2 switches displacement on,
  // while -0.0 compares equal to zero and leaves it off.
  struct Case {
    float shift;
    int enabled;
  } cases[] = {{0.0f, 0}, {0.5f, 1}, {-0.0f, 0}, {-2.0f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift);
    Instance inst;
    // A new instance has no settings yet, so the two checks after the call below show a change and
    // not a value that was there from the start.
    EXPECT_EQ(inst.settingsSet, 0);
    EXPECT_EQ(inst.displacementEnabled, 0);
    DisplacementParams p;
    p.shift = c.shift;
    p.maxBound = Vector(0, 0, 0.1f);  // the shift is not clamped
    inst.setTessellationSettings(p);
    EXPECT_EQ(inst.settingsSet, 1);
    EXPECT_EQ(inst.displacementEnabled, c.enabled);
    const Vector expected(0, 0, c.shift);
    // Static, moving and smoothed displacement are three separate bases with different argument
    // lists. Asking through a reference to each one checks that all three lead to the same shift
    // along z.
    StaticDisplacementFunc& s = inst;
    MovingDisplacementFunc& m = inst;
    StaticSmoothedDisplacementFunc& sm = inst;
    EXPECT_EQ(s.getDisplacement(0, 3, 0.2f, 0.3f), expected);
    EXPECT_EQ(m.getDisplacement(0, 3, 0.2f, 0.3f, 0, 0.7f), expected);
    EXPECT_EQ(sm.getDisplacement(0, 3, Vector(0.2f, 0.3f, 0.5f), 0, nullptr, 0, nullptr), expected);
  }
}

TEST(DisplacedMeshInstance, DefaultsAndTheTessellatorsAnswers) {
  Instance inst;
  // The defaults have to be read before setTessellationSettings, which replaces the whole set. The
  // subdivision limit is the largest 32-bit int, so by default it cuts nothing off.
  EXPECT_EQ(inst.settings.edgeLength, 4.0f);
  EXPECT_EQ(inst.settings.waterLevel, -1e30f);
  EXPECT_EQ(inst.settings.maxSubdivs, 2147483647);
  EXPECT_EQ(inst.settings.viewDependent, 1);
  EXPECT_EQ(inst.settings.resolution, 256);
  EXPECT_EQ(inst.settings.precision, 8);
  EXPECT_EQ(inst.settings.maxBoundColor, Color(1, 1, 1));
  DisplacementParams p;
  p.waterLevel = 0.25f;
  p.minBound = Vector(-1, -2, -3);
  p.maxBound = Vector(1, 2, 3);
  inst.setTessellationSettings(p);
  EXPECT_EQ(static_cast<StaticDisplacementFunc&>(inst).getWaterLevel(), 0.25f);
  EXPECT_EQ(static_cast<MovingDisplacementFunc&>(inst).getWaterLevel(), 0.25f);
  EXPECT_EQ(static_cast<StaticSmoothedDisplacementFunc&>(inst).getWaterLevel(0), 0.25f);
  EXPECT_EQ(inst.getMinBound(), Vector(-1, -2, -3));
  EXPECT_EQ(inst.getMaxBound(), Vector(1, 2, 3));
  EXPECT_EQ(inst.getFlagA(), 1);
  EXPECT_EQ(inst.getFlagB(), 1);
  // Without a renderer nothing aborts and the stages go nowhere; with one,
  // its progress object's abort, and the stages reach it with its sequence
  // data, in order.
  EXPECT_EQ(inst.isAborted(0, 0, 0), 0);
  inst.forwardToProgressA("Tessellating.\n", 0, 4);
  inst.forwardToProgressB(0, 4, 4);
  TeskRenderer renderer;
  RecordingProgress progress;
  // The progress object hangs on the renderer's sequence data, not on the instance, so the
  // instance can reach it only through its renderer pointer.
  renderer.getSequenceData().progress = &progress;
  inst.renderer = &renderer;
  EXPECT_EQ(inst.isAborted(0, 0, 0), 0);
  inst.forwardToProgressA("Tessellating spot.\n", 3, 12);
  inst.forwardToProgressB(5, 9, 12);
  const auto entries = progress.entries();
  // An assertion and not an expectation, because the lines below index both entries and would read
  // past the end of a shorter list.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].entry, RecordingProgress::entryBeginProgress);
  EXPECT_EQ(entries[0].text, "Tessellating spot.\n");
  EXPECT_EQ(entries[0].source, &renderer.getSequenceData());
  EXPECT_EQ(entries[0].total, 12);
  EXPECT_EQ(entries[1].entry, RecordingProgress::entryEndProgress);
  EXPECT_EQ(entries[1].source, &renderer.getSequenceData());
  // Of the end call's arguments 5, 9 and 12, the second arrives as the work done and the third as
  // the total.
  EXPECT_EQ(entries[1].done, 9);
  EXPECT_EQ(entries[1].total, 12);
  progress.setAbort(1);
  EXPECT_NE(inst.isAborted(0, 0, 0), 0);
  // Clearing drops both the settings mark and the renderer pointer, so the instance has to be
  // given both again before it is used for another frame.
  inst.clearGeometry();
  EXPECT_EQ(inst.settingsSet, 0);
  EXPECT_EQ(inst.renderer, nullptr);
}

TEST(DisplacedMeshInstance, ClampingTakesTheBoundsAndANaNGivesTheTop) {
  // Every comparison with NaN is false, so its result hangs on the order of tests inside the
  // clamp; the row pins it to the upper bound, 2. With equal bounds, as in the last row, any input
  // collapses to that bound.
  struct Case {
    float x, lo, hi, expected;
  } cases[] = {{5, 0, 1, 1}, {0.5f, 0, 1, 0.5f}, {0, 0, 1, 0}, {-3, 0, 1, 0}, {NAN, -1, 2, 2}, {0.7f, 0, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(clampDisplacement(c.x, c.lo, c.hi), c.expected) << c.x;
}

TEST(DisplacedMeshInstance, SegmentsOfThreeSamplesExtrapolatePastTheEnd) {
  Instance inst;
  // Three samples make two segments, each half of the 0 to 1 time range. The count is set
  // directly, since segmentAt needs no compiled geometry here.
  inst.sampleCount = 3;
  // Time is scaled by the two segments and the segment is held to 0 or 1, but the weight is not
  // clamped: 1.2 becomes 2.4, which is segment 1 with weight 1.4, and -0.5 becomes -1, which is
  // segment 0 with weight -1.
  struct Case {
    float time;
    int segment;
    float f;
  } cases[] = {{0.0f, 0, 0}, {0.25f, 0, 0.5f}, {0.5f, 1, 0}, {1.0f, 1, 1}, {1.2f, 1, 1.4f}, {-0.5f, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    int i;
    float f;
    inst.segmentAt(c.time, i, f);
    EXPECT_EQ(i, c.segment);
    EXPECT_NEAR(f, c.f, 1e-6f);
  }
  inst.sampleCount = 0;  // set by no frame yet: no NaN, segment 0
  int i;
  float f;
  inst.segmentAt(0.5f, i, f);
  EXPECT_EQ(i, 0);
}

TEST(DisplacedMeshInstance, EdgeLevels) {
  TeskRenderer renderer;
  renderer.getFrameData().cameraView.position = TracePoint(0, 0, 0);
  renderer.getFrameData().fov = 1.0f;
  renderer.getFrameData().output.imgWidth = 100;
  // In pixels, an edge 1 long at distance 10 covers 0.1 of the view, so 10 of 100 pixels, and
  // edges of 2 give level 5. In object space 6 / 2 gives 3, 1 / 4 is raised to 1 and 100 / 1 is
  // cut to 8. The first and last rows would otherwise divide by almost zero or by zero.
  struct Case {
    const char* name;
    Vector p0, p1;
    int viewDependent;
    float edgeLength;
    int maxSubdivs;
    float level;
  } cases[] = {
      {"a near end at the camera", {0, 0, 1e-13f}, {0, 0, 5}, 1, 4, 1000, 1},
      {"in pixels: 0.1 of the view at 100 pixels, edges of 2", {0, 0, 10}, {1, 0, 10}, 1, 2, 1000, 5},
      {"object space", {0, 0, 0}, {6, 0, 0}, 0, 2, 1000, 3},
      {"at least 1", {0, 0, 0}, {1, 0, 0}, 0, 4, 1000, 1},
      {"at most the maximum", {0, 0, 0}, {100, 0, 0}, 0, 1, 8, 8},
      {"a zero edge of zero length", {0, 0, 0}, {0, 0, 0}, 0, 0, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new instance for each row keeps one row's settings from reaching the next.
    Instance inst;
    DisplacementParams p;
    p.viewDependent = c.viewDependent;
    p.edgeLength = c.edgeLength;
    p.maxSubdivs = c.maxSubdivs;
    inst.setTessellationSettings(p);
    inst.renderer = &renderer;
    EXPECT_NEAR(inst.getEdgeLevel(c.p0, c.p1), c.level, 1e-4f);
  }
}

}  // namespace

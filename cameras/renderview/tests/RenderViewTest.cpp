// The built RenderView library: its parameters as paramdump lists them, the
// frame data it writes, its sequence and frame tables at the times around
// the shutter, the motion transforms against a keyed camera's closed form
// (and their inverses), the reported faults, and eight threads filling the
// sequence table at once.
#include "cameras/renderview/RenderView.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/testing/LoadedLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace TUtils;

namespace {

// The static is built on the first call and lives until the program ends, so each View shares one
// loaded library and the descriptor it holds stays valid for its whole life.
LoadedLibrary& viewLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_RenderView.so");
  return lib;
}

// A rotation about z by `angle` in radians, with the offset (x, 1, 2). The z axis maps to itself
// at any angle, and the fixed y of 1 is what the scene offset checks expect to find in
// pointOffset.y.
Transform moved(float x, float angle = 0) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Transform(Matrix(Vector(c, s, 0), Vector(-s, c, 0), Vector(0, 0, 1)), Vector(x, 1, 2));
}

// A view made by the library's descriptor, in a renderer whose progress records.
class View {
public:
  // An unknown class name leaves `plugin` null instead of crashing here, so a test can assert on
  // it. The name "cam" is what the expected warning texts quote. The progress is hooked up before
  // any set-up call, so warnings from the set-ups are recorded too.
  View() : desc(viewLibrary().find("RenderView")) {
    plugin = desc ? desc->newPlugin(nullptr) : nullptr;
    if (plugin) plugin->setPluginName("cam");
    renderer.getSequenceData().progress = &progress;
  }
  // The plugin goes back to the descriptor that made it. This body runs before the members are
  // destroyed, so the renderer and the progress still exist while the plugin is deleted.
  ~View() {
    if (plugin) desc->deletePlugin(plugin);
  }
  TeskPluginInterface* tesk() { return static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN)); }
  RenderViewExtension* ext() { return static_cast<RenderViewExtension*>(plugin->getInterface(EXT_RENDER_VIEW)); }
  void set(const char* name, const TeskParamValue& v) { tesk()->setParameter(new TeskPluginParameter(name, v)); }
  // Gives the parameter a value at each of several animation times, where set() gives it one value
  // for all times.
  void keys(const char* name, std::vector<TeskPluginParameter::Key> k) {
    tesk()->setParameter(new TeskPluginParameter(name, std::move(k)));
  }
  // The core's order: the set-ups, then renderBegin and frameBegin.
  void begin() {
    // This call puts the view's sampler into the sequence data, so sampler() has something to
    // return only from here until renderEnd. setupFrameData must likewise come before frameBegin,
    // because the motion transforms are relative to the camera it writes into the frame data.
    ext()->setupSequenceData(renderer.getSequenceData());
    tesk()->renderBegin(&renderer);
    ext()->setupFrameData(renderer.getFrameData());
    tesk()->frameBegin(&renderer);
  }
  void end() {
    // The reverse of begin(): the frame is closed before the render.
    tesk()->frameEnd(&renderer);
    tesk()->renderEnd(&renderer);
  }
  TeskCameraSampler* sampler() { return renderer.getSequenceData().cameraSampler; }
  // Copies the texts of the recorded warning lines in the order they were reported and skips
  // entries of other kinds. Tests compare the size as well as the text, which catches a fault that
  // is reported twice.
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& e : progress.entries())
      if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) out.push_back(e.text);
    return out;
  }

  PluginDesc* desc;
  Plugin* plugin = nullptr;
  TeskRenderer renderer;
  RecordingProgress progress;
};

TEST(RenderViewTest, ParamdumpListsTheFourteenParameters) {
  const std::string out = std::string(::testing::TempDir()) + "/renderview-params.txt";
  const std::string command =
      std::string(TESK_BIN_DIR) + "/paramdump -plugindir " + TESK_PLUGIN_DIR + " RenderView >" + out + " 2>&1";
  // The shell sends both output streams to the file, so a failing tool leaves its message there. A
  // non-zero exit status stops the test before the file is read.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  const std::string listing = text.str();
  const char* expected[] = {"transform: transform\n",
                            "fov: float = 0.785398",
                            "focalDistance: float = 1",
                            "aperture: float = 0.1",
                            "lens_rotation: float = 0",
                            "frame_samples: integer = 2, Number of samples per frame for the transformation",
                            "clipping: bool = false, true to enable clipping planes",
                            "clipping_near: float = 0, The near clipping plane",
                            "clipping_far: float = 1e+18, The far clipping plane",
                            "zoom: float = 1, Zoom factor",
                            "orthographic: bool = false",
                            "orthographicWidth: float = 1",
                            "dont_affect_settings: bool = false, This is here so we can suppress a RenderView node "
                            "from affecting the main TeskRenderer sequence and frame data.",
                            "use_scene_offset: bool = true, If true, the scene will be internally translated "
                            "relative to the render view"};
  size_t at = 0;
  // Each search starts where the previous match began, so the parameters must be listed in this
  // order. An expected text may be just the start of a listed line: "fov: float = 0.785398" also
  // matches when a description follows.
  for (const char* line : expected) {
    const size_t p = listing.find(line, at);
    ASSERT_NE(p, std::string::npos) << line << "\n" << listing;
    at = p;
  }
}

TEST(RenderViewTest, FrameSetUpWritesTheView) {
  struct Row {
    const char* label;
    std::vector<std::pair<const char*, TeskParamValue>> params;
    // The focal distance already in the frame data when the view writes to it.
    float focalBefore;
    bool sceneOffset;
    // The values expected after the set-up. In the orthographic row they describe the width: a
    // field of view of pi/2 at distance 5 spans 2 x 5 x tan(pi/4) = 10.
    float fov, focal;
    int ortho;
  } rows[] = {
      {"defaults: the scene offset holds the camera position", {}, 200, true, 0.7853982f, 200, 0},
      {"no scene offset", {{"use_scene_offset", TeskParamValue::ofBool(false)}}, 200, false, 0.7853982f, 200, 0},
      {"a focal distance of 0 takes focalDistance", {}, 0, true, 0.7853982f, 1, 0},
      {"given fov and focal distance",
       {{"fov", TeskParamValue::ofFloat(1.5)}, {"focalDistance", TeskParamValue::ofFloat(7)}},
       200, true, 1.5f, 7, 0},
      {"orthographic width 10",
       {{"orthographic", TeskParamValue::ofBool(true)}, {"orthographicWidth", TeskParamValue::ofFloat(10)}},
       200, true, std::numbers::pi_v<float> / 2, 5, 1},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.label);
    View v;
    ASSERT_NE(v.plugin, nullptr);
    v.set("transform", TeskParamValue::ofTransform(moved(3)));
    for (auto& p : r.params) v.set(p.first, p.second);
    TeskFrameData& f = v.renderer.getFrameData();
    // These stand for what the core holds before the view is asked. With no focalDistance given,
    // the 200 survives although the parameter's default is 1; a 0 gives way to that default.
    f.fov = 0.7853982f;
    f.focalDist = r.focalBefore;
    v.ext()->setupFrameData(f);
    // With the scene offset on, the camera's position (3, 1, 2) moves into pointOffset and the
    // camera itself sits at the origin. With it off, the position stays in camToWorld and
    // pointOffset is zero.
    EXPECT_EQ(f.camToWorld.offs.x, r.sceneOffset ? 0 : 3);
    EXPECT_EQ(f.pointOffset.x, r.sceneOffset ? 3 : 0);
    EXPECT_EQ(f.pointOffset.y, r.sceneOffset ? 1 : 0);
    EXPECT_FLOAT_EQ(f.fov, r.fov);
    EXPECT_FLOAT_EQ(f.focalDist, r.focal);
    EXPECT_EQ(f.orthographic, r.ortho);
    EXPECT_EQ(f.orthographicView, r.ortho);
    EXPECT_EQ(f.viewFarField, 1e18f);
    // The inverse as written: the world-to-camera of the camera-to-world.
    const TracePoint o = f.camToWorld.offs;
    // The camera's own position must map to the camera space origin. The row without scene offset
    // is the telling one: x is 3 there, so worldToCam's offset has to be -3.
    const Vector back = f.worldToCam.m * Vector(float(o.x), float(o.y), float(o.z));
    EXPECT_NEAR(back.x + f.worldToCam.offs.x, 0, 1e-6);
  }
}

TEST(RenderViewTest, DontAffectSettingsLeavesTheCoresRecordsAlone) {
  View v;
  v.set("transform", TeskParamValue::ofTransform(moved(3)));
  v.set("dont_affect_settings", TeskParamValue::ofBool(true));
  TeskSequenceData& s = v.renderer.getSequenceData();
  TeskFrameData& f = v.renderer.getFrameData();
  // The ordinary set-ups come first, on untouched records, so the null sampler and zero offset
  // below show that they wrote nothing. The projection set-ups then fill the same two records.
  v.ext()->setupSequenceData(s);
  v.ext()->setupFrameData(f);
  EXPECT_EQ(s.cameraSampler, nullptr);
  EXPECT_EQ(f.pointOffset.x, 0);
  auto* projection =
      static_cast<TeskSetupForProjectionInterface*>(v.plugin->getInterface(EXT_TESK_SETUP_FOR_PROJECTION));
  ASSERT_NE(projection, nullptr);
  // The projection interface ignores dont_affect_settings, so now the sampler is installed and the
  // camera's x of 3 arrives in pointOffset.
  projection->setupSequenceData(s);
  projection->setupFrameData(f);
  EXPECT_NE(s.cameraSampler, nullptr);
  EXPECT_EQ(f.pointOffset.x, 3);
}

// A camera keyed x = 0, 10, 20 at frames 0, 1, 2, in a sequence of frames 0
// and 1 at one frame per second (its table spans [0, 2]): the shutter of
// frame 0 is [0, 1], so transformPoint(p, t) moves p by 10 t inside the
// frame, follows the table outside it and holds its ends beyond.
TEST(RenderViewTest, MotionTransformsFollowAKeyedCamera) {
  for (int offset = 0; offset < 2; offset++) {
    SCOPED_TRACE(offset ? "scene offset" : "no scene offset");
    View v;
    // Both halves of the motion run at 10 units per unit of time, so linear interpolation between
    // samples gives the keyed position at any time, not just at the samples.
    v.keys("transform", {{0, TeskParamValue::ofTransform(moved(0))}, {1, TeskParamValue::ofTransform(moved(10))},
                         {2, TeskParamValue::ofTransform(moved(20))}});
    v.set("use_scene_offset", TeskParamValue::ofBool(offset));
    // Three samples put the frame table at t = 0, 0.5 and 1.
    v.set("frame_samples", TeskParamValue::ofInt(3));
    TeskSequenceData& s = v.renderer.getSequenceData();
    s.animStart = 0;
    s.animEnd = 1;
    s.outputOptions.framesPerSecond = 1;
    v.begin();
    ASSERT_NE(v.sampler(), nullptr);
    const RenderView& view = *static_cast<RenderView*>(static_cast<TeskPlugin*>(v.plugin));
    // Three samples per frame times the two frames give 6 intervals over [0, 2], each a third of a
    // time unit long, bounded by 7 samples.
    EXPECT_EQ(view.numCameraTMs, 3 * 2);
    EXPECT_EQ(static_cast<RTCamDataInterface*>(v.plugin->getInterface(EXT_RT_CAMDATA))->getNumTransforms(), 3);
    // In the frame's coordinates, which are relative to the scene offset when it is on.
    const TracePoint p(1, 2, 3);
    // The times -0.001 and 1.001 lie just outside the shutter, where the answer changes from the
    // frame table to the sequence table and must not jump. At t = 5 the table has ended at time 2,
    // so the shift stays at 20; before time 0 it stays at 0.
    const struct {
      double t, shift;
    } rows[] = {{0, 0}, {0.5, 5}, {1, 10}, {-0.001, 0}, {1.001, 10.01}, {1.5, 15}, {-1, 0}, {5, 20}};
    for (const auto& r : rows) {
      SCOPED_TRACE("t = " + std::to_string(r.t));
      const TracePoint q = v.sampler()->transformPoint(p, r.t);
      // The shift is measured from the camera at the shutter's opening, so the constant offsets of
      // 1 in y and 2 in z cancel and only the motion in x remains.
      EXPECT_NEAR(q.x, p.x + r.shift, 1e-5);
      EXPECT_NEAR(q.y, p.y, 1e-5);
      // This camera does not turn, so the inverse also holds between samples. With a rotation,
      // linearly blended inverses are not the inverse of the blended transform.
      const TracePoint back = v.sampler()->untransformPoint(q, r.t);
      EXPECT_NEAR(back.x, p.x, 1e-5);
      EXPECT_NEAR(back.z, p.z, 1e-5);
      // A direction ignores the camera's translation, and nothing rotates here, so it comes back
      // unchanged.
      const Vector d = v.sampler()->transformDir(Vector(0, 0, 1), r.t);
      EXPECT_NEAR(d.z, 1, 1e-6);
    }
    v.end();
    EXPECT_EQ(v.sampler(), nullptr);  // renderEnd empties its own slot
    // A count of 0 means there is no frame table, so a reader of the camera data finds no samples
    // once the render has ended.
    EXPECT_EQ(static_cast<RTCamDataInterface*>(v.plugin->getInterface(EXT_RT_CAMDATA))->getNumTransforms(), 0);
  }
}

// A turning camera: at the sample times untransformPoint undoes
// transformPoint; one sample per frame maps every time in the frame to the
// shutter's opening.
TEST(RenderViewTest, InversesAtTheSampleTimesAndOneSamplePerFrame) {
  View v;
  v.keys("transform", {{0, TeskParamValue::ofTransform(moved(0, 0))}, {1, TeskParamValue::ofTransform(moved(4, 1.2f))}});
  // Five samples fall at t = 0, 0.25, 0.5, 0.75 and 1, exactly the times tested below. Changing
  // this count without changing the loop would test blended rotations, for which the round trip
  // need not hold.
  v.set("frame_samples", TeskParamValue::ofInt(5));
  v.begin();
  for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    SCOPED_TRACE("t = " + std::to_string(t));
    const TracePoint p(0.3, -2, 5);
    const TracePoint back = v.sampler()->untransformPoint(v.sampler()->transformPoint(p, t), t);
    EXPECT_NEAR(back.x, p.x, 1e-5);
    EXPECT_NEAR(back.y, p.y, 1e-5);
    EXPECT_NEAR(back.z, p.z, 1e-5);
  }
  v.end();
  View one;
  one.keys("transform", {{0, TeskParamValue::ofTransform(moved(0))}, {1, TeskParamValue::ofTransform(moved(10))}});
  // With a single sample there is nothing to interpolate towards, so x stays 1 for the whole frame
  // although the camera is keyed to move 10 units.
  one.set("frame_samples", TeskParamValue::ofInt(1));
  one.set("use_scene_offset", TeskParamValue::ofBool(false));
  one.begin();
  for (double t : {0.0, 0.3, 1.0}) EXPECT_NEAR(one.sampler()->transformPoint(TracePoint(1, 2, 3), t).x, 1, 1e-6) << t;
  one.end();
}

TEST(RenderViewTest, ReportedFaults) {
  {
    SCOPED_TRACE("no output options: no motion blur");
    View v;
    v.keys("transform", {{0, TeskParamValue::ofTransform(moved(0))}, {1, TeskParamValue::ofTransform(moved(10))}});
    TeskSequenceData& s = v.renderer.getSequenceData();
    // Takes the output options out of the interfaces the sequence data offers; the member object
    // itself remains and is registered again at the end of this block.
    s.removeInterface(&s.outputOptions);
    v.begin();
    ASSERT_EQ(v.warnings().size(), 1u);
    EXPECT_EQ(v.warnings()[0], "RenderView \"cam\": SequenceData does not support EXT_SDATA_OUTPUT_OPTIONS; camera "
                               "motion blur will not be supported.\n");
    // The tolerance is far tighter than elsewhere because the motion transforms are identities
    // here and hand the point back as it came. With motion blur the keyed camera would move it by
    // 5.
    EXPECT_NEAR(v.sampler()->transformPoint(TracePoint(1, 2, 3), 0.5).x, 1, 1e-12);
    v.end();
    s.addInterface(&s.outputOptions, 0);
  }
  {
    SCOPED_TRACE("frame_samples 0 is taken as 1");
    View v;
    v.keys("transform", {{0, TeskParamValue::ofTransform(moved(0))}, {1, TeskParamValue::ofTransform(moved(10))}});
    v.set("frame_samples", TeskParamValue::ofInt(0));
    v.set("use_scene_offset", TeskParamValue::ofBool(false));
    v.begin();
    ASSERT_EQ(v.warnings().size(), 1u);
    EXPECT_NE(v.warnings()[0].find("RenderView \"cam\": parameter \"frame_samples\""), std::string::npos);
    EXPECT_NEAR(v.sampler()->transformPoint(TracePoint(1, 2, 3), 0.7).x, 1, 1e-6);
    // A count of 0 would mean no sequence table, so taking frame_samples as 1 must still leave at
    // least one interval.
    EXPECT_GE(static_cast<RenderView*>(static_cast<TeskPlugin*>(v.plugin))->numCameraTMs, 1);
    v.end();
  }
  {
    SCOPED_TRACE("renderEnd leaves another sampler alone");
    View v;
    TeskCameraSampler other;
    v.begin();
    // Replaces the view's sampler in mid-render. renderEnd may clear the slot only if it still
    // holds the view's own sampler.
    v.renderer.getSequenceData().cameraSampler = &other;
    v.end();
    EXPECT_EQ(v.renderer.getSequenceData().cameraSampler, &other);
    // `other` is declared after `v` and so is destroyed first; clearing the slot keeps the
    // renderer from holding a pointer to a dead object.
    v.renderer.getSequenceData().cameraSampler = nullptr;
  }
}

// The sequence table of a camera moving 10 units a unit of time (keyed
// x = 0 at 0, 40 at 4): a frame rate that gives no frame length is reported
// once and taken as 1, and a sequence shorter than one frame gets one
// interval. Times after the frame (t = 1.5) read the table, which holds its
// end beyond it; every answer is finite.
TEST(RenderViewTest, FrameRatesAndShortSequencesGiveASoundSequenceTable) {
  struct Row {
    const char* label;
    double animStart, animEnd;
    // Its reciprocal is the frame length, which must be finite and positive. A rate of 0 gives
    // infinity, an infinite rate gives 0, and 1e-40 gives 1e40, beyond the largest float of about
    // 3.4e38.
    float fps;
    // The table runs from the start to one frame past the end, with two samples per frame by
    // default: frames 0 and 1 cover [0, 2] in 4 intervals. An end of -0.5 leaves [0, 0.5], one
    // interval.
    int intervals;
    bool warned;
    // At 10 units per unit of time, t = 1.5 gives 15 if the table reaches that far. A table ending
    // at 0.5 holds 5. Ends of -1 and -5 leave no length at all, so one whole frame [0, 1] is used
    // and holds 10.
    double shiftAfter;  // of transformPoint at t = 1.5
  } rows[] = {
      {"one frame per unit, two frames", 0, 1, 1, 4, false, 15},
      {"frame rate 0", 0, 1, 0, 4, true, 15},
      {"a negative frame rate", 0, 1, -24, 4, true, 15},
      {"an infinite frame rate", 0, 1, INFINITY, 4, true, 15},
      {"a frame rate whose frame is infinitely long", 0, 1, 1e-40f, 4, true, 15},
      {"the end half a frame before the start", 0, -0.5, 1, 1, false, 5},
      {"the end one frame before the start", 0, -1, 1, 1, false, 10},
      {"the end far before the start", 0, -5, 1, 1, false, 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    View v;
    // The keys run on to time 4, past the end of each row's table, so a held value shows the
    // table's end and not the last key.
    v.keys("transform", {{0, TeskParamValue::ofTransform(moved(0))}, {4, TeskParamValue::ofTransform(moved(40))}});
    v.set("use_scene_offset", TeskParamValue::ofBool(false));
    TeskSequenceData& s = v.renderer.getSequenceData();
    s.animStart = r.animStart;
    s.animEnd = r.animEnd;
    s.outputOptions.framesPerSecond = r.fps;
    v.begin();
    const RenderView& view = *static_cast<RenderView*>(static_cast<TeskPlugin*>(v.plugin));
    EXPECT_EQ(view.numCameraTMs, r.intervals);
    // Holds even in the rows whose animation ends before it starts.
    EXPECT_GT(view.endCameraTime, view.startCameraTime);
    const std::vector<std::string> warnings = v.warnings();
    if (r.warned) {
      ASSERT_EQ(warnings.size(), 1u);
      // Position 0 means the message has to begin with this text; what follows "is" is left open,
      // since the rejected rates differ.
      EXPECT_EQ(warnings[0].find("RenderView \"cam\": parameter \"frames_per_second\" of the output settings is "), 0u)
          << warnings[0];
    } else {
      EXPECT_TRUE(warnings.empty());
    }
    // The times -1 and 7 fall beyond the sequence table on either side, 0.5 inside the shutter and
    // 1.5 after it.
    for (double t : {-1.0, 0.5, 1.5, 7.0}) {
      const TracePoint q = v.sampler()->transformPoint(TracePoint(1, 2, 3), t);
      EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z)) << t;
    }
    EXPECT_NEAR(v.sampler()->transformPoint(TracePoint(1, 2, 3), 1.5).x, 1 + r.shiftAfter, 1e-4);
    // Frames are one unit long in each row, given or assumed, so the shutter is [0, 1] and its
    // middle gives 5 however short the sequence table is.
    EXPECT_NEAR(v.sampler()->transformPoint(TracePoint(1, 2, 3), 0.5).x, 1 + 5, 1e-4);  // the frame's own table
    v.end();
  }
}

// Eight threads ask for times outside the frame at once: each sequence
// sample is filled once, and every answer is the keyed camera's.
TEST(RenderViewThreadsTest, EightThreadsFillTheSequenceTableOnce) {
  View v;
  v.keys("transform", {{0, TeskParamValue::ofTransform(moved(0))}, {100, TeskParamValue::ofTransform(moved(1000))}});
  v.set("use_scene_offset", TeskParamValue::ofBool(false));
  TeskSequenceData& s = v.renderer.getSequenceData();
  s.animStart = 0;
  // Frames 0 to 99 make the table span [0, 100], matching the keys, so no time asked for below
  // reaches a held end.
  s.animEnd = 99;
  s.outputOptions.framesPerSecond = 1;
  // The set-up runs on this thread alone; the others start only when the tables are in place.
  v.begin();
  std::vector<std::thread> threads;
  // One counter per thread, so no two threads write the same element and no lock is needed.
  std::vector<int> wrong(8, 0);
  for (int k = 0; k < 8; k++)
    threads.emplace_back([&, k] {
      for (int i = 0; i < 2000; i++) {
        // The remainder runs from 0 to 189, giving times from 1.5 to 96, all after the shutter
        // closes at 1 and so answered by the sequence table. As 7 and 190 share no factor, a
        // thread meets all 190 times in 190 steps and then repeats them, reading samples already
        // filled. The 13 k starts the threads at different times: 1.5 for thread 0, 8 for thread
        // 1.
        const double t = 1.5 + ((i * 7 + k * 13) % 190) * 0.5;  // frames 1.5 .. 96
        // The origin is moved to x = 10 t, so the result is the camera's shift itself. The
        // tolerance leaves room for single precision at values near 960.
        if (std::fabs(v.sampler()->transformPoint(TracePoint(0, 0, 0), t).x - 10 * t) > 1e-3) wrong[size_t(k)]++;
      }
    });
  // All threads must be done before the counters are read and before end() closes the frame and
  // the render they are reading from.
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < 8; k++) EXPECT_EQ(wrong[size_t(k)], 0) << "thread " << k;
  v.end();
}

}  // namespace

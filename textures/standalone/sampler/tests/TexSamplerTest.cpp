// TexSampler through the built library: the outputs of a hand-set shading
// point (pixel centre, facing ratio, ids, uvw and tangents, the fallbacks of
// a hit without surface interfaces, camera-space values under a moving
// camera) and the clipping distances, computed once however many threads
// ask at once; texprobe's integer and transform outputs and -mtlid.
#include "textures/standalone/sampler/tests/SamplerRig.h"

#include "framework/MappedSurface.h"
#include "framework/ReferencedNormal.h"
#include "framework/SurfaceInfoInterface.h"
#include "framework/TeskShadeData.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/TeskCamera.h"
#include "platform/testing/RenderTestSupport.h"

#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace textest;

namespace {

// The hit's shade data: a material id and a uvw placement of channel 0.
struct SurfaceData : TeskShadeData, MappedSurface, SurfaceInfoInterface {
  // The casts matter: with several bases, each interface sits at its own address inside the
  // object, and the caller gets the pointer as a plain PluginInterface. Ids other than these two
  // yield null.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
    if (id == EXT_SURFACE_INFO) return static_cast<SurfaceInfoInterface*>(this);
    return nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  // Channel 0 alone carries the placement under test, so an output that asked for another channel
  // would not see the values set in uvw.
  Transform getLocalUVWTransform(const TeskContext&, int channel) override { return channel == 0 ? uvw : Transform(); }
  int getMaterialID(const TeskContext&) override { return materialId; }
  int getFaceTag(const TeskContext&) override { return 0; }
  Transform uvw = Transform::identity();
  int materialId = 7;
};

// A shade instance with a reference normal.
struct ReferenceInstance : TeskShadeInstance, ReferencedNormal {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_REFERENCED_NORMAL ? static_cast<ReferencedNormal*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  void getReferenceNormal(Vector& n, const TeskContext&) override { n = Vector(0, 1, 0); }
};

// Stands in for the scene's geometry: six floats, the minimum corner first and then the maximum,
// as the clip plane cases fill them.
struct Box : GeometryManager {
  void getSceneBox(float out[6]) override {
    for (int i = 0; i < 6; i++) out[i] = box[i];
  }
  float box[6] = {0, 0, 0, 0, 0, 0};
};

// The messages of the frame, from any thread.
struct MessageLog : ProgressCallback {
  // Many threads may log at once, so the push is made under the lock. Other kinds of line are
  // dropped, which keeps the count of messages exact.
  void writeLine(LineKind kind, int, const char* text) override {
    std::lock_guard<std::mutex> hold(lock);
    if (kind == lineMessage) lines.push_back(text);
  }
  std::mutex lock;
  std::vector<std::string> lines;
};

// A camera that moves along +x by `speed` over the motion interval.
struct SlidingCamera : TeskCameraSampler {
  TracePoint transformPoint(const TracePoint& p, double t) override { return TracePoint(p.x + speed * t, p.y, p.z); }
  TracePoint untransformPoint(const TracePoint& p, double t) override { return TracePoint(p.x - speed * t, p.y, p.z); }
  double speed = 2;
};

// Makes one TexSampler on a rig of its own for each test and starts the frame after the node
// exists. The helpers read outputs by name through rig.rc, so a test first sets the hit there and
// then asks.
struct SamplerFixture : ::testing::Test {
  void SetUp() override {
    sampler = &rig.node("TexSampler");
    rig.begin();
  }
  template <class I>
  I* out(const char* name) {
    I* o = sampler->output<I>(name);
    // EXPECT and not ASSERT, since gtest's fatal assertions can't be used in a function that
    // returns a value.
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  Vector vec(const char* name) { return out<TextureVectorInterface>(name)->getTexVector(rig.rc); }
  float flt(const char* name) { return out<TextureFloatInterface>(name)->getTexFloat(rig.rc); }
  TeskContext& at(const Vector& p, const Vector& n, const Vector& dir) {
    TeskContext& c = rig.next();
    c.rayresult.hitPoint = TracePoint(p);
    // Smooth and geometric normal are set alike, so these tests don't tell which of the two an
    // output reads.
    c.rayresult.normal = c.rayresult.gnormal = n;
    c.rayDir = dir;
    return c;
  }

  SamplerRig rig;
  TextureRig::Texture* sampler = nullptr;
};

// The expected values follow floor(x) + 0.5 and floor(height - y) + 0.5. For y = 3.2 that is
// floor(476.8) + 0.5 = 476.5, and for y = 0 it is 480.5. The negative x shows that it is a floor
// and not a truncation: -0.3 gives -0.5, not 0.5.
TEST_F(SamplerFixture, PixelCentreCountsRowsFromTheBottom) {
  rig.renderer.getFrameData().output.imgHeight = 480;
  struct Case {
    double x, y;
    Vector expected;
  } cases[] = {{12.7, 3.2, Vector(12.5f, 476.5f, 0)}, {0, 0, Vector(0.5f, 480.5f, 0)},
               {-0.3, 479.9, Vector(-0.5f, 0.5f, 0)}, {639.99, 480, Vector(639.5f, 0.5f, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    rig.rc.imageX = c.x;
    rig.rc.imageY = c.y;
    expectVector(vec("pixelCenter"), c.expected);
  }
}

// The ratio is the size of the dot product without its sign, so a normal along the ray gives 1
// just as one against it does. In the last case the dot product is -0.5 and the output 0.5.
TEST_F(SamplerFixture, FacingRatioIsNeverNegative) {
  struct Case {
    const char* label;
    Vector n, dir;
    float expected;
  } cases[] = {{"normal against the ray", Vector(0, 0, 1), Vector(0, 0, -1), 1},
               {"normal along the ray", Vector(0, 0, 1), Vector(0, 0, 1), 1},
               {"grazing", Vector(0, 0, 1), Vector(1, 0, 0), 0},
               {"60 degrees", Vector(0, 0, 1), Vector(0.8660254f, 0, -0.5f), 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    at(Vector(0, 0, 0), c.n, c.dir);
    EXPECT_NEAR(flt("facing_ratio"), c.expected, 1e-6f);
    // The plugin's own float interface must give the same value as its facing_ratio output.
    EXPECT_NEAR(static_cast<TextureFloatInterface*>(sampler->plugin->getInterface(EXT_TEXTURE_FLOAT))
                    ->getTexFloat(rig.rc),
                c.expected, 1e-6f);
  }
  float lo, hi;
  // The reported bounds are wider than the values: they include -1, though the cases above expect
  // nothing below 0.
  out<TextureFloatInterface>("facing_ratio")->getTexFloatBounds(lo, hi);
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(hi, 1);
}

// Asks for the same outputs twice, first with a bare hit and then with the two interfaces
// attached, so both branches are covered on one sampler.
TEST_F(SamplerFixture, SurfaceInterfacesAndTheirFallbacks) {
  SurfaceData data;
  ReferenceInstance instance;
  at(Vector(1, 2, 3), Vector(0, 0, 1), Vector(0, 0, -1));
  // Without shade data or instance: the fallbacks.
  EXPECT_EQ(out<TextureIntInterface>("material_id")->getTexInt(rig.rc), 0);
  expectVector(vec("uvCoord"), Vector(0, 0, 0));
  expectVector(vec("tangentUCamera"), Vector(0, 0, 0));
  expectVector(vec("tangentVCamera"), Vector(0, 0, 0));
  expectVector(vec("normalReference"), Vector(0, 0, 1));
  expectVector(vec("pointReference"), Vector(1, 2, 3));
  expectVector(vec("pointObject"), Vector(1, 2, 3));

  rig.rc.rayresult.shadeData = &data;
  rig.rc.rayresult.shadeInstance = &instance;
  data.uvw = Transform(Matrix(Vector(2, 0, 0), Vector(0, 0.5f, 0), Vector(0, 0, 1)), Vector(0.25f, 0.75f, 0));
  EXPECT_EQ(out<TextureIntInterface>("material_id")->getTexInt(rig.rc), 7);
  // The coordinate equals the offset of the placement; the hit point (1, 2, 3) and the matrix
  // scale don't enter it.
  expectVector(vec("uvCoord"), Vector(0.25f, 0.75f, 0));
  expectVector(vec("normalReference"), Vector(0, 1, 0));
  // Columns of the inverse, normalised: the uvw axes in (identity) camera space.
  expectVector(vec("tangentUCamera"), Vector(1, 0, 0));
  expectVector(vec("tangentVCamera"), Vector(0, 1, 0));
  // A rotated placement: uvw = R p, so the u axis in space is R's first row.
  data.uvw = Transform(Matrix(Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 1)), Vector(0, 0, 0));
  expectVector(vec("tangentUCamera"), Vector(0, -1, 0));
  expectVector(vec("tangentVCamera"), Vector(1, 0, 0));
  // Singular: zero tangents.
  data.uvw = Transform(Matrix(Vector(1, 0, 0), Vector(2, 0, 0), Vector(0, 0, 1)), Vector(0, 0, 0));
  expectVector(vec("tangentUCamera"), Vector(0, 0, 0));
  expectVector(vec("tangentVCamera"), Vector(0, 0, 0));
  // An axis shorter than 1e-6 is not normalised: a placement scaling by 1e7.
  data.uvw = Transform(Matrix(Vector(1e7f, 0, 0), Vector(0, 1e7f, 0), Vector(0, 0, 1)), Vector(0, 0, 0));
  // The tolerance is tightened to 1e-12 because the default of 1e-6 would accept a zero vector in
  // place of 1e-7.
  expectVector(vec("tangentUCamera"), Vector(1e-7f, 0, 0), 1e-12f);
}

TEST_F(SamplerFixture, CameraSpaceAndTimes) {
  TeskFrameData& fd = rig.renderer.getFrameData();
  // The camera at (0, 0, 5) looking down -z; the scene offset (10, 0, 0).
  fd.camToWorld = TraceTransform(Matrix::identity(), TracePoint(0, 0, 5));
  // Both directions are set by hand and must stay each other's inverse, because pointCamera is
  // expected from this one and camToWorld from the other.
  fd.worldToCam = TraceTransform(Matrix::identity(), TracePoint(0, 0, -5));
  fd.pointOffset = TracePoint(10, 0, 0);
  fd.t = 3.5;
  at(Vector(1, 2, 3), Vector(0, 1, 0), Vector(0, 0, -2));
  rig.rc.rayTime = 0.25;
  rig.rc.rayresult.backFace = 1;
  expectVector(vec("point"), Vector(11, 2, 3));
  // The scene offset shows up in the world-space point, 1 + 10 = 11, but not in camera space,
  // where x stays 1 and z is 3 - 5 = -2.
  expectVector(vec("pointCamera"), Vector(1, 2, -2));
  expectVector(vec("normalCamera"), Vector(0, 1, 0));
  expectVector(vec("view_dir"), Vector(0, 0, -2));
  // view_dir keeps the ray's length of 2, while rayDirection is brought to unit length.
  expectVector(vec("rayDirection"), Vector(0, 0, -1));
  EXPECT_EQ(flt("frame_time"), 3.5f);
  EXPECT_EQ(flt("ray_time"), 0.25f);
  EXPECT_EQ(flt("flipped_normal"), 1);
  // Without motion blur: offset = f(O) + f(camera position).
  Transform c = out<TextureTransformInterface>("camToWorld")->getTexTransform(rig.rc);
  EXPECT_TRUE(c.m == Matrix::identity());
  expectVector(c.offs, Vector(10, 0, 5));
  fd.pointOffset = TracePoint(0.1, 0, 0);
  fd.camToWorld.offs = TracePoint(0.2, 0, 5);
  c = out<TextureTransformInterface>("camToWorld")->getTexTransform(rig.rc);
  EXPECT_EQ(c.offs.x, float(0.1) + float(0.2));

  // A moving camera: camera-space values follow it to the ray's time.
  SlidingCamera slide;
  TeskSequenceData& seq = rig.renderer.getSequenceData();
  seq.cameraSampler = &slide;
  seq.motionBlur.on = 1;
  fd.pointOffset = TracePoint();
  // Puts the camera back to z = 5, matching worldToCam again before the moving part.
  fd.camToWorld.offs = TracePoint(0, 0, 5);
  for (double t : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(testing::Message() << "ray time " << t);
    rig.rc.rayTime = t;
    expectVector(vec("pointCamera"), Vector(float(1 - 2 * t), 2, -2));
    c = out<TextureTransformInterface>("camToWorld")->getTexTransform(rig.rc);
    // With the sampler on, the offset is expected as (2t, 0, 0): the frame's camera position of z
    // = 5 no longer shows in it, though pointCamera above still has z = 3 - 5 = -2.
    expectVector(c.offs, Vector(float(2 * t), 0, 0));
  }
  // slide is a local and the renderer outlives it, so the pointer has to be cleared before the
  // test returns.
  seq.cameraSampler = nullptr;
  seq.motionBlur.on = 0;
}

// The distances are depths along -z, with 0.1 as the smallest allowed. For z from -9 to -2 they
// are 2 and 9; around the camera, z from -1 to 1, near is raised to 0.1 and far is 1; behind it,
// both become 0.1.
TEST(TexSamplerClipPlanes, NearAndFarFromTheSceneBox) {
  struct Case {
    const char* label;
    float box[6];
    float nearDist, farDist;
  } cases[] = {{"box behind the camera", {-1, -1, 1, 1, 1, 5}, 0.1f, 0.1f},
               {"camera inside the box", {-1, -1, -1, 1, 1, 1}, 0.1f, 1},
               {"box in front", {-1, -1, -9, 1, 1, -2}, 2, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new rig for each box, so no distances computed for an earlier case can be reused.
    SamplerRig rig;
    Box box;
    for (int i = 0; i < 6; i++) box.box[i] = c.box[i];
    rig.renderer.getSequenceData().geometryManager = &box;
    TextureRig::Texture& s = rig.node("TexSampler");
    rig.begin();
    EXPECT_FLOAT_EQ(s.output<TextureFloatInterface>("cameraNearClipPlane")->getTexFloat(rig.rc), c.nearDist);
    EXPECT_FLOAT_EQ(s.output<TextureFloatInterface>("cameraFarClipPlane")->getTexFloat(rig.rc), c.farDist);
    rig.end();
    // box is declared after rig and so destroyed before it; the sequence data must not keep
    // pointing to it.
    rig.renderer.getSequenceData().geometryManager = nullptr;
  }
}

// Near and far come from one shared computation per frame, so 64 threads asking for either must
// leave a single message. The box behind the camera makes both distances 0.1, which lets one
// comparison serve both outputs.
TEST(TexSamplerClipPlanes, ManyThreadsComputeOnceAndLogOnce) {
  SamplerRig rig;
  Box box;
  const float behind[6] = {-1, -1, 1, 1, 1, 5};
  for (int i = 0; i < 6; i++) box.box[i] = behind[i];
  MessageLog log;
  TeskSequenceData& seq = rig.renderer.getSequenceData();
  seq.geometryManager = &box;
  seq.progress = &log;
  TextureRig::Texture& s = rig.node("TexSampler");
  rig.begin();
  auto* nearClip = s.output<TextureFloatInterface>("cameraNearClipPlane");
  auto* farClip = s.output<TextureFloatInterface>("cameraFarClipPlane");
  for (int frame = 0; frame < 2; frame++) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 64; i++)
      threads.emplace_back([&, i] {
        // Each thread has a context of its own; what they share is the sampler and the renderer.
        TeskContext rc;
        rc.renderer = &rig.renderer;
        // Odd threads ask for near and even ones for far, so the first request of a frame may come
        // through either output.
        const float v = (i & 1 ? nearClip : farClip)->getTexFloat(rc);
        if (v != 0.1f) wrong++;
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    // One message more per frame: the values are computed again after rig.frame(), not kept from
    // the frame before. The log can be read without its lock because the threads have been joined.
    ASSERT_EQ(log.lines.size(), size_t(frame + 1));
    EXPECT_EQ(log.lines.back(), "Auto clipping planes : 0.10 0.10\n");
    rig.frame();
  }
  rig.end();
  seq.geometryManager = nullptr;
  seq.progress = nullptr;
}

}  // namespace

namespace {

// texprobe of one TexSampler output at (0.5, 0.5, 0) with the extra options.
std::string probed(const std::string& output, const std::string& options) {
  TempFolder dir;
  const std::string scene = dir.write(
      "scene.json", R"({"render": {"width": 4, "height": 4}, "plugins": [{"type": "TexSampler", "name": "info"}]})");
  const std::string in = dir.write("in.txt", "0.5 0.5 0\n");
  std::string out;
  const RunResult r = runProgram(std::string(TESK_BIN_DIR) + "/texprobe -plugindir \"" + TESK_PLUGIN_DIR + "\" " +
                                     options + " " + scene + " info::" + output + " <" + in,
                                 &out);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  return out;
}

TEST(TexSamplerProbe, IntegerAndTransformOutputs) {
  EXPECT_EQ(probed("material_id", ""), "0\n");
  EXPECT_EQ(probed("material_id", "-mtlid 7"), "7\n");
  // Splits at any white space, so the comparison doesn't depend on how the program arranges its
  // numbers in lines.
  auto numbers = [](const std::string& text) {
    std::istringstream words(text);
    std::vector<double> v;
    for (double x; words >> x;) v.push_back(x);
    return v;
  };
  // Twelve numbers: the nine of the matrix, here the identity, and then the camera position as the
  // offset.
  EXPECT_EQ(numbers(probed("camToWorld", "-camera 1 2 3")), (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}));
  // The sample point less the camera position: 0.5 - 1, 0.5 - 2 and 0 - 3. These values are exact
  // in binary, so plain equality works.
  EXPECT_EQ(numbers(probed("pointCamera", "-camera 1 2 3")), (std::vector<double>{-0.5, -1.5, -3}));
}

}  // namespace

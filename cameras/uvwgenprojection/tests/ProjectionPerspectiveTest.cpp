// UVWGenProjection's perspective projection through the built library, with
// a RenderView as the projector: each point's uvw is its pinhole projection
// in the projector's image (worked out in ProjectionRig.h), with the pixel
// derivatives it should have; the film-gate and bitmap fits, the back-face
// test, a projection through an empty camera slot, a projector moving
// during the shutter, the owned camera's end, and the first-lookup re-check
// of the render size on eight threads at once.
#include "cameras/samplers/CameraSampler.h"
#include "cameras/uvwgenprojection/UVWGenProjection.h"
#include "cameras/uvwgenprojection/tests/ProjectionRig.h"
#include "cameras/uvwgenprojection/tests/plugins/ProjectionTestCamera.h"
#include "platform/core/RecordingProgress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace projtest;

namespace {

const Projector projector{Vector(1.0f, 0.5f, 6.0f), 0.3f, 0.9f};

// Points the projector sees, and one behind it.
const Vector seen[] = {Vector(0, 0, 0), Vector(1.5f, 1.2f, -0.5f), Vector(-0.8f, -0.4f, 1.0f),
                       Vector(2.2f, 0.1f, 2.0f)};

UVWGenProjection* projectionOf(TextureRig::Texture& t) {
  return static_cast<UVWGenProjection*>(static_cast<TeskPlugin*>(t.plugin));
}

// uvw (x/W, 1 - y/H) of each point, and the derivative matrix whose pixel
// steps are the context's: one pixel in x moves u by 1/W, one down moves v
// by -1/H, along the ray w by the hit distance.
TEST(ProjectionPerspective, ThroughARenderViewIsItsPinholeProjection) {
  const int W = 40, H = 30;
  PerspectiveRig r(W, H);
  r.view(projector);
  r.projection({{"camera_view", P(r.rig.textures.front().plugin)}});
  ASSERT_NE(r.gen, nullptr);
  r.begin();
  for (const Vector& p : seen) {
    SCOPED_TRACE(testing::Message() << "point " << p.x << ", " << p.y << ", " << p.z);
    double x, y;
    ASSERT_TRUE(projector.project(p, W, H, x, y));
    TeskContext& rc = r.at(p, Vector(0, 0, 1), normalize(Vector(0.2f, -0.1f, -1)));
    rc.rayresult.dPdx = Vector(0.01f, 0.002f, -0.003f);
    rc.rayresult.dPdy = Vector(-0.001f, -0.012f, 0.002f);
    rc.rayresult.distance = 7.5;
    bool valid = false;
    const Transform t = r.gen->getUVWTransform(rc, &valid);
    ASSERT_TRUE(valid);
    EXPECT_NEAR(t.offs.x, x / W, 1e-4);
    EXPECT_NEAR(t.offs.y, 1 - y / H, 1e-4);
    EXPECT_EQ(t.offs.z, 0);
    const Vector ax = t.m * rc.rayresult.dPdx, ay = t.m * -rc.rayresult.dPdy, ad = t.m * rc.rayDir;
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(ax[k], k == 0 ? 1.0f / W : 0, 1e-5f);
      EXPECT_NEAR(ay[k], k == 1 ? 1.0f / H : 0, 1e-5f);
      EXPECT_NEAR(ad[k], k == 2 ? 7.5f : 0, 1e-4f);
    }
    const Vector uvw = r.gen->getUVW(rc, &valid);
    EXPECT_EQ(uvw, t.offs);
  }
  // Behind the projector: not valid, all zero.
  bool valid = true;
  const Transform behind = r.gen->getUVWTransform(r.at(Vector(1.5f, 0.5f, 9.0f)), &valid);
  EXPECT_FALSE(valid);
  EXPECT_EQ(behind.offs, Vector(0, 0, 0));
  EXPECT_EQ(behind.m, Matrix::zero());
}

// Film gate 0.036 x 0.024: a 36 x 24 image and scales 1/36, 1/24. A render
// of another size sets the camera up again with the render's size at the
// first lookup, the scales staying the gate's.
TEST(ProjectionPerspective, FilmGateFit) {
  struct Case {
    const char* label;
    int width, height;
  } cases[] = {{"render as large as the gate", 36, 24}, {"render larger than the gate", 40, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PerspectiveRig r(c.width, c.height);
    r.view(projector);
    r.projection({{"camera_view", P(r.rig.textures.front().plugin)},
                  {"fittype", I(1)},
                  {"film_gate_w", F(0.036)},
                  {"film_gate_h", F(0.024)}});
    r.begin();
    UVWGenProjection* g = projectionOf(*r.proj);
    EXPECT_EQ(g->privateSequence.camera, static_cast<TeskCamera*>(g->ownedCamera));
    EXPECT_EQ(g->privateFrame.output.imgWidth, 36);
    EXPECT_EQ(g->privateFrame.output.imgHeight, 24);
    EXPECT_FLOAT_EQ(g->uScale, 1.0f / 36);
    for (const Vector& p : seen) {
      double x, y;
      ASSERT_TRUE(projector.project(p, c.width, c.height, x, y));
      bool valid = false;
      const Vector uvw = r.gen->getUVW(r.at(p), &valid);
      ASSERT_TRUE(valid);
      EXPECT_NEAR(uvw.x, x / 36, 1e-4);
      EXPECT_NEAR(uvw.y, 1 - y / 24, 1e-4);
    }
    EXPECT_EQ(g->privateFrame.output.imgWidth, c.width);
    EXPECT_FLOAT_EQ(g->uScale, 1.0f / 36);
  }
}

// A bitmap twice as wide (for its height) as the square film: fitfill 1
// scales v and its derivative row by 2 about 0.5, fitfill 2 u and its row
// by 1/2; without a bitmap, or with fitfill 0, nothing changes.
TEST(ProjectionPerspective, BitmapFitScalesAboutTheCentre) {
  const int W = 30, H = 30;
  const Vector p = seen[1];
  double x, y;
  ASSERT_TRUE(projector.project(p, W, H, x, y));
  const double u = x / W, v = y / H;
  struct Case {
    const char* label;
    bool bitmap;
    int fitfill;
    double u, v;       // before the flip of v
    float rowU, rowV;  // derivative rows' scales
  } cases[] = {
      {"no bitmap", false, 1, u, v, 1, 1},
      {"fit fill", true, 0, u, v, 1, 1},
      {"horizontal", true, 1, u, (v - 0.5) * 2 + 0.5, 1, 2},
      {"vertical", true, 2, (u - 0.5) * 0.5 + 0.5, v, 0.5f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PerspectiveRig r(W, H);
    r.view(projector);
    Params params = {{"camera_view", P(r.rig.textures.front().plugin)}, {"fitfill", I(c.fitfill)}};
    if (c.bitmap) {
      TextureRig::Texture& b =
          r.rig.make(projectionTestPlugins(), "TestBitmapBuffer", {{"width", I(200)}, {"height", I(100)}});
      ASSERT_NE(b.plugin, nullptr);
      params.push_back({"bitmap", P(b.plugin)});
    }
    r.projection(params);
    r.begin();
    TeskContext& rc = r.at(p);
    rc.rayresult.dPdx = Vector(0.01f, 0, 0.002f);
    rc.rayresult.dPdy = Vector(0, -0.01f, 0.001f);
    rc.rayresult.distance = 3;
    bool valid = false;
    const Transform t = r.gen->getUVWTransform(rc, &valid);
    ASSERT_TRUE(valid);
    EXPECT_NEAR(t.offs.x, c.u, 1e-4);
    EXPECT_NEAR(t.offs.y, 1 - c.v, 1e-4);
    EXPECT_NEAR((t.m * rc.rayresult.dPdx).x, c.rowU / W, 1e-6f);
    EXPECT_NEAR((t.m * -rc.rayresult.dPdy).y, c.rowV / H, 1e-6f);
  }
}

// With hide_backface a point whose normal turns away from the projector is
// not projected; one whose normal is exactly perpendicular to the way to
// the projector is.
TEST(ProjectionPerspective, HideBackface) {
  const Vector p = seen[2];
  // The way to the projector as the lookup forms it (the view renders
  // relative to its own position).
  const TracePoint o(projector.position);
  const Vector d(float(0 - (p.x - o.x)), float(0 - (p.y - o.y)), float(0 - (p.z - o.z)));
  struct Case {
    const char* label;
    bool hide;
    Vector normal;
    bool valid;
  } cases[] = {
      {"facing", true, d, true},
      {"perpendicular", true, Vector(-d.z, 0, d.x), true},
      {"turned away", true, -d, false},
      {"turned away, not hidden", false, -d, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(c.label[0] == 'p', dotf(d, c.normal) == 0);
    PerspectiveRig r;
    r.view(projector);
    r.projection({{"camera_view", P(r.rig.textures.front().plugin)}, {"hide_backface", B(c.hide)}});
    r.begin();
    bool valid = !c.valid;
    r.gen->getUVW(r.at(p, c.normal), &valid);
    EXPECT_EQ(valid, c.valid);
  }
}

// Without camera_view the lookup maps through the core's camera slot: an
// empty slot projects nothing; a camera there gives (x/W, 1 - y/H) of its
// image position.
TEST(ProjectionPerspective, ThroughTheCoreCameraSlot) {
  ProjectionTestCamera coreCamera;
  for (bool withCamera : {false, true}) {
    SCOPED_TRACE(withCamera ? "a camera in the slot" : "an empty slot");
    PerspectiveRig r(40, 30);
    r.rig.renderer.getSequenceData().camera = withCamera ? &coreCamera : nullptr;
    r.projection({});
    r.begin();
    bool valid = !withCamera;
    const Vector uvw = r.gen->getUVW(r.at(Vector(10, 6, 0)), &valid);
    EXPECT_EQ(valid, withCamera);
    if (withCamera) {
      EXPECT_NEAR(uvw.x, 10.0f / 40, 1e-6f);
      EXPECT_NEAR(uvw.y, 1 - 6.0f / 30, 1e-6f);
    }
    r.rig.renderer.getSequenceData().camera = nullptr;
  }
}

// A projector moving and turning during the shutter projects each sample's
// point as it stood at the sample's time (the view's own motion samples,
// at the keys' times), also when its view renders relative to its own
// position and the render camera does not.
TEST(ProjectionPerspective, MovingProjectorProjectsAtTheSampleTime) {
  const int W = 40, H = 30;
  const Projector stands[3] = {projector,
                               {projector.position + Vector(0.5f, 0, 0.2f), projector.angle + 0.1f, projector.fov},
                               {projector.position + Vector(1, 0.1f, 0), projector.angle + 0.15f, projector.fov}};
  for (bool sceneOffset : {true, false}) {
    SCOPED_TRACE(sceneOffset ? "the view's scene offset" : "no scene offset");
    PerspectiveRig r(W, H);
    TeskSequenceData& s = r.rig.renderer.getSequenceData();
    s.motionBlur.on = 1;
    TeskFrameData& f = r.rig.renderer.getFrameData();
    f.t = 0;
    f.mbIntervalStart = 0;
    f.mbIntervalEnd = 1;
    TextureRig::Texture& v = r.rig.make(renderViewLibrary(), "RenderView",
                                        {{"fov", F(projector.fov)},
                                         {"dont_affect_settings", B(true)},
                                         {"use_scene_offset", B(sceneOffset)},
                                         {"frame_samples", I(3)}});
    v.setKeys("transform",
              {{0, XF(stands[0].transform())}, {0.5, XF(stands[1].transform())}, {1, XF(stands[2].transform())}});
    r.projection({{"camera_view", P(v.plugin)}});
    r.begin();
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(testing::Message() << "time " << 0.5 * i);
      for (const Vector& p : seen) {
        double x, y;
        ASSERT_TRUE(stands[i].project(p, W, H, x, y));
        TeskContext& rc = r.at(p);
        rc.rayTime = 0.5 * i;
        bool valid = false;
        const Vector uvw = r.gen->getUVW(rc, &valid);
        ASSERT_TRUE(valid);
        EXPECT_NEAR(uvw.x, x / W, 1e-4);
        EXPECT_NEAR(uvw.y, 1 - y / H, 1e-4);
      }
    }
  }
}

// The camera made for the frame is the projection's, gone at frame end; a
// camera a plug-in installed stays in the slot for the next frame.
TEST(ProjectionPerspective, FrameEndDeletesOnlyTheOwnedCamera) {
  {
    PerspectiveRig r;
    r.view(projector);
    r.projection({{"camera_view", P(r.rig.textures.front().plugin)}});
    r.begin();
    UVWGenProjection* g = projectionOf(*r.proj);
    ASSERT_NE(g->ownedCamera, nullptr);
    EXPECT_EQ(g->privateSequence.camera, static_cast<TeskCamera*>(g->ownedCamera));
    r.rig.end();
    EXPECT_EQ(g->ownedCamera, nullptr);
    EXPECT_EQ(g->privateSequence.camera, nullptr);
  }
  {
    PerspectiveRig r;
    TextureRig::Texture& cam = r.rig.make(projectionTestPlugins(), "TestProjectionCamera");
    ASSERT_NE(cam.plugin, nullptr);
    r.projection({{"camera_settings", P(cam.plugin)}});
    r.begin();
    UVWGenProjection* g = projectionOf(*r.proj);
    TeskCamera* installed = g->privateSequence.camera;
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(g->ownedCamera, nullptr);
    EXPECT_EQ(static_cast<ProjectionTestCamera*>(installed)->frameBegins.load(), 1);
    r.rig.end();
    EXPECT_EQ(g->privateSequence.camera, installed);
    r.rig.begin();
    EXPECT_EQ(static_cast<ProjectionTestCamera*>(installed)->frameBegins.load(), 2);
  }
}

// The render's size changes after frame start: the first lookups, on eight
// threads at once, find it once, set the private camera up again once, and
// every lookup uses the new size. The next frame, of the same size, does
// not set it up again.
TEST(ProjectionPerspective, RecheckOncePerFrameOnEightThreads) {
  ProjectionTestCamera coreCamera;
  PerspectiveRig r(30, 20);
  r.rig.renderer.getSequenceData().camera = &coreCamera;
  TextureRig::Texture& cam = r.rig.make(projectionTestPlugins(), "TestProjectionCamera");
  r.projection({{"camera_settings", P(cam.plugin)}});
  r.begin();
  auto* installed = static_cast<ProjectionTestCamera*>(projectionOf(*r.proj)->privateSequence.camera);
  ASSERT_NE(installed, nullptr);
  const int W = 60, H = 40;
  TeskFrameData& f = r.rig.renderer.getFrameData();
  f.output.imgWidth = W;
  f.output.imgHeight = H;
  for (int frame = 0; frame < 2; frame++) {
    SCOPED_TRACE(frame == 0 ? "the frame whose size changed" : "the next frame");
    const int threads = 8, lookups = 200;
    std::atomic<int> waiting{threads};
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; i++)
      pool.emplace_back([&, i] {
        TeskContext rc;
        rc.renderer = &r.rig.renderer;
        rc.threadIndex = i;
        waiting.fetch_sub(1);
        while (waiting.load() > 0) std::this_thread::yield();
        for (int k = 0; k < lookups; k++) {
          const float x = float((i * lookups + k) % W), y = float(k % H);
          rc.rayresult.hitPoint = TracePoint(x, y, 0);
          bool valid = false;
          const Vector uvw = r.gen->getUVW(rc, &valid);
          if (!valid || std::fabs(uvw.x - x / W) > 1e-6f || std::fabs(uvw.y - (1 - y / H)) > 1e-6f) wrong[i]++;
        }
      });
    for (std::thread& t : pool) t.join();
    for (int i = 0; i < threads; i++) EXPECT_EQ(wrong[i], 0) << "thread " << i;
    // Frame start, then the one set-up again of the first frame.
    EXPECT_EQ(installed->frameBegins.load(), frame == 0 ? 2 : 3);
    r.rig.end();
    r.rig.begin();
  }
  r.rig.renderer.getSequenceData().camera = nullptr;
}

// The library and its one class, as the core and paramdump see them.
TEST(ProjectionPerspective, LibraryAndDescriptor) {
  PluginLibDesc* lib = projectionLibrary().libDesc();
  ASSERT_NE(lib, nullptr);
  EXPECT_STREQ(lib->getName(), "UVWGenProjection");
  EXPECT_STREQ(lib->getDescription(), "UVWGen plugin for Tesk corresponding to Maya's Projection Utility");
  PluginDesc* desc = projectionLibrary().find("UVWGenProjection");
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->getPluginID(), 2007020102);
  EXPECT_TRUE(desc->supportsInterface(EXT_UVWGEN));
  EXPECT_TRUE(desc->supportsInterface(EXT_TESK_PLUGIN));
  EXPECT_FALSE(desc->supportsInterface(EXT_RENDER_SETTINGS));
  PerspectiveRig r;
  r.projection({});
  PluginBase* object = r.proj->plugin;
  EXPECT_NE(object->getInterface(EXT_RENDER_SETTINGS), nullptr);
  EXPECT_NE(object->getInterface(EXT_TESK_PLUGIN), nullptr);
  EXPECT_EQ(object->getInterface(EXT_UVWGEN), static_cast<PluginInterface*>(r.gen));
}

// A bitmap without a size has no aspect to fit to: a warning names the
// projection, and the uvw is the unfitted one.
TEST(ProjectionPerspective, BitmapWithoutASizeIsReported) {
  RecordingProgress log;
  PerspectiveRig r(30, 30);
  r.rig.renderer.getSequenceData().progress = &log;
  r.view(projector);
  TextureRig::Texture& b = r.rig.make(projectionTestPlugins(), "TestBitmapBuffer", {{"width", I(0)}, {"height", I(0)}});
  TextureRig::Texture& t =
      r.projection({{"camera_view", P(r.rig.textures.front().plugin)}, {"fitfill", I(1)}, {"bitmap", P(b.plugin)}});
  t.plugin->setPluginName("slide");
  r.begin();
  double x, y;
  ASSERT_TRUE(projector.project(seen[1], 30, 30, x, y));
  bool valid = false;
  const Vector uvw = r.gen->getUVW(r.at(seen[1]), &valid);
  EXPECT_TRUE(valid);
  EXPECT_NEAR(uvw.x, x / 30, 1e-4);
  EXPECT_NEAR(uvw.y, 1 - y / 30, 1e-4);
  int warnings = 0;
  for (const RecordingProgress::Entry& e : log.entries())
    if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) {
      EXPECT_NE(e.text.find("UVWGenProjection \"slide\": the bitmap (0 x 0)"), std::string::npos) << e.text;
      warnings++;
    }
  EXPECT_EQ(warnings, 1);
  r.rig.end();
  r.rig.renderer.getSequenceData().progress = nullptr;
}

// A film gate that gives no image size (none, or one past any image) is
// named in a warning; the camera is set up at the nearest size there is.
TEST(ProjectionPerspective, FilmGateWithoutAnImageSizeIsReported) {
  struct Case {
    const char* label;
    double w, h;
    int width, height;
  } cases[] = {{"zero", 0, 0.024, 1, 24}, {"huge", 1e30, 0.024, 65536, 24}, {"negative", 0.036, -1, 36, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingProgress log;
    PerspectiveRig r;
    r.rig.renderer.getSequenceData().progress = &log;
    r.view(projector);
    TextureRig::Texture& t = r.projection({{"camera_view", P(r.rig.textures.front().plugin)},
                                           {"fittype", I(1)},
                                           {"film_gate_w", F(c.w)},
                                           {"film_gate_h", F(c.h)}});
    t.plugin->setPluginName("slide");
    r.begin();
    UVWGenProjection* g = projectionOf(t);
    EXPECT_EQ(g->privateFrame.output.imgWidth, c.width);
    EXPECT_EQ(g->privateFrame.output.imgHeight, c.height);
    int warnings = 0;
    for (const RecordingProgress::Entry& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) {
        EXPECT_NE(e.text.find("UVWGenProjection \"slide\""), std::string::npos) << e.text;
        warnings++;
      }
    EXPECT_EQ(warnings, 1);
    bool valid = false;
    r.gen->getUVW(r.at(seen[0]), &valid);  // answers, whatever it is
    r.rig.end();
    r.rig.renderer.getSequenceData().progress = nullptr;
  }
}

}  // namespace

// The test bitmap holds the texels it is given and reads them unfiltered:
// each texel at its centre and anywhere inside it, the edges clamped; a
// list of the wrong length leaves it black.
TEST(ProjectionPerspective, TestBitmapHoldsItsTexels) {
  std::vector<TeskParamValue> texels;
  for (int j = 0; j < 2; j++)
    for (int i = 0; i < 3; i++) texels.push_back(TeskParamValue::ofColor(Color(float(i), float(j), 0.5f)));
  TextureRig rig;
  TextureRig::Texture& b = rig.make(projectionTestPlugins(), "TestBitmapBuffer",
                                    {{"width", I(3)}, {"height", I(2)}, {"texels", TeskParamValue::ofList(texels)}});
  TextureRig::Texture& wrong = rig.make(projectionTestPlugins(), "TestBitmapBuffer",
                                        {{"width", I(2)}, {"height", I(2)}, {"texels", TeskParamValue::ofList(texels)}});
  rig.begin();
  auto* bitmap = static_cast<BitmapBufferInterface*>(b.plugin->getInterface(EXT_BITMAP_BUFFER));
  ASSERT_NE(bitmap, nullptr);
  for (float offset : {0.5f, 0.01f, 0.99f})
    for (int j = 0; j < 2; j++)
      for (int i = 0; i < 3; i++) {
        const AColor c = bitmap->getPixel((float(i) + offset) / 3, (float(j) + offset) / 2, 0);
        EXPECT_EQ(c, AColor(float(i), float(j), 0.5f, 1)) << i << "," << j << " +" << offset;
      }
  EXPECT_EQ(bitmap->getPixel(-0.5f, 1.5f, 0), AColor(0, 1, 0.5f, 1));
  EXPECT_EQ(bitmap->getPixel(1.0f, 0.0f, 0), AColor(2, 0, 0.5f, 1));
  auto* empty = static_cast<BitmapBufferInterface*>(wrong.plugin->getInterface(EXT_BITMAP_BUFFER));
  EXPECT_EQ(empty->getPixel(0.5f, 0.5f, 0), AColor());
  rig.end();
}

// The host physical camera through the host's loader, in process: its class
// and block (hostprobe -list and -dump), the lens parameters its sampler
// gets (the worked exposure example, focal override, shutters, the
// renderer's L/P answers, frame rates, the zero guards), the couplings of
// the white balance and the field of view, its version chunk and the
// post-load upgrade, and the texture distortion mapper.
#include "cameras/physical/host/tests/TeskCameraFixture.h"
#include "host/framework/tests/HostLibraryTest.h"
#include "platform/host/ChunkFile.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Renderer.h"
#include "platform/host/sdk/ShadeContext.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/host/sdk/ToneOperator.h"
#include "platform/host/tests/SceneToneOperator.h"
#include "platform/testing/RenderTestSupport.h"
#include "shading/brdflib/Spectral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The Tesk renderer with settable L and P answers.
class TestRenderer : public Renderer, public ITeskRenderer {
public:
  // Answers one id with this object's ITeskRenderer side, which is how a camera holding a plain
  // Renderer reaches the L and P answers. Declaring this overload would hide the base class's
  // other GetInterface forms, so the using line brings them back.
  BaseInterface* GetInterface(Interface_ID id) override { return id == teskRendererInterfaceID() ? this : nullptr; }
  using Renderer::GetInterface;
};

// A host with a frame length and, when given, a current renderer.
class TestCore : public Interface {
public:
  // Remembers the core that was current before the body replaces it. The destructor puts that one
  // back, so these objects must end in the reverse order of their making, as locals do.
  TestCore(int ticksPerFrame, Renderer* r) : ticks(ticksPerFrame), renderer(r), before(GetCOREInterface()) {
    SetCOREInterface(this);
  }
  ~TestCore() override { SetCOREInterface(before); }
  TimeValue GetTime() override { return 0; }
  int GetTicksPerFrame() override { return ticks; }
  INode* GetRootNode() override { return nullptr; }
  INode* GetINodeByHandle(ULONG) override { return nullptr; }
  Animatable* CreateInstance(SClass_ID, Class_ID) override { return nullptr; }
  // May be null, which stands for a host with no current renderer.
  Renderer* GetCurrentRenderer() override { return renderer; }

private:
  int ticks;
  Renderer* renderer;
  Interface* before;
};

// The black body at T divided by its largest component (the library's copy is its own).
Color normalised(float kelvin) {
  // Dividing by the largest component leaves that component at 1 and keeps the ratios, so colours
  // of different temperatures compare by tint and not by brightness.
  const TUtils::Color c = TUtils::blackBodyColor(kelvin);
  const float top = std::max({c.r, c.g, c.b});
  return Color(c.r / top, c.g / top, c.b / top);
}

// The scene's tone operator, of physical unit 3000.
struct TestTones : SceneToneOperator {
  TestTones() : SceneToneOperator(3000) {}
};

Color color(IParamBlock2* pb, ParamID id) { return pb->GetColor(id, 0); }

// Compares channel by channel with an absolute tolerance. The default of 1e-6 is tight enough to
// tell neighbouring temperatures apart.
void expectColor(const Color& a, const Color& b, float tol = 1e-6f) {
  EXPECT_NEAR(a.r, b.r, tol);
  EXPECT_NEAR(a.g, b.g, tol);
  EXPECT_NEAR(a.b, b.b, tol);
}

// The worked example: 1 m units, 40 mm at f/8 focused at 2, 1/200 s at 30 fps, ISO 100.
void workedExample(IParamBlock2* pb) {
  // The white balance is set to white because a new camera starts at D65, which would tint the
  // three gains. Focus is specified so that the distance of 2 is used, and type 0 makes
  // shutter_speed count.
  pb->SetValue(pc_focal_length, 0, 40.0f);
  pb->SetValue(pc_f_number, 0, 8.0f);
  pb->SetValue(pc_specify_focus, 0, 1);
  pb->SetValue(pc_focus_distance, 0, 2.0f);
  pb->SetValue(pc_type, 0, 0);
  pb->SetValue(pc_shutter_speed, 0, 200.0f);
  pb->SetValue(pc_ISO, 0, 100.0f);
  pb->SetValue(pc_whiteBalance, 0, Color(1, 1, 1));
}
// The gain of each channel for the worked example under the default physical unit. The cases below
// state their gains as multiples of it, so a change to the worked example needs a new value here.
constexpr float g = 0.029853988f;

}  // namespace

TEST(TeskPhysicalCamera, ListsItsClassAndDumpsTheBlockInDescriptorOrder) {
  int status = 0;
  const std::string list = hostprobe("-list", status);
  ASSERT_EQ(status, 0) << list;
  EXPECT_NE(list.find("TeskPhysicalCamera"), std::string::npos) << list;
  EXPECT_NE(list.find("0x405e3fee"), std::string::npos) << list;
  const std::string out = hostprobe("TeskPhysicalCamera -dump", status);
  ASSERT_EQ(status, 0) << out;
  const char* order[] = {"targeted", "film_width", "focal_length", "specify_fov", "fov", "zoom_factor",
                         "horizontal_offset", "vertical_offset", "distortion", "distortion_type", "lens_file",
                         "distortion_map", "f_number", "target_distance", "lens_shift", "lens_shift_auto",
                         "lens_horShift", "specify_focus", "focus_distance", "dof_display_thresh", "exposure",
                         "vignetting", "vignetting_amount", "type", "shutter_speed", "shutter_angle",
                         "shutter_offset", "latency", "ISO", "systemLightingUnits", "whiteBalance",
                         "whiteBalance_preset", "temperature", "use_blades", "blades_number", "blades_rotation",
                         "center_bias", "anisotropy", "use_dof", "use_moblur", "subdivs", "clip_on", "clip_near",
                         "clip_far", "environment_near", "environment_far", "horizon_on", "legacy_ISO",
                         "show_camera_cone"};
  // Each search starts at the previous hit, so a name that is present but too early in the dump
  // fails. The quotes are part of the search text: without them "type" would be found inside
  // "distortion_type" and "fov" inside "specify_fov".
  size_t at = 0;
  for (const char* name : order) {
    SCOPED_TRACE(name);
    const size_t next = out.find("\"" + std::string(name) + "\"", at);
    ASSERT_NE(next, std::string::npos) << out;
    at = next;
  }
  // Counts the list above, so a name dropped from it by mistake fails here.
  EXPECT_EQ(std::size(order), 49u);
}

TEST(TeskPhysicalCamera, ANewCameraIsD65AndAnswersItsSampler) {
  Camera c;
  ASSERT_TRUE(c.cam && c.pb());
  EXPECT_EQ(c.pb()->GetInt(pc_whiteBalance_preset, 0), int(wbD65));
  // The D65 preset is not exactly 6500 K: 6500 * 1.0005563 is about 6503.6 K.
  expectColor(color(c.pb(), pc_whiteBalance), normalised(6500 * 1.0005563f));
  EXPECT_NE(c.cam->GetInterface(I_PHYSICAL_CAMERA_SAMPLER), nullptr);
  // An id the camera does not know must give null, not some default interface.
  EXPECT_EQ(c.cam->GetInterface(ULONG(0x1234)), nullptr);
  EXPECT_EQ(c.cam->SuperClassID(), CAMERA_CLASS_ID);
  EXPECT_FLOAT_EQ(c.cam->getSecondsPerTick(), 1.0f / 4800);
}

// The lens parameters the sampler gets, one table.
TEST(TeskPhysicalCamera, LensParametersFollowTheBlock) {
  // One row is one fresh camera: the frame length and renderer answers form the host, set changes
  // the block, and check reads the result. Rows that do not call workedExample start from the
  // block's defaults.
  struct Case {
    const char* label;
    // The host counts 4800 ticks a second, so 160 ticks a frame is 30 fps and 192 is 25 fps.
    int ticksPerFrame;
    int lensArea, photometric;  // -1: no renderer
    std::function<void(IParamBlock2*)> set;
    // In scene units, here metres; 0 leaves the block's focal_length in force.
    float focalOverride;
    std::function<void(const TUtils::LensParams&)> check;
  };
  const Case cases[] = {
      {"the worked example", 160, -1, -1, workedExample, 0,
       [](const TUtils::LensParams& p) {
         // From the lens equation: 1 / (1 / 0.04 - 1 / 2) = 1 / 24.5 = 0.0408163. The aperture is
         // a diameter, 0.04 / 8 = 0.005, and the shutter is measured in frames, 30 / 200 = 0.15.
         EXPECT_FLOAT_EQ(p.imageDistance, 0.04081633f);
         EXPECT_FLOAT_EQ(p.focalLength, 0.04f);
         EXPECT_FLOAT_EQ(p.aperture, 0.005f);
         EXPECT_FLOAT_EQ(p.shutterLength, 0.15f);
         EXPECT_FLOAT_EQ(p.exposureGain.r, g);
         EXPECT_FLOAT_EQ(p.exposureGain.g, g);
         EXPECT_FLOAT_EQ(p.exposureGain.b, g);
       }},
      {"focal override", 160, -1, -1, workedExample, 0.05f,
       [](const TUtils::LensParams& p) {
         // The override is taken in units and reported in millimetres too, 0.05 m being 50 mm. The
         // f-number stays at 8, so the aperture grows with the focal length, from 0.005 to
         // 0.00625.
         EXPECT_FLOAT_EQ(p.focalLength, 0.05f);
         EXPECT_FLOAT_EQ(p.focalLengthMm, 50);
         EXPECT_FLOAT_EQ(p.aperture, 0.05f / 8);
       }},
      {"exposure off", 160, -1, -1,
       [](IParamBlock2* pb) {
         workedExample(pb);
         // With exposure off the gain is exactly 1 in each channel, whatever the ISO, shutter and
         // f-number say, hence the exact comparison.
         pb->SetValue(pc_exposure, 0, 0);
       },
       0, [](const TUtils::LensParams& p) { EXPECT_EQ(p.exposureGain, TUtils::Color(1, 1, 1)); }},
      {"white balance (2, 1, 1)", 160, -1, -1,
       [](IParamBlock2* pb) {
         workedExample(pb);
         pb->SetValue(pc_whiteBalance, 0, Color(2, 1, 1));
       },
       0,
       [](const TUtils::LensParams& p) {
         // The gain divides by the white balance and then keeps the mean of the channels: the
         // reciprocals are 0.5, 1 and 1, their mean is 0.8333, and dividing by it gives 0.6, 1.2
         // and 1.2.
         EXPECT_FLOAT_EQ(p.exposureGain.r, 0.6f * g);
         EXPECT_FLOAT_EQ(p.exposureGain.g, 1.2f * g);
         EXPECT_FLOAT_EQ(p.exposureGain.b, 1.2f * g);
       }},
      {"movie shutter", 160, -1, -1,
       [](IParamBlock2* pb) {
         pb->SetValue(pc_type, 0, 1);
         pb->SetValue(pc_shutter_angle, 0, 90.0f);
         pb->SetValue(pc_shutter_offset, 0, -45.0f);
       },
       0,
       [](const TUtils::LensParams& p) {
         // Angles are parts of a full turn of one frame: 90 / 360 = 0.25 and -45 / 360 = -0.125. A
         // negative offset is kept as it is.
         EXPECT_FLOAT_EQ(p.shutterLength, 0.25f);
         EXPECT_FLOAT_EQ(p.shutterOffset, -0.125f);
       }},
      {"video shutter at 25 fps", 192, -1, -1,
       [](IParamBlock2* pb) {
         pb->SetValue(pc_type, 0, 2);
         // The latency is in seconds and adds to one whole frame: 1 + 0.02 * 25 = 1.5 frames.
         pb->SetValue(pc_latency, 0, 0.02f);
       },
       0, [](const TUtils::LensParams& p) { EXPECT_FLOAT_EQ(p.shutterLength, 1.5f); }},
      {"type 3 by script", 160, -1, -1, [](IParamBlock2* pb) { pb->SetValue(pc_type, 0, 3); }, 0,
       [](const TUtils::LensParams& p) {
         // A type outside the three known ones, 0 to 2, falls back to a shutter open for one whole
         // frame with no offset.
         EXPECT_FLOAT_EQ(p.shutterLength, 1);
         EXPECT_FLOAT_EQ(p.shutterOffset, 0);
       }},
      {"L false P true", 160, 0, 1, workedExample, 0,
       [](const TUtils::LensParams& p) { EXPECT_FLOAT_EQ(p.exposureGain.r, g); }},
      {"L false P false", 160, 0, 0, workedExample, 0,
       [](const TUtils::LensParams& p) { EXPECT_NEAR(p.exposureGain.r, g * 3.1415927f / 1500, 1e-6f * g); }},
      {"L true", 160, 1, 1, workedExample, 0,
       [](const TUtils::LensParams& p) {
         // P is true here as in the first L row, yet the gain differs, so L picks the form. C is
         // the area of an aperture of radius 0.0025 over the squared image distance, about
         // 0.011786, which makes the gain about 0.005893 instead of g.
         const float C = 3.1415927f * 0.0025f * 0.0025f / (0.04081633f * 0.04081633f);
         EXPECT_FLOAT_EQ(p.exposureGain.r, 100 * C * 0.005f);
       }},
      {"focus at the focal length", 160, -1, -1,
       [](IParamBlock2* pb) {
         pb->SetValue(pc_specify_focus, 0, 1);
         // Written as the same float product so that both sides round alike and meet exactly.
         // There 1 / f - 1 / d is 0 and the image distance would be infinite, so the sampler gets
         // the default distance of 200.
         pb->SetValue(pc_focus_distance, 0, 40 * (0.001f / 1));  // the focal length in units, as the camera computes it
       },
       0, [](const TUtils::LensParams& p) { EXPECT_FLOAT_EQ(p.focusDistance, 200); }},
      {"a white balance of 0", 160, -1, -1,
       [](IParamBlock2* pb) {
         workedExample(pb);
         // A zero channel cannot be divided by. The gain comes out as g, the value for a white
         // balance of (1, 1, 1).
         pb->SetValue(pc_whiteBalance, 0, Color(0, 1, 1));
       },
       0, [](const TUtils::LensParams& p) { EXPECT_FLOAT_EQ(p.exposureGain.r, g); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // Declared before the core and outside the if, because the core keeps a bare pointer to it.
    // Locals end in reverse order, so the camera is deleted first, while its host is still in
    // place, then the core, then the renderer.
    TestRenderer renderer;
    if (k.lensArea >= 0) {
      renderer.lensArea = k.lensArea;
      renderer.photometric = k.photometric;
    }
    TestCore core(k.ticksPerFrame, k.lensArea >= 0 ? &renderer : nullptr);
    Camera c;
    ASSERT_TRUE(c.cam);
    k.set(c.pb());
    k.check(c.lens(0, k.focalOverride));
  }
}

// The tone operator's physical unit scales the photometric form.
TEST(TeskPhysicalCamera, TheToneOperatorsPhysicalUnitScalesTheGain) {
  Camera c;
  workedExample(c.pb());
  // The tone operator is not handed to the camera, so it works by being alive when lens() runs and
  // must be made before that call. Its unit of 3000 is twice the default 1500, hence twice the
  // gain.
  TestTones tones;
  EXPECT_FLOAT_EQ(c.lens().exposureGain.g, 2 * g);
}

TEST(TeskPhysicalCamera, ALongLensPathIsCutTo511Characters) {
  Camera c;
  // Of the 700 characters the first 511 are kept and the last 189 dropped; the load of such a path
  // is not refused.
  const std::string path(700, 'a');
  c.pb()->SetValue(pc_lens_file, 0, path.c_str());
  const TUtils::LensParams p = c.lens();
  // Stops the test on null, since building a std::string from a null pointer is undefined.
  ASSERT_NE(p.lensFile, nullptr);
  EXPECT_EQ(std::string(p.lensFile), path.substr(0, 511));
}

// The couplings the block's changes start.
TEST(TeskPhysicalCamera, WhiteBalancePresetsTemperatureAndFieldOfViewFollowEachOther) {
  Camera c;
  IParamBlock2* pb = c.pb();
  // The steps that follow share one block, so each starts from the state the previous one left.
  pb->SetValue(pc_whiteBalance_preset, 0, int(wbNeutral));
  expectColor(color(pb, pc_whiteBalance), Color(1, 1, 1));
  pb->SetValue(pc_whiteBalance_preset, 0, int(wbDaylight));
  expectColor(color(pb, pc_whiteBalance), Color(0.75f, 0.8863636f, 1));
  // Choosing a preset writes the colour from inside the camera. That write must not count as an
  // outside one, or the preset would jump to "Custom" as soon as it was chosen.
  EXPECT_EQ(pb->GetInt(pc_whiteBalance_preset, 0), int(wbDaylight));
  // An outside write of the colour is "Custom"; choosing "Custom" keeps it.
  pb->SetValue(pc_whiteBalance, 0, Color(0.5f, 0.6f, 0.7f));
  EXPECT_EQ(pb->GetInt(pc_whiteBalance_preset, 0), int(wbCustom));
  expectColor(color(pb, pc_whiteBalance), Color(0.5f, 0.6f, 0.7f));
  // "Temperature" at 6500 is the black body without the D presets' factor.
  pb->SetValue(pc_whiteBalance_preset, 0, int(wbTemperature));
  const Color t6500 = color(pb, pc_whiteBalance);
  expectColor(t6500, normalised(6500));
  const Color d65 = normalised(6500 * 1.0005563f);
  // The two temperatures lie about 3.6 K apart, so the reds must differ, but by less than 0.001.
  // Together the two checks catch both a factor applied to the wrong preset and a wrong
  // temperature.
  EXPECT_NE(t6500.r, d65.r);
  EXPECT_NEAR(t6500.r, d65.r, 1e-3);
  // A scripted temperature under another preset rewrites the colour and keeps the preset.
  pb->SetValue(pc_whiteBalance_preset, 0, int(wbD50));
  // The last write wins for the colour: D50 has just set its own, and 3000 K replaces it although
  // the preset is not "Temperature".
  pb->SetValue(pc_temperature, 0, 3000.0f);
  EXPECT_EQ(pb->GetInt(pc_whiteBalance_preset, 0), int(wbD50));
  expectColor(color(pb, pc_whiteBalance), normalised(3000));

  // specify_fov off: the film gate rewrites fov; on: fov rewrites focal_length.
  pb->SetValue(pc_film_width, 0, 36.0f);
  // With film and focal length both 36, half the film over the focal length is 0.5, and 2 *
  // atan(0.5) is about 53.13 degrees.
  pb->SetValue(pc_focal_length, 0, 36.0f);
  const float fov = pb->GetFloat(pc_fov, 0);
  EXPECT_NEAR(fov, 2 * std::atan(0.5f) * 180 / 3.1415927f, 0.05f);
  pb->SetValue(pc_specify_fov, 0, 1);
  // The same relation the other way round: 18 / tan(45 degrees) = 18, so focal_length drops from
  // 36 to 18.
  pb->SetValue(pc_fov, 0, 90.0f);
  EXPECT_NEAR(pb->GetFloat(pc_focal_length, 0), 18.0f, 0.05f);
}

// Chunk 0x0300 round trips; older versions are upgraded after the load; a damaged chunk is refused.
TEST(TeskPhysicalCamera, SavedVersionsLoadAndUpgrade) {
  // Builds the bytes of a file that holds nothing but a version chunk with a four-byte number.
  // Loading it leaves the block's parameters alone, so what changes afterwards comes from the
  // upgrade.
  auto saved = [](int version) {
    ChunkWriter w;
    w.BeginChunk(kVersionChunk);
    ULONG n = 0;
    const int32_t v = version;
    w.Write(&v, sizeof v, &n);
    w.EndChunk();
    return w.fileBytes();
  };
  {
    Camera c;
    ChunkWriter w;
    ASSERT_EQ(c.cam->Save(&w), IO_OK);
    Camera back;
    ChunkReader in(w.fileBytes(), "camera.thost");
    ASSERT_TRUE(in.checkHeader());
    ASSERT_EQ(back.cam->Load(&in), IO_OK);
    // What Save writes is already the current version, so it reads back as 2 before post-load
    // callbacks run.
    EXPECT_EQ(back.cam->fileVersion, 2);
  }
  for (int version : {0, 1, 2}) {
    SCOPED_TRACE(version);
    Camera c;
    IParamBlock2* pb = c.pb();
    // Values are set before the load so that the upgrade has something to keep or clear. This
    // write also turns the preset to "Custom", which is expected again below.
    pb->SetValue(pc_whiteBalance, 0, Color(0.9f, 0.8f, 0.7f));
    pb->SetValue(pc_lens_horShift, 0, 0.3f);
    pb->SetValue(pc_horizontal_offset, 0, 0.1f);
    pb->SetValue(pc_vertical_offset, 0, 0.2f);
    ChunkReader in(saved(version), "old.thost");
    ASSERT_TRUE(in.checkHeader());
    ASSERT_EQ(c.cam->Load(&in), IO_OK);
    // The upgrade waits for this call and then marks the camera as version 2. Version 0 gets
    // legacy_ISO on and systemLightingUnits off; versions 1 and 2 end with the opposite.
    in.runPostLoadCallbacks();
    EXPECT_EQ(c.cam->fileVersion, 2);
    expectColor(color(pb, pc_whiteBalance), Color(0.9f, 0.8f, 0.7f));
    EXPECT_EQ(pb->GetInt(pc_legacy_ISO, 0), version == 0 ? 1 : 0);
    EXPECT_EQ(pb->GetInt(pc_systemLightingUnits, 0), version == 0 ? 0 : 1);
    EXPECT_EQ(pb->GetInt(pc_whiteBalance_preset, 0), int(wbCustom));
    // Below version 2 the horizontal shift and both offsets are cleared to 0. From version 2 they
    // keep 0.3, 0.1 and 0.2.
    const float kept = version >= 2 ? 1.0f : 0.0f;
    EXPECT_FLOAT_EQ(pb->GetFloat(pc_lens_horShift, 0), 0.3f * kept);
    EXPECT_FLOAT_EQ(pb->GetFloat(pc_horizontal_offset, 0), 0.1f * kept);
    EXPECT_FLOAT_EQ(pb->GetFloat(pc_vertical_offset, 0), 0.2f * kept);
  }
  // A version chunk of two bytes is refused.
  ChunkWriter w;
  w.BeginChunk(kVersionChunk);
  ULONG n = 0;
  // The number itself is a valid version, so it is the chunk's size, two bytes instead of four,
  // that makes Load fail.
  const int16_t shortVersion = 2;
  w.Write(&shortVersion, sizeof shortVersion, &n);
  w.EndChunk();
  Camera c;
  ChunkReader in(w.fileBytes(), "cut.thost");
  ASSERT_TRUE(in.checkHeader());
  EXPECT_NE(c.cam->Load(&in), IO_OK);
}

namespace {
// A map of fixed red and green, or its own (u, 1 - v) read back.
class FixedMap : public Texmap {
public:
  explicit FixedMap(bool echo, float r = 0, float g = 0) : echo(echo), r(r), g(g) {}
  // Red and green carry the film position as fractions of the width and height. In echo mode the
  // map returns the coordinates it was asked at, so a mapper that converts both ways consistently
  // gives back its input.
  AColor EvalColor(ShadeContext& sc) override {
    if (!echo) return AColor(r, g, 0, 1);
    const Point3 uvw = sc.UVW(0);
    return AColor(uvw.x, uvw.y, 0, 1);
  }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
  bool echo;
  float r, g;
};
}  // namespace

TEST(TeskPhysicalCamera, TheDistortionMapperReadsTheFilmPositionFromTheMap) {
  Camera c;
  double x = 0, y = 0;
  // No map: the identity.
  ASSERT_EQ(c.cam->mapPoint(3.5, 7.25, x, y, 64, 32), 1);
  EXPECT_EQ(x, 3.5);
  EXPECT_EQ(y, 7.25);
  auto* echo = new FixedMap(true);
  c.pb()->SetValue(pc_distortion_type, 0, 3);
  c.pb()->SetValue(pc_distortion_map, 0, echo);
  // Writing the parameter must update the pointer the camera itself holds, since mapPoint reads
  // through the camera and not through a new lens() call.
  EXPECT_EQ(c.cam->distortionMap, echo);
  // The camera is its own mapper. The cast matters because a base class's part may sit at another
  // address than the camera object.
  EXPECT_EQ(c.lens().distortionMapper, static_cast<TUtils::DistortionMapper*>(c.cam));
  struct Case {
    double x, y, ex, ey;
  };
  // The first point must return unchanged: if v were flipped on one way alone, 7.25 of 32 would
  // come back as 24.75. At the edges the fractions are held within 0.000001 and 0.999999, so 0
  // becomes 0.000064 and 64 becomes 63.999936.
  const Case cases[] = {{3.5, 7.25, 3.5, 7.25}, {0, 0, 64 * 0.000001, 32 * 0.000001}, {64, 32, 64 * 0.999999, 32 * 0.999999}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.x);
    c.cam->mapPoint(k.x, k.y, x, y, 64, 32);
    // The tolerance is smaller than the least edge shift, 32 * 0.000001 = 0.000032, so a missing
    // limit at the edges would show.
    EXPECT_NEAR(x, k.ex, 1e-5);
    EXPECT_NEAR(y, k.ey, 1e-5);
  }
  auto* centre = new FixedMap(false, 0.5f, 0.5f);
  c.pb()->SetValue(pc_distortion_map, 0, centre);
  // A second map replaces the first. It answers 0.5 everywhere, so whatever point goes in, the
  // middle of the 64 by 32 film comes out, exactly (32, 16).
  c.cam->mapPoint(1, 30, x, y, 64, 32);
  EXPECT_EQ(x, 32);
  EXPECT_EQ(y, 16);
  double u = 0, v = 0;
  // Film points pass through unchanged even while a map is set; the distortion acts in mapPoint.
  c.cam->mapFilmPoint(0.25, -0.1, u, v, 64, 32);
  EXPECT_EQ(u, 0.25);
  EXPECT_EQ(v, -0.1);
}

namespace {
// Half open: x1 and y1 lie outside, so quadrants that meet at w / 2 or h / 2 share no pixel.
struct Region {
  int x0, y0, x1, y1;
};
// Averages over the pixels and their first three channels together. The region must hold at least
// one pixel, or the division is 0 / 0.
double meanOf(const TUtils::Image& im, const Region& r) {
  double sum = 0;
  for (int y = r.y0; y < r.y1; y++)
    for (int x = r.x0; x < r.x1; x++)
      for (int k = 0; k < 3; k++) sum += im.pixel(x, y)[k];
  return sum / (3.0 * (r.x1 - r.x0) * (r.y1 - r.y0));
}
}  // namespace

// scenes/hostcamera.json through the host camera, and the same scene through
// CameraPhysical with the matching parameters (its photometric scale π / 1500
// stands for the host's physical scale): the same picture within the noise,
// exposure included; the corners darker than the middle (vignetting).
TEST(TeskPhysicalCamera, RendersAsCameraPhysicalDoes) {
  TUtils::TempFolder dir;
  const std::string scene = std::string(TESK_SOURCE_DIR) + "/scenes/hostcamera.json";
  // Halves the samples to save time and points the scene at the built library by its full path.
  // Both edits look for exact text in the scene file, and an empty result stops the test.
  const std::string host = TUtils::editedText(
      scene, {{"\"samples\": 16", "\"samples\": 8"},
              {"teskphysicalcamera2011.so", std::string(TESK_HOST_PLUGIN_DIR) + "/teskphysicalcamera2011.so"}});
  ASSERT_FALSE(host.empty());
  // These searches depend on the scene file's line breaks and indentation, so reformatting it
  // makes the asserts below fail.
  const size_t from = host.find("{\n   \"type\": \"HostCamera\"");
  ASSERT_NE(from, std::string::npos);
  const size_t to = host.find("\n  },", from);
  ASSERT_NE(to, std::string::npos);
  // Swaps the whole HostCamera object for a units object and a CameraPhysical. The cut resumes at
  // to + 4, past the newline, two spaces and closing brace, so the comma that follows is kept. The
  // scale 0.0020943951 is π / 1500.
  const std::string twin =
      host.substr(0, from) +
      R"({"type": "SettingsUnitsInfo", "name": "units", "params": {"meters_scale": 1, "photometric_scale": 0.0020943951}},
  {"type": "CameraPhysical", "name": "camera", "params": {"film_width": 36, "focal_length": 50, "f_number": 1,
   "specify_focus": 1, "focus_distance": 2, "shutter_speed": 500, "ISO": 100, "white_balance": [1, 1, 1],
   "vignetting": 1, "use_dof": 1, "subdivs": 4, "exposure": 1}})" +
      host.substr(to + 4);
  const std::string plugins = "-q -plugindir \"" + std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR + "\"";
  const TUtils::RunResult a = TUtils::runRender(plugins + " -o " + dir.file("host.exr") + " " + dir.write("host.json", host));
  ASSERT_EQ(a.exitCode, 0) << a.errors;
  const TUtils::RunResult b = TUtils::runRender(plugins + " -o " + dir.file("twin.exr") + " " + dir.write("twin.json", twin));
  ASSERT_EQ(b.exitCode, 0) << b.errors;
  const TUtils::Image hi = TUtils::readImage(dir.file("host.exr")), pi = TUtils::readImage(dir.file("twin.exr"));
  // Sizes are compared first because one set of regions, built from the host picture, indexes both
  // images.
  ASSERT_EQ(hi.width, pi.width);
  ASSERT_EQ(hi.height, pi.height);
  const int w = hi.width, h = hi.height;
  // The whole picture, its quadrants and its middle third. A shifted or mirrored view, or a
  // different vignetting, can leave the overall mean alike but not these parts.
  const Region regions[] = {{0, 0, w, h}, {0, 0, w / 2, h / 2}, {w / 2, 0, w, h / 2}, {0, h / 2, w / 2, h},
                            {w / 2, h / 2, w, h}, {w / 3, h / 3, 2 * w / 3, 2 * h / 3}};
  for (const Region& r : regions) {
    SCOPED_TRACE(std::to_string(r.x0) + "," + std::to_string(r.y0) + " to " + std::to_string(r.x1) + "," +
                 std::to_string(r.y1));
    const double mh = meanOf(hi, r), mp = meanOf(pi, r);
    // Two black pictures would agree, so some light is demanded first.
    EXPECT_GT(mh, 0.01);
    // The allowance is 3 percent plus a small floor for dark regions: at a mean of 0.1 it is
    // 0.005.
    EXPECT_NEAR(mh, mp, 0.03 * mp + 0.002);
  }
}

// A parameter that would divide by zero is said once a frame and replaced by its default.
TEST(TeskPhysicalCamera, ZeroGuardsAreSaidOnceAFrame) {
  Camera c;
  c.pb()->SetValue(pc_specify_focus, 0, 1);
  c.pb()->SetValue(pc_focus_distance, 0, 40 * (0.001f / 1));
  c.pb()->SetValue(pc_whiteBalance, 0, Color(1, 0, 1));
  // Both calls meet both zero guards, so four occasions must leave two entries, in the order
  // focus, then white balance.
  c.lens();
  c.lens();
  EXPECT_EQ(c.cam->warnings(), (std::vector<std::string>{"focus_distance", "whiteBalance"}));
  // The end of a frame empties the list, which lets the next frame report the same parameter
  // again.
  c.cam->frameEnd(nullptr);
  EXPECT_TRUE(c.cam->warnings().empty());
}

// A lens file that cannot be read is said, naming it, and the picture renders undistorted.
TEST(TeskPhysicalCamera, AnUnreadableLensFileIsSaidAndTheRenderGoesOn) {
  TUtils::TempFolder dir;
  // A path inside the fresh temporary folder that is never written, so it cannot exist by chance.
  const std::string missing = dir.file("missing.lens");
  const std::string scene = R"({"render": {"width": 16, "height": 16, "samples": 1,
  "camera": {"position": [0, 0, 3], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 45}},
 "plugins": [{"type": "HostCamera", "name": "camera", "params": {"library": ")" +
                            std::string(TESK_HOST_PLUGIN_DIR) + R"(/teskphysicalcamera2011.so",
   "class": "TeskPhysicalCamera", "set": ["distortion_type=2", "lens_file=)" + missing + R"("]}}]})";
  const TUtils::RunResult r = TUtils::runRender("-q -plugindir \"" + std::string(TESK_PLUGIN_DIR) + "\" -o " +
                                                dir.file("lens.exr") + " " + dir.write("lens.json", scene));
  // An unreadable file is reported but is not fatal: the exit code stays 0, and the message, which
  // must name class, parameter and path, comes through in spite of -q.
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_NE(r.errors.find("TeskPhysicalCamera: parameter \"lens_file\", file \"" + missing + "\""), std::string::npos)
      << r.errors;
}

// The camera on a host node: scenes/hostcamera.json (the node looking at its
// target node, focused at the target's distance) against the same camera on
// a free node turned by hand to the same view and focused by focus_distance,
// with the scene's camera block moved away (the node's view stands): the
// same picture within the noise.
TEST(TeskPhysicalCamera, OnAHostNodeTheNodeGivesTheView) {
  TUtils::TempFolder dir;
  const std::string scene = std::string(TESK_SOURCE_DIR) + "/scenes/hostcamera.json";
  // Quarters the pixel count and halves the samples. The line breaks and spaces belong to the text
  // that is searched for in the scene.
  const std::string small = "\"width\": 96,\n  \"height\": 54,\n  \"samples\": 8";
  const std::string host = TUtils::editedText(
      scene, {{"\"width\": 192,\n  \"height\": 108,\n  \"samples\": 16", small},
              {"teskphysicalcamera2011.so", std::string(TESK_HOST_PLUGIN_DIR) + "/teskphysicalcamera2011.so"}});
  ASSERT_FALSE(host.empty());
  // The look-at frame of the view from (0, 0.05, 0) towards (0.15, 0, -3), y up.
  using TUtils::Vector;
  // Target minus eye: (0.15, 0, -3) - (0, 0.05, 0) = (0.15, -0.05, -3).
  const Vector forward = TUtils::normalize(Vector(0.15f, -0.05f, -3));
  // The order of the cross products matters: looking along -z with y up gives right as +x. The
  // second product needs no normalising, as its factors are unit vectors at right angles.
  const Vector right = TUtils::normalize(TUtils::crossf(forward, Vector(0, 1, 0))), up = TUtils::crossf(right, forward);
  auto triple = [](const Vector& v) {
    char text[96];
    // Nine significant digits carry a float through text without loss, so the written matrix is
    // the computed one.
    std::snprintf(text, sizeof text, "[%.9g, %.9g, %.9g]", v.x, v.y, v.z);
    return std::string(text);
  };
  const size_t from = host.find("\"subdivs=4\"\n    ]");
  ASSERT_NE(from, std::string::npos);
  const size_t to = host.find("\n  },", from);
  ASSERT_NE(to, std::string::npos);
  // Replaces the end of the set list and the rest of the params with a focus and a transform. Its
  // rows are right, up and the reversed forward, as the camera looks along its own -z. The added
  // text closes params but not the plugin object, so the tail starts at to and brings that brace.
  std::string free = host.substr(0, from) + "\"subdivs=4\", \"specify_focus=1\", \"focus_distance=2\"],\n" +
                     "    \"transform\": {\"matrix\": [" + triple(right) + ", " + triple(up) + ", " +
                     triple(forward * -1.0f) +
                     "], \"offset\": [0, 0.05, 0]}}" + host.substr(to);
  const std::string block = "\"position\": [\n    0,\n    0.05,\n    0\n   ]";
  const size_t at = free.find(block);
  ASSERT_NE(at, std::string::npos);
  // If the view were still taken from the scene's camera block, the second picture would now be
  // seen from (0, 3, 6) and the regions would differ.
  free.replace(at, block.size(), "\"position\": [0, 3, 6]");
  const std::string plugins = "-q -plugindir \"" + std::string(TESK_PLUGIN_DIR) + ";" + TESK_TEST_PLUGIN_DIR + "\"";
  const TUtils::RunResult a =
      TUtils::runRender(plugins + " -o " + dir.file("target.exr") + " " + dir.write("target.json", host));
  ASSERT_EQ(a.exitCode, 0) << a.errors;
  const TUtils::RunResult b =
      TUtils::runRender(plugins + " -o " + dir.file("free.exr") + " " + dir.write("free.json", free));
  ASSERT_EQ(b.exitCode, 0) << b.errors;
  const TUtils::Image ti = TUtils::readImage(dir.file("target.exr")), fi = TUtils::readImage(dir.file("free.exr"));
  // Shows that the smaller size reached the renderer in both runs.
  ASSERT_EQ(ti.width, 96);
  ASSERT_EQ(fi.width, 96);
  const int w = ti.width, h = ti.height;
  const Region regions[] = {{0, 0, w, h}, {0, 0, w / 2, h / 2}, {w / 2, 0, w, h / 2}, {0, h / 2, w / 2, h},
                            {w / 2, h / 2, w, h}, {w / 3, h / 3, 2 * w / 3, 2 * h / 3}};
  for (const Region& r : regions) {
    SCOPED_TRACE(std::to_string(r.x0) + "," + std::to_string(r.y0) + " to " + std::to_string(r.x1) + "," +
                 std::to_string(r.y1));
    const double mt = meanOf(ti, r), mf = meanOf(fi, r);
    EXPECT_GT(mt, 0.01);
    // Tighter than the comparison with CameraPhysical, since the same camera class renders both
    // pictures: at a mean of 0.1 the allowance is 0.002.
    EXPECT_NEAR(mt, mf, 0.01 * mt + 0.001);
  }
}

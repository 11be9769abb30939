// The built CameraPhysical library: its parameter listing, the lens it
// evaluates from its parameters (units, shutter, exposure, white balance,
// field of view, the parameter cache), the settings it writes and leaves
// alone, the divisions by zero it refuses, lens files reaching the log while
// the frame stays undistorted, and the texture distortion on eight threads.
#include "cameras/cameraphysical/tests/CameraPhysicalRig.h"
#include "cameras/physical/tests/LensTestFiles.h"
#include "platform/core/ThreadManager.h"
#include "platform/core/TeskEvent.h"
#include "platform/testing/StubCamera.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace TUtils {
namespace {

const double pi = std::numbers::pi;

// Hands the command to a shell, so args splits at spaces and a plug-in folder with a space in its
// path would arrive as two arguments. The 2>&1 folds the error stream into the result, so whatever
// paramdump complains about shows up in the comparison that fails. When the pipe cannot be opened
// the result is an empty string.
std::string runParamdump(const std::string& args) {
  std::string out;
  const std::string command = std::string(TESK_BIN_DIR) + "/paramdump " + args + " 2>&1";
  if (FILE* p = popen(command.c_str(), "r")) {
    // The buffer is only the size of one read: longer output is appended piece by piece until
    // fread returns 0. The count n is passed along because fread does not terminate the text.
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// Compares the whole listing character for character, so adding, removing or reordering a
// parameter, or changing a default or a description, means changing the expected text with it.
TEST(CameraPhysical, ParamdumpListsTheParametersInOrderWithTheirDefaultsAndDescriptions) {
  const std::string expected =
      "Parameters for plugin 'CameraPhysical'\n"
      "  type: integer = 0, 0-still camera; 1-movie camera; 2- video camera\n"
      "  film_width: float = 36, film gate in mm\n"
      "  focal_length: float = 40, focal length in mm\n"
      "  zoom_factor: float = 1, zoom factor\n"
      "  distortion: float = 0, distortion\n"
      "  distortion_type: integer = 0, 0-quadratic; 1-cubic; 2-lens file; 3-texture\n"
      "  f_number: float = 8, f-stop\n"
      "  lens_shift: float = 0, lens shift\n"
      "  shutter_speed: float = 300, the shutter speed\n"
      "  shutter_angle: float = 180, shutter angle in degrees\n"
      "  shutter_offset: float = 0, shutter offset in degrees\n"
      "  latency: float = 0\n"
      "  ISO: float = 200\n"
      "  specify_focus: bool = false\n"
      "  focus_distance: float = 200, focus distance in mm\n"
      "  targeted: bool = true, 1-specify a target distance; 0-target distance not specified\n"
      "  target_distance: float = 200, target distance\n"
      "  dof_display_threshold: float = 0.001, display threshold for depth-of-field\n"
      "  exposure: bool = true, 1- exposure color correction; 0-disable exposure color correction\n"
      "  white_balance: color = Color(1, 1, 1)\n"
      "  vignetting: float = 1, Strength of vignetting effect\n"
      "  blades_enable: bool = false, 1- enable Bokeh effects; 0- disable Bokeh effects\n"
      "  blades_num: integer = 5, number of blades - 0 means its disabled\n"
      "  blades_rotation: float = 0, blade rotation in radians\n"
      "  center_bias: float = 0, center bias\n"
      "  anisotropy: float = 0, Bokeh anisotropy\n"
      "  use_dof: bool = false\n"
      "  use_moblur: bool = false\n"
      "  subdivs: integer = 6\n"
      "  dont_affect_settings: bool = false, This is here so we can suppress a PhysicalCamera node from affecting "
      "the main TeskRenderer sequence and frame data.\n"
      "  lens_file: string = \"\", LENS file with camera lens-type image distortion description\n"
      "  specify_fov: bool = false, true to use explicit field of view and false to use the focal length\n"
      "  fov: float = 1.5708, the FOV value (in radians) to use when specify_fov is true\n"
      "  horizontal_shift: float = 0, the horizontal lens shift\n"
      "  horizontal_offset: float = 0, The horizontal offset\n"
      "  vertical_offset: float = 0, The vertical offset\n"
      "  distortion_tex: acolor texture\n";
  EXPECT_EQ(runParamdump(std::string("-plugindir ") + TESK_PLUGIN_DIR + " CameraPhysical"), expected);
  // The -list output is only searched for the name, so other plug-ins in the same folder do not
  // matter here.
  const std::string list = runParamdump(std::string("-plugindir ") + TESK_PLUGIN_DIR + " -list");
  EXPECT_NE(list.find("CameraPhysical"), std::string::npos) << list;
}

// The exposure gain of the thin lens: 1/120 over the effective f-number
// squared, times ISO and the exposure time.
double expectedGain(double fNumber, double focal, double focus, double iso, double seconds) {
  // h is the image distance of the thin-lens equation, and N simplifies to fNumber * (1 + h /
  // focus). With f/8, focal 0.04 and focus 200, h is 0.040008 and N is 8.0016, which at ISO 200
  // and 1/300 s gives a gain of about 8.68e-5. Focal and focus must be in the same unit, and focus
  // must differ from both 0 and focal, or the formula divides by zero.
  const double h = focal * focus / (focus - focal), N = fNumber * (1 + focus / h) / (focus / h);
  return 0.008333334 / (N * N) * iso * seconds;
}

TEST(CameraPhysical, EvaluatesTheLensFromItsParametersAndTheScenesUnits) {
  struct Case {
    const char* label;
    std::vector<std::pair<const char*, TeskParamValue>> params;
    double gainR, gainG, gainB;  // in units of the default gain
    float duration;              // the shutter in frames (motion blur on)
    float intervalCentre;        // the shutter's centre after the frame time
  };
  const double g0 = expectedGain(8, 0.04, 200, 200, 1.0 / 300);
  // At 30 frames per second the default 1/300 s is 0.1 frame, centred 0.05 frame after the start.
  // The movie case opens 180/360 of a frame, 1/60 s, hence five times the default gain; its offset
  // of 90 degrees is 0.25 frame, and half the opening adds 0.25, so the centre lies at 0.5 frame.
  // White (2, 1, 1) gives the reciprocals 0.5, 1, 1, scaled to a sum of 3: 0.6, 1.2, 1.2. With
  // exposure off the gain is plainly 1, written 1 / g0 because the loop multiplies by g0.
  const Case cases[] = {
      {"defaults", {}, 1, 1, 1, 0.1f, 0.05f / 30},
      {"white balance (2, 1, 1)", {{"white_balance", TeskParamValue::ofColor(Color(2, 1, 1))}}, 0.6, 1.2, 1.2, 0.1f,
       0.05f / 30},
      {"white balance without exposure",
       {{"white_balance", TeskParamValue::ofColor(Color(2, 1, 1))}, {"exposure", TeskParamValue::ofBool(false)}},
       1 / g0, 1 / g0, 1 / g0, 0.1f, 0.05f / 30},
      {"movie 180 / 90", {{"type", TeskParamValue::ofInt(1)}, {"shutter_angle", TeskParamValue::ofFloat(180)},
                          {"shutter_offset", TeskParamValue::ofFloat(90)}},
       5, 5, 5, 0.5f, 0.5f / 30},
      {"type 3", {{"type", TeskParamValue::ofInt(3)}}, 10, 10, 10, 1, 0.5f},
      {"ISO 800, f/4", {{"ISO", TeskParamValue::ofFloat(800)}, {"f_number", TeskParamValue::ofFloat(4)}},
       expectedGain(4, 0.04, 200, 800, 1.0 / 300) / g0, expectedGain(4, 0.04, 200, 800, 1.0 / 300) / g0,
       expectedGain(4, 0.04, 200, 800, 1.0 / 300) / g0, 0.1f, 0.05f / 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new rig for each case keeps one case's parameters from reaching the next.
    PhysicalRig rig;
    ASSERT_NE(rig.plugin, nullptr);
    // Both effects are off by default; they are switched on so that the checks on the motion blur
    // and depth-of-field records below have something to see.
    rig.set("use_moblur", TeskParamValue::ofBool(true));
    rig.set("use_dof", TeskParamValue::ofBool(true));
    for (const auto& [name, value] : c.params) rig.set(name, value);
    rig.begin();
    ASSERT_NE(rig.camera, nullptr);
    const Color gain = rig.camera->getColorMultiplier();
    // The tolerance is relative to the expected gain. The gains are near 1e-4, so a fixed
    // tolerance of 1e-5 would let an error of ten percent pass.
    EXPECT_NEAR(gain.r, c.gainR * g0, 1e-5 * c.gainR * g0);
    EXPECT_NEAR(gain.g, c.gainG * g0, 1e-5 * c.gainG * g0);
    EXPECT_NEAR(gain.b, c.gainB * g0, 1e-5 * c.gainB * g0);
    EXPECT_NEAR(rig.sdata().motionBlur.duration, c.duration, 1e-6);
    EXPECT_NEAR(rig.sdata().motionBlur.intervalCenter, c.intervalCentre, 1e-6);
    EXPECT_EQ(rig.sdata().dof.on, 1);
    EXPECT_EQ(rig.sdata().motionBlur.on, 1);
    EXPECT_EQ(rig.sdata().dof.subdivs, 6);
    // Film 0.036, focal length 0.04, aperture 0.005 in metres; the image header in millimetres.
    const PhysicalCameraRecord& record = rig.fdata().physicalCamera;
    EXPECT_FLOAT_EQ(record.filmWidth, 36);
    EXPECT_FLOAT_EQ(record.focalLength, 40);
    // Turning one side into a std::string makes this a comparison of text; two plain char pointers
    // would be compared by address.
    const float fNumber = c.label == std::string("ISO 800, f/4") ? 4 : 8;
    EXPECT_FLOAT_EQ(record.fNumber, fNumber);
    // The expected aperture is the focal length over the f-number: 0.04 / 8 = 0.005, or 0.01 for
    // the f/4 case.
    EXPECT_NEAR(rig.fdata().aperture, 0.04 / fNumber, 1e-8);
    EXPECT_FLOAT_EQ(rig.fdata().focalDist, 200);
    // The view follows from the image distance and not from the bare focal length: h = 0.040008
    // gives 2 * atan(0.036 / 0.080016), about 0.846 radians.
    const double h = 0.04 * 200 / 199.96;
    EXPECT_NEAR(rig.fdata().fov, 2 * std::atan(0.036 / (2 * h)), 1e-6);
    rig.end();
  }
}

TEST(CameraPhysical, ScenesInCentimetresConvertTheFilmAndTheFocalLength) {
  PhysicalRig rig;
  // The rig's constructor sets a scale of 1, so the new scale has to be in place before begin()
  // evaluates the lens.
  rig.sdata().unitsInfo.metersScale = 0.01;
  rig.begin();
  // The 40 mm and 36 mm parameters become 4 and 3.6 scene units, while the target distance of 200
  // is taken in scene units as it stands. So h is 800 / 196 = 4.0816 and the view about 0.831
  // radians, slightly narrower than in metres, where the target is much farther off relative to
  // the focal length.
  const double f = 4, W = 3.6, g = 200, h = f * g / (g - f);
  EXPECT_NEAR(rig.fdata().fov, 2 * std::atan(W / (2 * h)), 1e-6);
  EXPECT_FLOAT_EQ(rig.fdata().physicalCamera.focalLength, 40);
  EXPECT_NEAR(rig.camera->getColorMultiplier().r, expectedGain(8, f, g, 200, 1.0 / 300), 1e-9);
  rig.end();
}

TEST(CameraPhysical, TheFieldOfViewSearchMeetsSixtyDegreesOrRunsOutAbove178) {
  struct Case {
    const char* label;
    double target, fov;  // the fov parameter and the frame's expected view
  };
  // Sixty degrees is within reach: h = 1.8 / tan(30 degrees) = 3.118, which is a focal length of
  // about 3.07 cm. For 179 degrees the frame is expected to report 3.1101768 radians, about 178.2
  // degrees, instead of the view asked for.
  const Case cases[] = {{"60 degrees", pi / 3, pi / 3}, {"179 degrees", 179 * pi / 180, 3.1101768}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PhysicalRig rig;
    // In centimetres the search's 24 halvings resolve the view within 1e-5.
    rig.sdata().unitsInfo.metersScale = 0.01;
    rig.set("specify_fov", TeskParamValue::ofBool(true));
    rig.set("fov", TeskParamValue::ofFloat(c.target));
    rig.begin();
    EXPECT_NEAR(rig.fdata().fov, c.fov, 1e-5);
    // The focal length found, through the thin-lens equation, gives that view.
    const double f = rig.fdata().physicalCamera.focalLength / 10.0, g = 200, h = f * g / (g - f);
    // The threshold of 3 radians only tells the two cases apart: 60 degrees is 1.047 and 179
    // degrees is 3.124.
    if (c.target < 3) {
      EXPECT_NEAR(2 * std::atan(3.6 / (2 * h)), c.fov, 1e-5);
    } else {
      EXPECT_LT(f, 0.001);  // the search ended at its lower bound
    }
    rig.end();
  }
}

TEST(CameraPhysical, TimesCloserThanAMicrosecondShareOneEvaluation) {
  // The focal length doubles within 1e-6 of the frame time.
  PhysicalRig rig;
  // The third key holds the value at 80 from 1e-6 on, so any later time in the first second reads
  // 80, and a time halfway up the ramp, 5e-7, reads 60.
  rig.keys("focal_length", {{0.0, TeskParamValue::ofFloat(40)}, {1e-6, TeskParamValue::ofFloat(80)},
                            {1.0, TeskParamValue::ofFloat(80)}});
  rig.begin();
  const float atZero = rig.fdata().fov;
  rig.fdata().t = 5e-7;
  rig.settings()->setupFrameData(rig.fdata());
  // The comparison is exact on purpose. A fresh evaluation at 5e-7 would use 60 mm and give a
  // clearly narrower view than the 40 mm of time 0.
  EXPECT_EQ(rig.fdata().fov, atZero);  // the entry of time 0 answers
  // 2e-6 is more than a microsecond from time 0, so the lens is evaluated again and finds 80 mm.
  rig.fdata().t = 2e-6;
  rig.settings()->setupFrameData(rig.fdata());
  const double h = 0.08 * 200 / 199.92;
  EXPECT_NEAR(rig.fdata().fov, 2 * std::atan(0.036 / (2 * h)), 1e-6);
  rig.end();
  // A new frame evaluates afresh.
  rig.fdata().t = 5e-7;
  // The same time that was answered from time 0 above now gives the view of 60 mm, because end()
  // and begin() lie between and nothing was evaluated at time 0 in this frame.
  rig.begin();
  EXPECT_NEAR(rig.fdata().fov, 2 * std::atan(0.036 / (2 * (0.06 * 200 / 199.94))), 1e-5);
  rig.end();
}

// (A negative frame rate is refused the same way.)
TEST(CameraPhysical, AValueThatWouldDivideByZeroIsReportedOnceAndReplacedByItsDefault) {
  struct Case {
    const char* label;
    const char* param;
    TeskParamValue value;
    const char* named;  // what the warning names
    double metersScale = 1;
    float framesPerSecond = 0;  // of the output settings, when no parameter is set
  };
  // Rows without a parameter name set the frame rate instead, and their value goes unused. A
  // target at the focal length makes focus - focal zero; a target of 0 makes the image distance
  // zero, as does a focal length of 0.
  const Case cases[] = {
      {"f_number", "f_number", TeskParamValue::ofFloat(0), "f_number"},
      {"shutter_speed", "shutter_speed", TeskParamValue::ofFloat(0), "shutter_speed"},
      {"white_balance", "white_balance", TeskParamValue::ofColor(Color(1, 0, 1)), "white_balance"},
      // In millimetres the focal length is 40 scene units exactly.
      {"target at the focal length", "target_distance", TeskParamValue::ofFloat(40), "target_distance", 0.001},
      {"target at the lens", "target_distance", TeskParamValue::ofFloat(0), "target_distance"},
      {"frame rate", nullptr, TeskParamValue::ofFloat(0), "frames per second"},
      {"negative frame rate", nullptr, TeskParamValue::ofFloat(0), "frames per second (output settings) is not positive",
       1, -25},
      {"focal length", "focal_length", TeskParamValue::ofFloat(0), "focal_length"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The reference must share the case's scale, since the default gain depends on it. In
    // millimetres the focal length is 40 units against a target of 200, so N is 8 * (1 + 40 / 160)
    // = 10, where in metres it is 8.0016.
    PhysicalRig reference;
    reference.sdata().unitsInfo.metersScale = c.metersScale;
    reference.begin();
    const Color defaultGain = reference.camera->getColorMultiplier();
    reference.end();
    PhysicalRig rig;
    rig.sdata().unitsInfo.metersScale = c.metersScale;
    if (c.param) rig.set(c.param, c.value);
    else rig.sdata().outputOptions.framesPerSecond = c.framesPerSecond;
    rig.begin();
    const Color gain = rig.camera->getColorMultiplier();
    EXPECT_TRUE(std::isfinite(gain.r) && std::isfinite(gain.g) && std::isfinite(gain.b));
    // Matching the reference shows that the default took the refused value's place; a finite gain
    // alone could come from any substitute.
    EXPECT_NEAR(gain.r, defaultGain.r, 1e-6 * defaultGain.r);
    EXPECT_NEAR(gain.g, defaultGain.g, 1e-6 * defaultGain.g);
    EXPECT_TRUE(std::isfinite(rig.fdata().fov) && rig.fdata().fov > 0) << rig.fdata().fov;
    TraceRay ray;
    // The lens sample lies off the centre, and both the direction and the origin of the ray are
    // then checked for infinities and NaN.
    ASSERT_TRUE(rig.ray(17, 33, ray, 0.7f, 0.2f));
    EXPECT_TRUE(std::isfinite(ray.dir.x) && std::isfinite(ray.p.x));
    const std::vector<std::string> warnings = rig.lines(ProgressCallback::lineWarning);
    // begin() passes through two set-ups and two begin hooks, and all of them together may warn
    // only once.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"cam\""), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(c.named), std::string::npos) << warnings[0];
    rig.end();
    rig.begin();  // once more in the next frame
    // The rig's progress keeps its entries across frames, so the count of 2 is one warning from
    // each begin().
    EXPECT_EQ(rig.lines(ProgressCallback::lineWarning).size(), 2u);
    rig.end();
  }
}

// A camera that is not the plug-in's, standing in the slot.
class OtherCamera : public StubCamera {};

TEST(CameraPhysical, InstallsItsCameraAndWithdrawsItUnlessToldToLeaveTheSettingsAlone) {
  {
    PhysicalRig rig;
    rig.begin();
    ASSERT_NE(rig.camera, nullptr);
    EXPECT_EQ(rig.camera->isPerspective(), 1);
    rig.end();
    EXPECT_EQ(rig.sdata().camera, nullptr);  // renderEnd withdrew it
  }
  {
    PhysicalRig rig;
    rig.set("dont_affect_settings", TeskParamValue::ofBool(true));
    OtherCamera other;
    rig.sdata().camera = &other;
    // An arbitrary mark that the lens would not produce by default; finding it unchanged after
    // begin() shows that the frame's view was left alone.
    rig.fdata().fov = 0.25f;
    rig.begin();
    EXPECT_EQ(rig.sdata().camera, &other);
    EXPECT_EQ(rig.fdata().fov, 0.25f);
    rig.end();
    EXPECT_EQ(rig.sdata().camera, &other);  // no setCameraRaySampler at renderEnd

    // The projection set-up installs the camera in records of its own all the same.
    TeskRenderer own;
    own.getFrameData().output.imgWidth = 320;
    own.getFrameData().output.imgHeight = 240;
    rig.projection()->setupSequenceData(own.getSequenceData());
    ASSERT_NE(own.getSequenceData().camera, nullptr);
    rig.projection()->setupFrameData(own.getFrameData());
    EXPECT_NEAR(own.getFrameData().fov, 2 * std::atan(0.036 / (2 * (0.04 * 200 / 199.96))), 1e-6);
  }
  {
    // With dont_affect_settings the plug-in's own hooks drive the camera in
    // the records of a projection set-up, and leave the core's alone.
    PhysicalRig rig;
    // The calls are spelled out instead of using begin() and end(), because the hooks are checked
    // one at a time. They receive the rig's renderer throughout, yet the effects are expected in
    // the records of own.
    rig.set("dont_affect_settings", TeskParamValue::ofBool(true));
    rig.set("use_dof", TeskParamValue::ofBool(true));
    rig.set("f_number", TeskParamValue::ofFloat(2));
    TeskRenderer own;
    own.getFrameData().output.imgWidth = 320;
    own.getFrameData().output.imgHeight = 240;
    rig.projection()->setupSequenceData(own.getSequenceData());
    rig.projection()->setupFrameData(own.getFrameData());
    rig.settings()->setupSequenceData(rig.sdata());
    rig.tesk()->renderBegin(&rig.renderer);
    EXPECT_EQ(own.getSequenceData().dof.on, 1);  // the camera's renderBegin
    EXPECT_EQ(rig.sdata().dof.on, 0);
    rig.settings()->setupFrameData(rig.fdata());
    // Set after setupFrameData, so the check below covers frameBegin alone.
    rig.fdata().fov = 0.25f;
    rig.tesk()->frameBegin(&rig.renderer);
    EXPECT_FLOAT_EQ(own.getFrameData().physicalCamera.fNumber, 2);  // the camera's frameBegin
    // The 8 is what the rig's own record holds untouched; the parameter was set to 2 so that a
    // write to the wrong record would show.
    EXPECT_FLOAT_EQ(rig.fdata().physicalCamera.fNumber, 8);
    EXPECT_EQ(rig.fdata().fov, 0.25f);
    TeskCamera* installed = own.getSequenceData().camera;
    TraceRay ray;
    double a, b;
    EXPECT_TRUE(installed->getScreenRay(160, 120, 0, 0, 0, ray, a, b, nullptr, nullptr));
    rig.tesk()->frameEnd(&rig.renderer);
    rig.tesk()->renderEnd(&rig.renderer);
  }
}

// The undistorted camera's rays of a few pixels.
std::vector<TraceRay> plainRays(const std::vector<std::pair<double, double>>& pixels) {
  PhysicalRig rig;
  rig.begin();
  std::vector<TraceRay> rays;
  for (const auto& [x, y] : pixels) {
    TraceRay r;
    EXPECT_TRUE(rig.ray(x, y, r));
    rays.push_back(r);
  }
  rig.end();
  return rays;
}

// The positions assume the rig's default 320 by 240 image: the centre of a corner pixel, the exact
// image centre, which scaling about the centre leaves in place, and two uneven positions that
// would reveal swapped or mirrored axes.
const std::vector<std::pair<double, double>> samplePixels = {{0.5, 0.5}, {160, 120}, {300.25, 17.5}, {41, 229}};

// Compares directions only; the origins of the rays are not looked at.
void expectSameRay(const TraceRay& a, const TraceRay& b, double tolerance) {
  EXPECT_NEAR(a.dir.x, b.dir.x, tolerance);
  EXPECT_NEAR(a.dir.y, b.dir.y, tolerance);
  EXPECT_NEAR(a.dir.z, b.dir.z, tolerance);
}

TEST(CameraPhysical, BadLensFilesReachTheLogAndTheFrameRendersUndistorted) {
  const std::vector<TraceRay> plain = plainRays(samplePixels);
  TempFolder folder;
  for (const BadLensFile& c : badLensFiles()) {
    if (c.reader != LensReader::init) continue;  // the camera opens every lens file through init
    SCOPED_TRACE(c.label);
    const std::string path = c.text == "<none>" ? folder.file("missing.lens") : folder.write("bad.lens", c.text);
    PhysicalRig rig;
    rig.set("distortion_type", TeskParamValue::ofInt(2));
    rig.set("lens_file", TeskParamValue::ofText(path));
    // Counted right before begin() and compared right after, so a reader that gives up on a file
    // without closing it is noticed.
    const int filesBefore = openFileCount();
    rig.begin();
    EXPECT_EQ(openFileCount(), filesBefore);
    const std::vector<std::string> errors = rig.lines(ProgressCallback::lineError);
    ASSERT_EQ(errors.size(), 1u);
    std::string message = c.message;
    // Messages in the table may carry a %s where the reader prints the path; the first one is
    // filled in here.
    if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, path);
    // The reader's own text, after the camera, its parameter and the file.
    std::string expected = "CameraPhysical \"cam\": parameter \"lens_file\", file \"" + path + "\": [" + c.source + "] " + message;
    // The logged line ends in exactly one newline, whether or not the reader's message brought its
    // own.
    if (expected.back() != '\n') expected += "\n";
    EXPECT_EQ(errors[0], expected);
    for (size_t i = 0; i < samplePixels.size(); i++) {
      TraceRay r;
      ASSERT_TRUE(rig.ray(samplePixels[i].first, samplePixels[i].second, r));
      expectSameRay(r, plain[i], 1e-7);
    }
    rig.end();
  }
}

TEST(CameraPhysical, ALensProfileBendsTheRaysByTheEntryOfItsFocalLength) {
  TempFolder folder;
  // The default focal length of 40 selects the first entry. The second one has a k0 far from the
  // first, so picking or blending the wrong entry would move the rays well beyond the tolerance.
  const std::string path = folder.write("lens.trlens",
                                        "version 0.2\n"
                                        "# Calibration photo #1 begin\nfocalLength=40\nk0=1.1\n"
                                        "# Calibration photo #1 end\n"
                                        "# Calibration photo #2 begin\nfocalLength=80\nk0=0.5\n"
                                        "# Calibration photo #2 end\n");
  PhysicalRig rig;
  rig.set("distortion_type", TeskParamValue::ofInt(2));
  rig.set("lens_file", TeskParamValue::ofText(path));
  rig.begin();
  EXPECT_TRUE(rig.lines(ProgressCallback::lineError).empty());
  // k0 = 1.1 traces pixel p through the undistorted pixel centre + 1.1 (p - centre).
  std::vector<std::pair<double, double>> scaled;
  // Pixel (0.5, 0.5) becomes (-15.45, -11.45), outside the image, so the undistorted camera has to
  // answer for such positions too. The centre (160, 120) maps to itself.
  for (const auto& [x, y] : samplePixels) scaled.push_back({160 + 1.1 * (x - 160), 120 + 1.1 * (y - 120)});
  const std::vector<TraceRay> expected = plainRays(scaled);
  for (size_t i = 0; i < samplePixels.size(); i++) {
    SCOPED_TRACE(i);
    TraceRay r;
    ASSERT_TRUE(rig.ray(samplePixels[i].first, samplePixels[i].second, r));
    expectSameRay(r, expected[i], 1e-5);
  }
  rig.end();
}

TEST(CameraPhysical, AConstantDistortionTextureTracesEveryPixelThroughTheCentre) {
  PhysicalRig rig;
  rig.set("distortion_type", TeskParamValue::ofInt(3));
  // Red and green act as the position in the image as a fraction of its size: 0.5 and 0.5 are
  // pixel (160, 120), whatever pixel asks.
  rig.set("distortion_tex", TeskParamValue::ofAColor(AColor(0.5f, 0.5f, 0, 1)));
  rig.begin();
  TraceRay centre;
  ASSERT_TRUE(rig.ray(160, 120, centre));
  for (const auto& [x, y] : samplePixels) {
    TraceRay r;
    ASSERT_TRUE(rig.ray(x, y, r));
    expectSameRay(r, centre, 1e-7);
  }
  rig.end();

  // Without a texture the type renders undistorted.
  const std::vector<TraceRay> plain = plainRays(samplePixels);
  PhysicalRig bare;
  bare.set("distortion_type", TeskParamValue::ofInt(3));
  bare.begin();
  for (size_t i = 0; i < samplePixels.size(); i++) {
    TraceRay r;
    ASSERT_TRUE(bare.ray(samplePixels[i].first, samplePixels[i].second, r));
    expectSameRay(r, plain[i], 1e-7);
  }
  bare.end();
}

LoadedLibrary& textureLibrary() {
  static LoadedLibrary lib(std::string(TESK_TEST_PLUGIN_DIR) + "/tesk_TestTextures.so");
  return lib;
}

// Rays of many pixels traced as jobs of the published thread manager, each
// job on its own render thread.
class RayJob : public ThreadProcedure {
public:
  // The job keeps references to the camera, the output and the event, so all three must outlive
  // its run. The output must already have its full size: each job writes only its own range of
  // elements, which is why no lock is needed.
  RayJob(TeskCamera& c, int first, int count, std::vector<TraceRay>& out, CountdownEvent& done)
      : camera(c), first(first), count(count), out(out), done(done) {}
  void run() override {
    for (int i = first; i < first + count; i++) {
      double minT, maxT;
      RayDerivatives d;
      TraceRay r;
      // An index counts pixels row by row: 641 is column 1 of row 2, traced at (1.5, 2.5). A
      // refused ray leaves its element as it was, which the comparison in the test would then
      // show.
      if (camera.getScreenRay(i % 320 + 0.5, (i / 320) % 240 + 0.5, 0, 0, 0, r, minT, maxT, &d, nullptr)) out[size_t(i)] = r;
    }
    // Signalled last, after the job's rays are stored, since the waiting test reads them as soon
    // as the count is complete.
    done.done();
  }

private:
  TeskCamera& camera;
  int first, count;
  std::vector<TraceRay>& out;
  CountdownEvent& done;
};

TEST(CameraPhysical, EightRenderThreadsEvaluateTheDistortionTextureEachInItsOwnContext) {
  PluginDesc* texDesc = textureLibrary().find("TestReferenceTexture");
  ASSERT_NE(texDesc, nullptr);
  Plugin* texture = texDesc->newPlugin(nullptr);
  ThreadManager threads(8);
  PhysicalRig rig;
  // The thread manager has to be in the sequence data before begin(), so that the set-ups and
  // begin hooks already find it there.
  rig.sdata().threadManager = &threads;
  rig.set("distortion_type", TeskParamValue::ofInt(3));
  rig.set("distortion_tex", TeskParamValue::ofPlugin(texture));
  rig.begin();
  const int total = 320 * 240;
  std::vector<TraceRay> rays(static_cast<size_t>(total));
  CountdownEvent done;
  // The event is given its count before any job is queued, because a job may finish before the
  // next one is even handed over.
  done.start(8);
  std::vector<std::unique_ptr<RayJob>> jobs;
  // 76800 pixels divide evenly into 9600 per job, 30 full rows each, so no pixel is left out or
  // traced twice. The vector owns the jobs while the manager works on raw pointers, so it must
  // live until the wait below is over.
  for (int j = 0; j < 8; j++) jobs.push_back(std::make_unique<RayJob>(*rig.camera, j * total / 8, total / 8, rays, done));
  for (auto& j : jobs) threads.queueJob(j.get(), 0);
  while (done.wait(1000) == 1) {
  }
  // The identity texture leaves every pixel where it was.
  PhysicalRig plain;
  plain.begin();
  // Checks about 790 of the pixels. The step of 97 shares no factor with the width of 320, so the
  // samples wander over all columns and reach into every job's range.
  for (int i = 0; i < total; i += 97) {
    SCOPED_TRACE(i);
    TraceRay r;
    ASSERT_TRUE(plain.ray(i % 320 + 0.5, (i / 320) % 240 + 0.5, r));
    expectSameRay(rays[size_t(i)], r, 2e-6);
  }
  plain.end();
  rig.end();
  texDesc->deletePlugin(texture);
}

}  // namespace
}  // namespace TUtils

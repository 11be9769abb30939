// Image sampler, colour mapping, options, motion blur, displacement, light
// tree, sampler, raycaster, render channels, units and the current frame:
// what each copies, with its derived values and its records by identifier.
#include "platform/core/RecordingProgress.h"
#include "raycast/settings/tests/SettingsTestSupport.h"

#include <cstring>

namespace settingstest {
namespace {

// Checks what each settings class writes into the renderer's sequence data and frame data. Plain
// copies go through checkEachParameterReachesItsField, which takes pairs of a parameter name and a
// reader for the field it should land in. Whatever needs a closer look goes through runCases: a
// label, the parameters to set, an optional preset that prepares the renderer before the set-up,
// and a check that reads the result. Presets give fields values the set-up must replace or leave
// alone, or detach a record to show what happens without it. This macro builds a reader in which s
// stands for the sequence data.
#define SEQ(param, expr) \
  Field { param, [](TeskRenderer& r) { TeskSequenceData& s = r.getSequenceData(); return double(expr); } }

// The fields that map one to one come first, then the two that are worked out from the sampler
// type and its flags. The reserved field has no parameter; the preset gives it a recognisable
// value.
TEST(SettingsCopy, SettingsImageSampler) {
  checkEachParameterReachesItsField(
      "SettingsImageSampler",
      {SEQ("type", s.imageSampler.type), SEQ("fixed_subdivs", s.imageSampler.fixedSubdivs),
       SEQ("dmc_minSubdivs", s.imageSampler.dmcMinSubdivs), SEQ("dmc_maxSubdivs", s.imageSampler.dmcMaxSubdivs),
       SEQ("dmc_threshold", s.imageSampler.dmcThreshold),
       SEQ("subdivision_minRate", s.imageSampler.subdivisionMinRate),
       SEQ("subdivision_maxRate", s.imageSampler.subdivisionMaxRate),
       SEQ("subdivision_threshold", s.imageSampler.subdivisionThreshold),
       SEQ("subdivision_jitter", s.imageSampler.subdivisionJitter),
       SEQ("subdivision_edges", s.imageSampler.subdivisionEdges),
       SEQ("subdivision_normals", s.imageSampler.subdivisionNormals),
       SEQ("subdivision_normals_threshold", s.imageSampler.subdivisionNormalsThreshold)},
      [](TeskRenderer& r) { r.getSequenceData().imageSampler.reserved = 31; });

  // The two derived fields for each sampler type and flag combination.
  struct Derived {
    // The inputs: the sampler type and the four flags, of which a given type uses at most two.
    int type, fixedFilter, dmcFilter, dmcShow, subdivShow;
    // The results expected in perPixelFilteringMode and showSamples.
    int filteringMode, showSamples;
  };
  // Type 0 takes its filtering from the fixed flag and type 1 from the dmc flag: off gives mode 1,
  // on gives mode 2. Type 2 and the unknown types 5 and -1 give mode 1 whatever the flags say.
  // Samples are shown only for type 1 with the dmc flag or type 2 with the subdivision flag, so
  // {1, 0, 1, 1, 0} gives 2 and 1, while {0, 1, 0, 1, 1} gives 2 and 0.
  const Derived rows[] = {
      {0, 0, 1, 1, 1, 1, 0}, {0, 1, 0, 1, 1, 2, 0}, {1, 1, 0, 0, 1, 1, 0}, {1, 0, 1, 1, 0, 2, 1},
      {2, 1, 1, 0, 1, 1, 1}, {2, 1, 1, 1, 0, 1, 0}, {5, 1, 1, 1, 1, 1, 0}, {-1, 1, 1, 1, 1, 1, 0},
  };
  std::vector<Case> cases;
  for (const Derived& d : rows) {
    // All four flags are set in each row, including those the type must ignore. The check captures
    // the row by value because it runs after this loop has ended.
    cases.push_back({"derived filtering mode and sample display",
                     {{"type", I(d.type)},
                      {"fixed_per_pixel_filtering", B(d.fixedFilter)},
                      {"dmc_per_pixel_filtering", B(d.dmcFilter)},
                      {"dmc_show_samples", B(d.dmcShow)},
                      {"subdivision_show_samples", B(d.subdivShow)}},
                     [](TeskRenderer& r) { r.getSequenceData().imageSampler.reserved = 31; },
                     [d](TeskRenderer& r, Object&) {
                       const ImageSamplerFields& s = r.getSequenceData().imageSampler;
                       EXPECT_EQ(s.perPixelFilteringMode, d.filteringMode) << "type " << d.type;
                       EXPECT_EQ(s.showSamples, d.showSamples) << "type " << d.type;
                       // An unknown type such as 5 or -1 is copied as it stands; only the derived
                       // fields fall back.
                       EXPECT_EQ(s.type, d.type);
                       // The set-up must write around this field instead of replacing the whole
                       // group.
                       EXPECT_EQ(s.reserved, 31);
                     }});
  }
  runCases("SettingsImageSampler", cases);
}

// The two multipliers belong to the frame data, so their readers are written out instead of using
// SEQ. The exposure is a colour and cannot be compared as one double, so it gets its own case.
TEST(SettingsCopy, SettingsColorMapping) {
  checkEachParameterReachesItsField(
      "SettingsColorMapping",
      {SEQ("type", s.colorMapping.type), SEQ("affect_background", s.colorMapping.affectBackground),
       SEQ("clamp_output", s.colorMapping.clampOutput), SEQ("subpixel_mapping", s.colorMapping.subpixelMapping),
       SEQ("gamma", s.colorMapping.gamma), SEQ("adaptation_only", s.colorMapping.adaptationOnly),
       SEQ("clamp_level", s.colorMapping.clampLevel), SEQ("linearWorkflow", s.colorMapping.linearWorkflow),
       Field{"dark_mult", [](TeskRenderer& r) { return double(r.getFrameData().darkMult); }},
       Field{"bright_mult", [](TeskRenderer& r) { return double(r.getFrameData().brightMult); }}});
  runCases("SettingsColorMapping",
           {{"exposure reaches the frame's exposure record",
             {{"exposure", C(0.5f, 2.0f, 4.0f)}},
             nullptr,
             [](TeskRenderer& r, Object&) {
               // Three different values show up swapped channels, and all are exact in a float, so
               // plain equality is enough.
               const Color& e = r.getFrameData().exposure.exposure;
               EXPECT_EQ(e.r, 0.5f);
               EXPECT_EQ(e.g, 2.0f);
               EXPECT_EQ(e.b, 4.0f);
             }},
            {"without the exposure record the multipliers are still written",
             {{"exposure", C(3, 3, 3)}, {"dark_mult", F(0.25)}, {"bright_mult", F(8)}},
             [](TeskRenderer& r) { r.getFrameData().removeInterface(&r.getFrameData().exposure); },
             [](TeskRenderer& r, Object&) {
               // The exposure record is detached from the lookup but is still a member of the
               // frame data, so the check can read it directly. The multipliers do not depend on
               // it and must arrive.
               EXPECT_EQ(r.getFrameData().darkMult, 0.25f);
               EXPECT_EQ(r.getFrameData().brightMult, 8.0f);
               // The parameter asked for 3; the 1 shows that nothing was written to the detached
               // record.
               EXPECT_EQ(r.getFrameData().exposure.exposure.r, 1.0f);
             }},
            {"the frame set-up evaluates the parameters again",
             {{"dark_mult", F(0.25)}},
             nullptr,
             [](TeskRenderer& r, Object& o) {
               // The set-up has already run with 0.25. Changing the parameter and calling only the
               // frame set-up must give 0.75, which a value remembered from the sequence set-up
               // would not.
               o.set("dark_mult", F(0.75));
               o.settings()->setupFrameData(r.getFrameData());
               EXPECT_EQ(r.getFrameData().darkMult, 0.75f);
             }}});
}

// Besides the plain copies, gi_dontRenderImage is tested apart, because its result also depends on
// what the field held before the set-up.
TEST(SettingsCopy, SettingsOptions) {
  checkEachParameterReachesItsField(
      "SettingsOptions",
      {SEQ("geom_displacement", s.options.geomDisplacement), SEQ("geom_doHidden", s.options.geomDoHidden),
       SEQ("light_doLights", s.options.lightDoLights), SEQ("light_doShadows", s.options.lightDoShadows),
       SEQ("light_doDefaultLights", s.options.lightDoDefaultLights), SEQ("light_onlyGI", s.options.lightOnlyGI),
       SEQ("light_doHiddenLights", s.options.lightDoHiddenLights),
       SEQ("mtl_reflectionRefraction", s.options.mtlReflectionRefraction),
       SEQ("mtl_limitDepth", s.options.mtlLimitDepth), SEQ("mtl_maxDepth", s.options.mtlMaxDepth),
       SEQ("mtl_doMaps", s.options.mtlDoMaps), SEQ("mtl_filterMaps", s.options.mtlFilterMaps),
       SEQ("mtl_filterMapsForSecondaryRays", s.options.mtlFilterMapsForSecondaryRays),
       SEQ("mtl_transpMaxLevels", s.options.mtlTranspMaxLevels),
       SEQ("mtl_transpCutoff", s.options.mtlTranspCutoff), SEQ("mtl_glossy", s.options.mtlGlossy),
       SEQ("gi_dontRenderImage", s.options.dontRenderImage), SEQ("mtl_override_on", s.options.mtlOverrideOn),
       SEQ("ray_bias", s.options.rayBias), SEQ("misc_lowThreadPriority", s.options.miscLowThreadPriority),
       SEQ("geom_backfaceCull", s.options.geomBackfaceCull)});

  // The image switch: a 2 set by the core stays; anything else takes the parameter.
  struct Switch {
    // The value in the field before the set-up runs.
    int preset;
    // The value of the parameter.
    bool given;
    int expected;
  };
  // Only exactly 2 is kept: with the parameter off, a preset of 2 stays 2, but 1 and 7 both become
  // 0. With it on, 0 becomes 1 and 2 still stays.
  const Switch rows[] = {{2, false, 2}, {2, true, 2}, {1, false, 0}, {0, true, 1}, {7, false, 0}};
  std::vector<Case> cases;
  for (const Switch& sw : rows)
    cases.push_back({"image switch",
                     {{"gi_dontRenderImage", B(sw.given)}},
                     [sw](TeskRenderer& r) { r.getSequenceData().options.dontRenderImage = sw.preset; },
                     [sw](TeskRenderer& r, Object&) {
                       EXPECT_EQ(r.getSequenceData().options.dontRenderImage, sw.expected) << "preset " << sw.preset;
                     }});
  runCases("SettingsOptions", cases);
}

// One subdivs parameter feeds two fields, so it is listed twice with different readers. The camera
// switch and the shutter efficiency live in records of their own, apart from the motionBlur group,
// and can therefore be missing while the group is there.
TEST(SettingsCopy, SettingsMotionBlur) {
  checkEachParameterReachesItsField(
      "SettingsMotionBlur",
      {SEQ("on", s.motionBlur.on), SEQ("geom_samples", s.motionBlur.geomSamples), SEQ("subdivs", s.motionBlur.subdivs),
       SEQ("subdivs", s.motionBlur.subdivs2), SEQ("low_samples", s.motionBlur.lowSamples),
       SEQ("duration", s.motionBlur.duration), SEQ("interval_center", s.motionBlur.intervalCenter),
       SEQ("bias", s.motionBlur.bias), SEQ("camera_motion_blur", s.cameraMotionBlur.cameraMotionBlur),
       SEQ("shutter_efficiency", s.shutterEfficiency.shutterEfficiency)});
  runCases("SettingsMotionBlur",
           {{"subdivs 9 in both fields; camera switch 5 is the byte 1",
             {{"subdivs", I(9)}, {"camera_motion_blur", I(5)}},
             [](TeskRenderer& r) { r.getSequenceData().cameraMotionBlur.cameraMotionBlur = 0; },
             [](TeskRenderer& r, Object&) {
               // Both copies must follow the parameter; updating only one would leave the two
               // fields in disagreement.
               EXPECT_EQ(r.getSequenceData().motionBlur.subdivs, 9);
               EXPECT_EQ(r.getSequenceData().motionBlur.subdivs2, 9);
               // The preset cleared this to 0, since a new renderer already holds 1 and the check
               // would otherwise pass without any write. The 5 must be reduced to a truth value,
               // not stored as a number.
               EXPECT_EQ(r.getSequenceData().cameraMotionBlur.cameraMotionBlur, 1);
             }},
            {"without the two records the group is still written",
             {{"on", B(true)}, {"camera_motion_blur", B(false)}, {"shutter_efficiency", F(0.25)}},
             [](TeskRenderer& r) {
               // Both records stay members of the sequence data; removing them only stops them
               // from being found by identifier.
               TeskSequenceData& s = r.getSequenceData();
               s.removeInterface(&s.cameraMotionBlur);
               s.removeInterface(&s.shutterEfficiency);
             },
             [](TeskRenderer& r, Object&) {
               EXPECT_EQ(r.getSequenceData().motionBlur.on, 1);
               // The parameters were false and 0.25, so finding 1 and 1.0 here shows that neither
               // detached record was written.
               EXPECT_EQ(r.getSequenceData().cameraMotionBlur.cameraMotionBlur, 1);
               EXPECT_EQ(r.getSequenceData().shutterEfficiency.shutterEfficiency, 1.0f);
             }}});
}

// The defaults are checked against a group that was filled beforehand, so they have to be written
// by the set-up and cannot be left over from the renderer's own initial values.
TEST(SettingsCopy, SettingsDefaultDisplacement) {
  checkEachParameterReachesItsField(
      "SettingsDefaultDisplacement",
      {SEQ("override_on", s.defaultDisplacement.overrideOn), SEQ("edgeLength", s.defaultDisplacement.edgeLength),
       SEQ("viewDependent", s.defaultDisplacement.viewDependent),
       SEQ("maxSubdivs", s.defaultDisplacement.maxSubdivs), SEQ("tightBounds", s.defaultDisplacement.tightBounds),
       SEQ("amount", s.defaultDisplacement.amount), SEQ("relative", s.defaultDisplacement.relative)});
  runCases("SettingsDefaultDisplacement",
           {{"all defaults",
             {},
             [](TeskRenderer& r) { r.getSequenceData().defaultDisplacement = DefaultDisplacementFields{0, 0, 0, 0, 0, 0, 9}; },
             [](TeskRenderer& r, Object&) {
               // The preset differs from the expected default in all seven fields (0 in the first
               // six, 9 in the last), so any field left unwritten fails its line below.
               const DefaultDisplacementFields& d = r.getSequenceData().defaultDisplacement;
               EXPECT_EQ(d.overrideOn, 1);
               EXPECT_EQ(d.edgeLength, 4.0f);
               EXPECT_EQ(d.viewDependent, 1);
               EXPECT_EQ(d.maxSubdivs, 256);
               EXPECT_EQ(d.tightBounds, 1);
               EXPECT_EQ(d.amount, 1.0f);
               EXPECT_EQ(d.relative, 0);
             }}});
}

// These settings are handed over by a call on a receiver object, which counts its calls and keeps
// the settings it was given. That is why there is no field-by-field check, only whole cases.
TEST(SettingsCopy, SettingsLightTree) {
  runCases("SettingsLightTree",
           {{"the receiver gets one record",
             {{"on", I(3)}, {"solids_enabled", I(2)}, {"build_quality", I(1)}},
             nullptr,
             [](TeskRenderer& r, Object&) {
               const LightTreeReceiver& t = r.getSequenceData().lightTree;
               // One set-up must make exactly one call; a second would show here even if it
               // carried the same values.
               EXPECT_EQ(t.numCalls, 1);
               // The switch is a truth value, so 3 arrives as 1. The next one is a plain integer
               // and keeps its 2.
               EXPECT_EQ(t.settings.on, 1);
               EXPECT_EQ(t.settings.solidsEnabled, 2);
               EXPECT_EQ(t.settings.buildQuality, 1);
             }},
            {"defaults",
             {},
             nullptr,
             [](TeskRenderer& r, Object&) {
               const LightTreeReceiver& t = r.getSequenceData().lightTree;
               // A tree that is switched off is still reported to the receiver; the call is not
               // skipped when on is 0.
               EXPECT_EQ(t.numCalls, 1);
               EXPECT_EQ(t.settings.on, 0);
               EXPECT_EQ(t.settings.solidsEnabled, 1);
               EXPECT_EQ(t.settings.buildQuality, 0);
             }},
            {"without the receiver nothing happens",
             {{"on", B(true)}},
             [](TeskRenderer& r) { r.getSequenceData().removeInterface(&r.getSequenceData().lightTree); },
             [](TeskRenderer& r, Object&) { EXPECT_EQ(r.getSequenceData().lightTree.numCalls, 0); }}});
}

// The reserved field sits between copied fields and has no parameter, so the set-up has to leave
// it as it found it.
TEST(SettingsCopy, SettingsDMCSampler) {
  auto presetUntouched = [](TeskRenderer& r) { r.getSequenceData().dmcSampler.reserved = 4242; };
  checkEachParameterReachesItsField(
      "SettingsDMCSampler",
      {SEQ("time_dependent", s.dmcSampler.timeDependent), SEQ("adaptive_amount", s.dmcSampler.adaptiveAmount),
       SEQ("adaptive_threshold", s.dmcSampler.adaptiveThreshold),
       SEQ("adaptive_min_samples", s.dmcSampler.adaptiveMinSamples), SEQ("subdivs_mult", s.dmcSampler.subdivsMult),
       SEQ("path_sampler_type", s.dmcSampler.pathSamplerType)},
      presetUntouched);
  runCases("SettingsDMCSampler", {{"defaults; the skipped field is untouched",
                                   {},
                                   [](TeskRenderer& r) {
                                     // The 9 differs from each of the six defaults, so a missed
                                     // write is visible; 4242 marks the one field that must
                                     // survive.
                                     r.getSequenceData().dmcSampler = DMCSamplerFields{9, 4242, 9, 9, 9, 9, 9};
                                   },
                                   [](TeskRenderer& r, Object&) {
                                     const DMCSamplerFields& s = r.getSequenceData().dmcSampler;
                                     EXPECT_EQ(s.timeDependent, 0);
                                     EXPECT_EQ(s.reserved, 4242);
                                     // The expected value is a float literal because the field is
                                     // compared exactly; 0.85 as a double would not be equal to
                                     // it.
                                     EXPECT_EQ(s.adaptiveAmount, 0.85f);
                                     EXPECT_EQ(s.adaptiveThreshold, 0.005f);
                                     EXPECT_EQ(s.adaptiveMinSamples, 8);
                                     EXPECT_EQ(s.subdivsMult, 1.0f);
                                     EXPECT_EQ(s.pathSamplerType, 2);
                                   }}});
}

// The values are handed on as given. A limit on the tree depth, if one is wanted, has to be
// applied by whoever reads the field.
TEST(SettingsCopy, SettingsRaycaster) {
  checkEachParameterReachesItsField(
      "SettingsRaycaster", {SEQ("maxLevels", s.raycaster.maxLevels), SEQ("minLeafSize", s.raycaster.minLeafSize),
                            SEQ("faceLevelCoef", s.raycaster.faceLevelCoef),
                            SEQ("dynMemLimit", s.raycaster.dynMemLimit), SEQ("optLevel", s.raycaster.optLevel)});
  runCases("SettingsRaycaster",
           {{"defaults",
             {},
             [](TeskRenderer& r) { r.getSequenceData().raycaster = RaycasterFields{1, 1, 1, 1, 1}; },
             [](TeskRenderer& r, Object&) {
               // The preset filled all five fields with 1, which is none of the defaults, so each
               // line below proves a write.
               const RaycasterFields& c = r.getSequenceData().raycaster;
               EXPECT_EQ(c.maxLevels, 60);
               EXPECT_EQ(c.minLeafSize, 0.0f);
               EXPECT_EQ(c.faceLevelCoef, 2.0f);
               EXPECT_EQ(c.dynMemLimit, 500);
               EXPECT_EQ(c.optLevel, 0);
             }},
            {"no clamping here",
             {{"maxLevels", I(250)}},
             nullptr,
             [](TeskRenderer& r, Object&) { EXPECT_EQ(r.getSequenceData().raycaster.maxLevels, 250); }}});
}

// This setting has no group of its own: the field lies directly in the sequence data.
TEST(SettingsCopy, SettingsRenderChannels) {
  checkEachParameterReachesItsField("SettingsRenderChannels",
                                    {SEQ("unfiltered_fragment_method", s.unfilteredFragmentMethod)});
}

// The three scales can be read as doubles, but the up direction is a vector and needs a case of
// its own. The units live in a record found by identifier, and its absence is the one condition
// here that produces a warning.
TEST(SettingsCopy, SettingsUnitsInfo) {
  checkEachParameterReachesItsField("SettingsUnitsInfo",
                                    {SEQ("meters_scale", s.unitsInfo.metersScale),
                                     SEQ("photometric_scale", s.unitsInfo.photometricScale),
                                     SEQ("seconds_scale", s.unitsInfo.secondsScale)});
  runCases("SettingsUnitsInfo",
           {{"up direction and the scales widened to double",
             {{"scene_upDir", V(0, 1, 0)}, {"photometric_scale", F(0.1)}},
             nullptr,
             [](TeskRenderer& r, Object&) {
               const UnitsInfoRecord& u = r.getSequenceData().unitsInfo;
               // Only one component is set, so a mix-up of the axes shows. The vector is compared
               // part by part.
               EXPECT_EQ(u.upDir.x, 0.0f);
               EXPECT_EQ(u.upDir.y, 1.0f);
               EXPECT_EQ(u.upDir.z, 0.0f);
               // The parameter is a float and the record a double. Widening keeps the float's
               // rounding error, about 0.1000000015, so a comparison with plain 0.1 would fail.
               EXPECT_EQ(u.photometricScale, double(0.1f));
             }},
            {"no units record: nothing written, one warning",
             {{"meters_scale", F(0.01)}},
             [](TeskRenderer& r) {
               TeskSequenceData& s = r.getSequenceData();
               s.removeInterface(&s.unitsInfo);
               // The log is allocated on the heap because it must outlive this preset; the check
               // below reads it and then deletes it.
               s.progress = new RecordingProgress;
             },
             [](TeskRenderer& r, Object&) {
               // The cast holds because the preset stored exactly this type in the pointer.
               auto* log = static_cast<RecordingProgress*>(r.getSequenceData().progress);
               // The scale keeps its initial 1.0 and does not take the 0.01 of the parameter, so
               // the missing record stops the copy.
               EXPECT_EQ(r.getSequenceData().unitsInfo.metersScale, 1.0);
               std::vector<std::string> lines;
               // Only whole lines of the warning kind count; anything else in the log does not
               // affect the result.
               for (const auto& e : log->entries())
                 if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning)
                   lines.push_back(e.text);
               // Stops the test before the element access below when the list is empty.
               ASSERT_EQ(lines.size(), 1u);
               EXPECT_EQ(lines[0], "[SettingsUnitsInfo] Cannot get EXT_SDATA_UNITSINFO interface.\n");
               delete log;
               // Cleared so that the renderer is not left with a pointer to the deleted log.
               r.getSequenceData().progress = nullptr;
             }},
            {"no units record and no log object: nothing happens",
             {},
             [](TeskRenderer& r) { r.getSequenceData().removeInterface(&r.getSequenceData().unitsInfo); },
             [](TeskRenderer& r, Object&) { EXPECT_EQ(r.getSequenceData().unitsInfo.metersScale, 1.0); }}});
}

// One row holds what the time depends on and the results it must give: the frame time and the two
// ends of the motion blur interval.
struct FrameTime {
  const char* label;
  int currentFrame, frameStart;
  // The blur duration and centre are given in frames, so both are divided by the frame rate to
  // become time.
  float fps, duration, center;
  double animStart;
  double time, start, end;
};

// The time is floor((current_frame - frameStart) / fps) + animStart. The blur interval is centred
// at time + center * duration / fps and reaches half of duration / fps to either side. With frame
// 7 at rate 1, duration 1 and centre 0.5, the centre is 7.5 and the interval runs from 7 to 8.
TEST(SettingsCopy, SettingsCurrentFrame) {
  // The centre and half length for the second row. The division is done in float and then widened,
  // because 1/30 is not exact and a division in double would give slightly different ends.
  const double c30 = 1.0 + double(1.0f / 30.0f) * 0.5, h30 = double(1.0f / 30.0f) * 0.5;
  // Frame 45 at rate 30 is 1.5 and floors to 1. Frame 0 with start 1 and rate 2 is -0.5 and must
  // floor to -1, where cutting off the fraction would give 0. Frame 3 with start 1 is 2, plus 10
  // gives 12; with centre 0 and duration 0.5 the interval is 12 - 0.25 to 12 + 0.25.
  const FrameTime rows[] = {
      {"frame 7 at one frame per unit", 7, 0, 1, 1.0f, 0.5f, 0, 7.0, 7.0, 8.0},
      {"frame 45 at 30 per unit floors to 1", 45, 0, 30, 1.0f, 0.5f, 0, 1.0, c30 - h30, c30 + h30},
      {"before the frame start floors down", 0, 1, 2, 1.0f, 0.5f, 0, -1.0, -1.0 + 0.25 - 0.25, -1.0 + 0.25 + 0.25},
      {"animation start shifts the time", 3, 1, 1, 0.5f, 0.0f, 10.0, 12.0, 11.75, 12.25},
  };
  std::vector<Case> cases;
  for (const FrameTime& ft : rows)
    cases.push_back({ft.label,
                     {{"current_frame", I(ft.currentFrame)}},
                     [ft](TeskRenderer& r) {
                       // The object itself supplies only the frame number; everything else is read
                       // from the output options, the motion blur group and the animation start,
                       // so those must be filled in before this object is set up.
                       TeskSequenceData& s = r.getSequenceData();
                       s.outputOptions.frameStart = ft.frameStart;
                       s.outputOptions.framesPerSecond = ft.fps;
                       s.motionBlur.duration = ft.duration;
                       s.motionBlur.intervalCenter = ft.center;
                       s.animStart = ft.animStart;
                     },
                     [ft](TeskRenderer& r, Object&) {
                       EXPECT_EQ(r.getFrameData().t, ft.time);
                       EXPECT_EQ(r.getFrameData().frameNumber, ft.currentFrame);
                       // The ends come from several rounded steps, so they are allowed a few units
                       // in the last place, while the time above must match exactly.
                       EXPECT_DOUBLE_EQ(r.getFrameData().mbIntervalStart, ft.start);
                       EXPECT_DOUBLE_EQ(r.getFrameData().mbIntervalEnd, ft.end);
                     }});
  // Expects the values of presetFrame below. The frame number is not preset: it has to stay at its
  // initial 0, where a write in the cases below would have left 4.
  auto untouched = [](TeskRenderer& r, Object&) {
    EXPECT_EQ(r.getFrameData().t, 123.0);
    EXPECT_EQ(r.getFrameData().frameNumber, 0);
    EXPECT_EQ(r.getFrameData().mbIntervalStart, 5.0);
    EXPECT_EQ(r.getFrameData().mbIntervalEnd, 6.0);
  };
  // Values that no time calculation in this test produces, so any write to the frame becomes
  // visible.
  auto presetFrame = [](TeskRenderer& r) {
    r.getFrameData().t = 123.0;
    r.getFrameData().mbIntervalStart = 5.0;
    r.getFrameData().mbIntervalEnd = 6.0;
  };
  // Without the output options there is neither a start frame nor a rate, and the object must not
  // write part of the result, such as the frame number alone.
  cases.push_back({"without the output options the frame is unchanged",
                   {{"current_frame", I(4)}},
                   [presetFrame](TeskRenderer& r) {
                     presetFrame(r);
                     r.getSequenceData().removeInterface(&r.getSequenceData().outputOptions);
                   },
                   untouched});
  // The rate is a divisor, so zero has to be caught before any field is written.
  cases.push_back({"a zero frame rate leaves the frame unchanged",
                   {{"current_frame", I(4)}},
                   [presetFrame](TeskRenderer& r) {
                     presetFrame(r);
                     r.getSequenceData().outputOptions.framesPerSecond = 0;
                   },
                   untouched});
  runCases("SettingsCurrentFrame", cases);

  // A frame set-up with no sequence set-up before it, and one after the
  // render ended, has nothing to read and changes nothing.
  Object o(settingsLibrary(), "SettingsCurrentFrame");
  TeskRenderer r;
  presetFrame(r);
  // This call receives only the frame data, so what it needs from the sequence must have been
  // remembered from an earlier sequence set-up.
  o.settings()->setupFrameData(r.getFrameData());
  untouched(r, o);
  o.settings()->setupSequenceData(r.getSequenceData());
  // Ending the render must drop what the sequence set-up remembered, or the next call could read a
  // renderer that is no longer there.
  o.tesk()->renderEnd(&r);
  o.settings()->setupFrameData(r.getFrameData());
  // Also shows that the sequence set-up and the end of the render did not write to the frame
  // themselves.
  untouched(r, o);
}

}  // namespace
}  // namespace settingstest

// Camera, depth of field and the GI engines: what each copies into the
// sequence and frame data, with the fallbacks and held file names.
#include "platform/core/ProgressCallback.h"
#include "raycast/settings/tests/SettingsTestSupport.h"

#include <cmath>
#include <cstring>

namespace settingstest {
namespace {

// Pairs a parameter name with a reader for its field in the sequence data. `expr` has to call that
// data `s`, the name the lambda gives it. The conversion to double lets integer, switch and float
// fields share one reader type.
#define SEQ(param, expr) \
  Field { param, [](TeskRenderer& r) { TeskSequenceData& s = r.getSequenceData(); return double(expr); } }
// The same for the frame data, which `expr` has to call `f`. SettingsCamera needs both: `type`
// lands in the sequence data, `fov` and `height` in the frame data.
#define FRM(param, expr) \
  Field { param, [](TeskRenderer& r) { TeskFrameData& f = r.getFrameData(); return double(expr); } }

// Checks the plain parameter-to-field copies first, then the rules a plain copy would break: when
// `fov` is withheld, and what `dont_affect_settings` holds back.
TEST(SettingsCopy, SettingsCamera) {
  checkEachParameterReachesItsField("SettingsCamera", {SEQ("type", s.cameraType), FRM("height", f.camera.height),
                                                       FRM("dist", f.camera.dist), FRM("fov", f.fov),
                                                       FRM("auto_fit", f.camera.autoFit),
                                                       FRM("curve", f.camera.curve)});
  // Marker values that no case below passes as a parameter. Finding 1.5 or 42 afterwards shows
  // that the field was left alone; finding anything else shows that it was written.
  auto presetFov = [](TeskRenderer& r) {
    r.getFrameData().fov = 1.5f;
    r.getSequenceData().cameraType = 42;
  };
  // A case lists its name, the parameters given, a preset for the renderer and a check on the
  // result. The `fov` cases mark out the rule: absent, -1 and not-a-number keep the core's value,
  // while 0 counts as a real value and is written. Not-a-number needs a case of its own because it
  // compares false with everything, so a bare `fov < 0` test would let it through.
  runCases("SettingsCamera",
           {
               {"fov not given keeps the core's value",
                {{"type", I(5)}},
                presetFov,
                [](TeskRenderer& r, Object&) {
                  // Exact comparison works here because 1.5 has an exact float form. The type
                  // check beside it shows that withholding `fov` does not stop the other fields
                  // from being written.
                  EXPECT_EQ(r.getFrameData().fov, 1.5f);
                  EXPECT_EQ(r.getSequenceData().cameraType, 5);
                }},
               {"fov -1 keeps the core's value",
                {{"fov", F(-1)}},
                presetFov,
                [](TeskRenderer& r, Object&) { EXPECT_EQ(r.getFrameData().fov, 1.5f); }},
               {"fov not-a-number keeps the core's value",
                {{"fov", F(std::nan(""))}},
                presetFov,
                [](TeskRenderer& r, Object&) { EXPECT_EQ(r.getFrameData().fov, 1.5f); }},
               {"fov 0 is written",
                {{"fov", F(0)}},
                presetFov,
                [](TeskRenderer& r, Object&) { EXPECT_EQ(r.getFrameData().fov, 0.0f); }},
               {"type outside 0..8 is written unchanged",
                {{"type", I(77)}},
                presetFov,
                [](TeskRenderer& r, Object&) { EXPECT_EQ(r.getSequenceData().cameraType, 77); }},
               {"dont_affect_settings: the settings part writes nothing, the projection part writes all",
                {{"dont_affect_settings", B(true)}, {"type", I(3)}, {"fov", F(0.25)}, {"height", F(12)}},
                presetFov,
                [](TeskRenderer& r, Object& o) {
                  // The given type 3 and fov 0.25 must not show up yet, so both markers have to
                  // survive the normal set-up.
                  EXPECT_EQ(r.getSequenceData().cameraType, 42);
                  EXPECT_EQ(r.getFrameData().fov, 1.5f);
                  // The preset does not touch the height, so 400 is what stands there when the
                  // given 12 is held back.
                  EXPECT_EQ(r.getFrameData().camera.height, 400.0f);
                  // The projection part is reached through an interface of the same object. The
                  // cast is unchecked, so the id has to belong to this interface type.
                  auto* proj = static_cast<TeskSetupForProjectionInterface*>(
                      o.get()->getInterface(EXT_TESK_SETUP_FOR_PROJECTION));
                  // Stops the test here on null, since the lines below call through the pointer.
                  ASSERT_NE(proj, nullptr);
                  EXPECT_STREQ(proj->getName(), "EXT_TESK_SETUP_FOR_PROJECTION");
                  // The cast to the base class makes both sides the same pointer type, so this
                  // compares identity: the interface must belong to the object under test.
                  EXPECT_EQ(proj->getPlugin(), static_cast<PluginBase*>(o.get()));
                  // Called by hand on the same renderer, whose fields still hold the markers, so
                  // any change seen below comes from these two calls.
                  proj->setupSequenceData(r.getSequenceData());
                  proj->setupFrameData(r.getFrameData());
                  // The values held back above now arrive: type goes from 42 to 3, fov from 1.5 to
                  // 0.25 and height from 400 to 12.
                  EXPECT_EQ(r.getSequenceData().cameraType, 3);
                  EXPECT_EQ(r.getFrameData().fov, 0.25f);
                  EXPECT_EQ(r.getFrameData().camera.height, 12.0f);
                }},
           });
}

// Depth of field is split over two targets: the switches and sampling values go to the sequence
// data, while focal distance, aperture and rotation go to the frame data.
TEST(SettingsCopy, SettingsCameraDof) {
  checkEachParameterReachesItsField(
      "SettingsCameraDof",
      {SEQ("on", s.dof.on), SEQ("subdivs", s.dof.subdivs), SEQ("center_bias", s.dof.centerBias),
       SEQ("sides_on", s.dof.sidesOn), SEQ("sides_num", s.dof.numSides), SEQ("anisotropy", s.dof.anisotropy),
       FRM("focal_dist", f.focalDist), FRM("aperture", f.aperture), FRM("rotation", f.rotation)});
  runCases("SettingsCameraDof", {{"all defaults",
                                  {},
                                  [](TeskRenderer& r) {
                                    // None of the defaults checked below is 9 or -1, so a field
                                    // that set-up skipped would fail its check instead of passing
                                    // by chance.
                                    r.getSequenceData().dof = CameraDofFields{9, 9, 9, 9, 9, 9};
                                    r.getFrameData().focalDist = r.getFrameData().aperture = -1;
                                  },
                                  [](TeskRenderer& r, Object&) {
                                    const CameraDofFields& d = r.getSequenceData().dof;
                                    EXPECT_EQ(d.on, 0);
                                    EXPECT_EQ(d.subdivs, 8);
                                    EXPECT_EQ(d.numSides, 5);
                                    EXPECT_EQ(r.getFrameData().focalDist, 200.0f);
                                    EXPECT_EQ(r.getFrameData().aperture, 5.0f);
                                  }}});
}

// Covers the switches, both engines with their multipliers, ambient occlusion and the ray distance
// limit, which all land in one group of the sequence data.
TEST(SettingsCopy, SettingsGI) {
  checkEachParameterReachesItsField(
      "SettingsGI",
      {SEQ("on", s.gi.on), SEQ("refract_caustics", s.gi.refractCaustics), SEQ("reflect_caustics", s.gi.reflectCaustics),
       SEQ("saturation", s.gi.saturation), SEQ("contrast", s.gi.contrast), SEQ("contrast_base", s.gi.contrastBase),
       SEQ("primary_engine", s.gi.primaryEngine), SEQ("primary_multiplier", s.gi.primaryMultiplier),
       SEQ("secondary_engine", s.gi.secondaryEngine), SEQ("secondary_multiplier", s.gi.secondaryMultiplier),
       SEQ("ao_on", s.gi.aoOn), SEQ("ao_radius", s.gi.aoRadius), SEQ("ao_subdivs", s.gi.aoSubdivs),
       SEQ("ao_amount", s.gi.aoAmount), SEQ("ray_distance_on", s.gi.rayDistanceOn),
       SEQ("ray_distance", s.gi.rayDistance)});
  runCases("SettingsGI", {{"engine numbers reach the core unchanged",
                           {{"primary_engine", I(9)}, {"secondary_multiplier", F(7.5)}},
                           nullptr,
                           [](TeskRenderer& r, Object&) {
                             // Engine 9 and multiplier 7.5 have to come through as given. Clamping
                             // or remapping them in the settings object would break this case.
                             EXPECT_EQ(r.getSequenceData().gi.primaryEngine, 9);
                             EXPECT_EQ(r.getSequenceData().gi.secondaryMultiplier, 7.5f);
                           }}});
}

TEST(SettingsCopy, SettingsIrradianceMap) {
  // No parameter in the list below feeds this field. Starting it at 55 means that a later 0 must
  // have been written by set-up and was not just left over.
  auto presetZero = [](TeskRenderer& r) { r.getSequenceData().irradianceMap.alwaysZero = 55; };
  // The two file names are missing from this list because a text pointer cannot be converted to
  // double; the cases further down compare them as strings.
  checkEachParameterReachesItsField(
      "SettingsIrradianceMap",
      {SEQ("min_rate", s.irradianceMap.minRate), SEQ("max_rate", s.irradianceMap.maxRate),
       SEQ("subdivs", s.irradianceMap.subdivs), SEQ("interp_samples", s.irradianceMap.interpSamples),
       SEQ("calc_interp_samples", s.irradianceMap.calcInterpSamples),
       SEQ("color_threshold", s.irradianceMap.colorThreshold),
       SEQ("normal_threshold", s.irradianceMap.normalThreshold),
       SEQ("distance_threshold", s.irradianceMap.distanceThreshold), SEQ("show_samples", s.irradianceMap.showSamples),
       SEQ("interpolation_mode", s.irradianceMap.interpolationMode), SEQ("mode", s.irradianceMap.mode),
       SEQ("dont_delete", s.irradianceMap.dontDelete), SEQ("randomize_samples", s.irradianceMap.randomizeSamples),
       SEQ("show_calc_phase", s.irradianceMap.showCalcPhase),
       SEQ("show_direct_light", s.irradianceMap.showDirectLight), SEQ("multipass", s.irradianceMap.multipass),
       SEQ("auto_save", s.irradianceMap.autoSave), SEQ("lookup_mode", s.irradianceMap.lookupMode),
       SEQ("check_sample_visibility", s.irradianceMap.checkSampleVisibility),
       SEQ("detail_enhancement", s.irradianceMap.detailEnhancement),
       SEQ("detail_radius", s.irradianceMap.detailRadius),
       SEQ("detail_subdivs_mult", s.irradianceMap.detailSubdivsMult),
       SEQ("detail_scale", s.irradianceMap.detailScale), SEQ("interp_frames", s.irradianceMap.interpFrames),
       SEQ("multiple_views", s.irradianceMap.multipleViews)},
      presetZero);
  runCases("SettingsIrradianceMap",
           {{"file names are the given texts; the always-zero field is 0",
             {{"file", S("map.irmap")}, {"auto_save_file", S("saved.irmap")}},
             presetZero,
             [](TeskRenderer& r, Object&) {
               const IrradianceMapFields& m = r.getSequenceData().irradianceMap;
               EXPECT_EQ(m.alwaysZero, 0);
               // Both pointers are checked before the string comparisons, which need real text on
               // each side.
               ASSERT_NE(m.file, nullptr);
               ASSERT_NE(m.autoSaveFile, nullptr);
               EXPECT_STREQ(m.file, "map.irmap");
               EXPECT_STREQ(m.autoSaveFile, "saved.irmap");
             }},
            {"empty file names by default",
             {},
             presetZero,
             [](TeskRenderer& r, Object&) {
               const IrradianceMapFields& m = r.getSequenceData().irradianceMap;
               EXPECT_EQ(m.alwaysZero, 0);
               // No file may be expressed as null or as an empty string, and the check accepts
               // either. The null test comes first so that the character is read only through a
               // valid pointer.
               EXPECT_TRUE(m.file == nullptr || m.file[0] == 0);
               EXPECT_TRUE(m.autoSaveFile == nullptr || m.autoSaveFile[0] == 0);
             }}});
}

// The text handed to the core stays valid, and unchanged, when the scene
// changes the string, until the next sequence set-up.
TEST(SettingsCopy, HeldFileNamesOutliveParameterChanges) {
  // One row for each file name under test: the settings type, its parameter and a function that
  // reads the matching pointer. The lambdas below capture nothing, which is what lets them convert
  // to plain function pointers.
  struct Holder {
    const char* type;
    const char* param;
    const char* (*field)(TeskSequenceData&);
  };
  const Holder holders[] = {
      {"SettingsIrradianceMap", "file", [](TeskSequenceData& s) { return s.irradianceMap.file; }},
      {"SettingsIrradianceMap", "auto_save_file", [](TeskSequenceData& s) { return s.irradianceMap.autoSaveFile; }},
      {"SettingsLightCache", "file", [](TeskSequenceData& s) { return s.lightCache.file; }},
      {"SettingsLightCache", "auto_save_file", [](TeskSequenceData& s) { return s.lightCache.autoSaveFile; }},
      {"SettingsCaustics", "file", [](TeskSequenceData& s) { return s.caustics.file; }},
      {"SettingsCaustics", "auto_save_file", [](TeskSequenceData& s) { return s.caustics.autoSaveFile; }},
      {"SettingsPhotonMap", "file", [](TeskSequenceData& s) { return s.photonMap.file; }},
      {"SettingsPhotonMap", "auto_save_file", [](TeskSequenceData& s) { return s.photonMap.autoSaveFile; }},
  };
  // Each row gets its own object and renderer, so no held text carries over from the row before. A
  // failed ASSERT leaves the whole test, and the remaining rows are then not run.
  for (const Holder& h : holders) {
    // Adds the row to any failure message, for example "SettingsPhotonMap.file", since the checks
    // are the same for all rows.
    SCOPED_TRACE(std::string(h.type) + "." + h.param);
    Object o(settingsLibrary(), h.type);
    ASSERT_TRUE(o.ok());
    TeskRenderer r;
    o.set(h.param, S("first-name.map"));
    beginRenderAndFrame(o, r);
    // Keeps the raw pointer, as the core would, rather than a copy of the text. The test depends
    // on reading through this same address after the parameter has changed.
    const char* first = h.field(r.getSequenceData());
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "first-name.map");
    // The scene changes the value and the core evaluates it again.
    o.set(h.param, S("second-name-that-is-longer.map"));
    // Only a frame begins here, with no new sequence set-up, so the held text must not be replaced
    // yet. The new name is longer than the first, which makes it likelier that a string sharing
    // the parameter's storage would move or be overwritten.
    o.tesk()->frameBegin(&r);
    EXPECT_STREQ(first, "first-name.map");  // read through the old pointer
    // This set-up renews the held text, and `first` may be invalid from here on. The next check
    // therefore fetches the pointer again from the sequence data.
    o.settings()->setupSequenceData(r.getSequenceData());
    EXPECT_STREQ(h.field(r.getSequenceData()), "second-name-that-is-longer.map");
    endFrameAndRender(o, r);
  }
}

// The retrace values live in a record separate from the rest of the light cache group, which is
// why the last two fields read from `lightCacheRetrace`. The extra case covers a core that does
// not offer that record.
TEST(SettingsCopy, SettingsLightCache) {
  std::vector<Field> fields = {
      SEQ("subdivs", s.lightCache.subdivs), SEQ("sample_size", s.lightCache.sampleSize),
      SEQ("filter_type", s.lightCache.filterType), SEQ("filter_size", s.lightCache.filterSize),
      SEQ("depth", s.lightCache.depth), SEQ("show_calc_phase", s.lightCache.showCalcPhase),
      SEQ("store_direct_light", s.lightCache.storeDirectLight), SEQ("world_scale", s.lightCache.worldScale),
      SEQ("mode", s.lightCache.mode), SEQ("dont_delete", s.lightCache.dontDelete),
      SEQ("auto_save", s.lightCache.autoSave), SEQ("filter_samples", s.lightCache.filterSamples),
      SEQ("prefilter", s.lightCache.prefilter), SEQ("prefilter_samples", s.lightCache.prefilterSamples),
      SEQ("use_for_glossy_rays", s.lightCache.useForGlossyRays), SEQ("num_passes", s.lightCache.numPasses),
      SEQ("adaptive_sampling", s.lightCache.adaptiveSampling), SEQ("multiple_views", s.lightCache.multipleViews),
      SEQ("retrace_enabled", s.lightCacheRetrace.retraceEnabled),
      SEQ("retrace_threshold", s.lightCacheRetrace.retraceThreshold)};
  checkEachParameterReachesItsField("SettingsLightCache", fields);
  runCases("SettingsLightCache",
           {{"without the retrace record the group is still written",
             {{"subdivs", I(321)}, {"retrace_enabled", B(true)}},
             [](TeskRenderer& r) {
               TeskSequenceData& s = r.getSequenceData();
               // Only the lookup is withdrawn; the member itself still exists, so the check can
               // read it directly and see whether anything was written.
               s.removeInterface(&s.lightCacheRetrace);
               s.lightCacheRetrace.retraceEnabled = 0;
             },
             [](TeskRenderer& r, Object&) {
               // The value 321 shows that the main group is copied even when the retrace record
               // cannot be found.
               EXPECT_EQ(r.getSequenceData().lightCache.subdivs, 321);
               // Still 0 although the parameter was given as true: without the interface, set-up
               // must not reach the record by another route.
               EXPECT_EQ(r.getSequenceData().lightCacheRetrace.retraceEnabled, 0);
             }}});
}

// File names are left to the held-name test above; this one covers the numbers and switches, then
// two of the defaults.
TEST(SettingsCopy, SettingsCaustics) {
  checkEachParameterReachesItsField(
      "SettingsCaustics",
      {SEQ("on", s.caustics.on), SEQ("search_distance", s.caustics.searchDistance),
       SEQ("max_photons", s.caustics.maxPhotons), SEQ("multiplier", s.caustics.multiplier),
       SEQ("max_density", s.caustics.maxDensity), SEQ("mode", s.caustics.mode),
       SEQ("dont_delete", s.caustics.dontDelete), SEQ("auto_save", s.caustics.autoSave),
       SEQ("show_calc_phase", s.caustics.showCalcPhase)});
  runCases("SettingsCaustics", {{"all defaults: on, search distance 1e18",
                                 {},
                                 [](TeskRenderer& r) {
                                   // Both fields start at 0, so the expected 1 and 1e18 can only
                                   // come from the declared defaults.
                                   r.getSequenceData().caustics.on = 0;
                                   r.getSequenceData().caustics.searchDistance = 0;
                                 },
                                 [](TeskRenderer& r, Object&) {
                                   EXPECT_EQ(r.getSequenceData().caustics.on, 1);
                                   // The `f` suffix matters: a float cannot hold 1e18 exactly, so
                                   // comparing with the double 1e18 would fail.
                                   EXPECT_EQ(r.getSequenceData().caustics.searchDistance, 1e18f);
                                 }}});
}

// Checks the fields one at a time, then all defaults together against a record filled with junk.
TEST(SettingsCopy, SettingsPhotonMap) {
  checkEachParameterReachesItsField(
      "SettingsPhotonMap",
      {SEQ("bounces", s.photonMap.bounces), SEQ("search_distance", s.photonMap.searchDistance),
       SEQ("max_photons", s.photonMap.maxPhotons), SEQ("prefilter", s.photonMap.prefilter),
       SEQ("prefilter_samples", s.photonMap.prefilterSamples), SEQ("mode", s.photonMap.mode),
       SEQ("multiplier", s.photonMap.multiplier), SEQ("auto_search_distance", s.photonMap.autoSearchDistance),
       SEQ("convex_hull_estimate", s.photonMap.convexHullEstimate), SEQ("dont_delete", s.photonMap.dontDelete),
       SEQ("auto_save", s.photonMap.autoSave), SEQ("retrace_corners", s.photonMap.retraceCorners),
       SEQ("retrace_bounces", s.photonMap.retraceBounces), SEQ("store_direct_light", s.photonMap.storeDirectLight),
       SEQ("max_density", s.photonMap.maxDensity), SEQ("show_calc_phase", s.photonMap.showCalcPhase)});
  runCases("SettingsPhotonMap", {{"all defaults",
                                  {},
                                  [](TeskRenderer& r) {
                                    // Fills every byte of the group, so a field that set-up failed
                                    // to write would show up as junk; a 32-bit integer would read
                                    // 1515870810. The two name pointers are junk as well until
                                    // set-up replaces them.
                                    std::memset(static_cast<void*>(&r.getSequenceData().photonMap), 0x5a,
                                                sizeof(PhotonMapFields));
                                  },
                                  [](TeskRenderer& r, Object&) {
                                    const PhotonMapFields& p = r.getSequenceData().photonMap;
                                    EXPECT_EQ(p.bounces, 10);
                                    EXPECT_EQ(p.searchDistance, 1e18f);
                                    EXPECT_EQ(p.maxPhotons, 30);
                                    EXPECT_EQ(p.prefilter, 0);
                                    EXPECT_EQ(p.prefilterSamples, 10);
                                    EXPECT_EQ(p.mode, 0);
                                    EXPECT_EQ(p.multiplier, 1.0f);
                                    // Automatic search distance is on by default, next to the 1e18
                                    // distance checked above.
                                    EXPECT_EQ(p.autoSearchDistance, 1);
                                    EXPECT_EQ(p.convexHullEstimate, 0);
                                    EXPECT_EQ(p.dontDelete, 1);
                                    EXPECT_EQ(p.autoSave, 0);
                                    EXPECT_EQ(p.retraceCorners, 0.0f);
                                    EXPECT_EQ(p.retraceBounces, 10);
                                    EXPECT_EQ(p.storeDirectLight, 1);
                                    EXPECT_EQ(p.maxDensity, 0.0f);
                                    EXPECT_EQ(p.showCalcPhase, 0);
                                    // The null test alone would not catch a leftover junk pointer;
                                    // set-up must have stored either null or a pointer to empty
                                    // text.
                                    EXPECT_TRUE(p.file == nullptr || p.file[0] == 0);
                                    EXPECT_TRUE(p.autoSaveFile == nullptr || p.autoSaveFile[0] == 0);
                                  }}});
}

// Two fields only. The defaults case starts both at 0, so the 8 and 3 it expects must have been
// written by set-up.
TEST(SettingsCopy, SettingsDMCGI) {
  checkEachParameterReachesItsField("SettingsDMCGI", {SEQ("subdivs", s.dmcgi.subdivs), SEQ("depth", s.dmcgi.depth)});
  runCases("SettingsDMCGI", {{"all defaults",
                              {},
                              [](TeskRenderer& r) { r.getSequenceData().dmcgi = DMCGIFields{0, 0}; },
                              [](TeskRenderer& r, Object&) {
                                EXPECT_EQ(r.getSequenceData().dmcgi.subdivs, 8);
                                EXPECT_EQ(r.getSequenceData().dmcgi.depth, 3);
                              }}});
}

}  // namespace
}  // namespace settingstest

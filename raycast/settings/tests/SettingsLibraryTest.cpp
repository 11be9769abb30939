// The library as the core and paramdump see it: its descriptors, their order
// and interfaces, the objects they make, and every class's parameter list.
#include "raycast/settings/tests/SettingsTestSupport.h"

#include "platform/core/TeskParameterListDesc.h"

#include <cstring>
#include <iterator>
#include <sstream>

namespace settingstest {
namespace {

// Checks the settings library from outside: it enumerates the descriptors, makes and deletes
// objects from them, and compares the registered parameters with tables written out here. The
// tests share one library instance through settingsLibrary() and find descriptors by class name.
// The expected names, identifiers, parameter lists and texts are literals, so a change in
// registration shows up as a difference and must be repeated in the matching table. This callback
// records the names in the order in which enumPluginDescs delivers them, and its answer decides
// whether the enumeration goes on.
struct CountingCallback : EnumPluginDescCallback {
  // Returned for each descriptor: 1 asks for the next one and 0 stops after the current one.
  int answer = 1;
  std::vector<std::string> names;
  int onDesc(PluginDesc* d) override {
    // The name is copied before answering, so the descriptor that stops the enumeration is
    // recorded too.
    names.push_back(d->getName());
    return answer;
  }
};

// The oldest descriptor comes first, the reverse of the order in which the library delivers them.
// A new class has to be entered at its place in the construction order, and the counts of 29 and
// the last index 28 below have to grow with it.
const char* const constructionOrder[] = {
    "SettingsCamera",       "SettingsCameraDof",     "SettingsCaustics",         "SettingsColorMapping",
    "SettingsDefaultDisplacement", "SettingsEnvironment", "SettingsGI",          "SettingsImageSampler",
    "SettingsIrradianceMap", "SettingsLightLinker",  "SettingsLightCache",       "SettingsLightTree",
    "SettingsMotionBlur",   "SettingsOptions",       "SettingsOutput",           "SettingsEXR",
    "SettingsPNG",          "SettingsJPEG",          "SettingsTIFF",             "SettingsSGI",
    "SettingsTGA",          "SettingsPhotonMap",     "SettingsDMCGI",            "SettingsDMCSampler",
    "SettingsRaycaster",    "SettingsRegionsGenerator", "SettingsRenderChannels", "SettingsUnitsInfo",
    "SettingsCurrentFrame"};

// Uses the three ways of calling enumPluginDescs: with no callback, with one that sees everything,
// and with one that stops at once. The return value is the number of descriptors in the first two
// and the number visited in the last.
TEST(SettingsLibrary, EnumeratesItsDescriptorsNewestFirst) {
  // Without a loaded library the rest of the test has nothing to work on, so it ends here.
  ASSERT_TRUE(settingsLibrary().ok());
  PluginLibDesc* lib = settingsLibrary().libDesc();
  ASSERT_NE(lib, nullptr);
  EXPECT_STREQ(lib->getName(), "Settings");
  EXPECT_STREQ(lib->getDescription(), "Settings for Tesk");
  // A null callback is allowed and only asks for the count.
  EXPECT_EQ(lib->enumPluginDescs(nullptr), 29);

  CountingCallback all;
  EXPECT_EQ(lib->enumPluginDescs(&all), 29);
  // Must hold before the loop, which reads 29 names by index.
  ASSERT_EQ(all.names.size(), 29u);
  // The index runs backwards through the table: the first name delivered is compared with entry
  // 28, SettingsCurrentFrame, and the last with entry 0, SettingsCamera.
  for (int i = 0; i < 29; i++) EXPECT_EQ(all.names[size_t(i)], constructionOrder[28 - i]);

  CountingCallback first;
  first.answer = 0;
  // The descriptor that received the answer 0 is counted, so stopping at the first one returns 1
  // and not 0.
  EXPECT_EQ(lib->enumPluginDescs(&first), 1);
  ASSERT_EQ(first.names.size(), 1u);
  EXPECT_EQ(first.names[0], "SettingsCurrentFrame");
}

// Pairs a class name with the number its descriptor must return from getPluginID.
struct Identity {
  const char* name;
  int id;
};

// For each class this compares what the descriptor claims with what an object made from it really
// offers. The two are asked separately because they need not agree: a descriptor answers with 0 or
// 1, an object with a pointer to the part or null.
TEST(SettingsLibrary, DescriptorsAnswerTheirIdentifierAndInterfaces) {
  // The rows are looked up by name, so their order does not matter here. The identifiers are
  // written out and not read from the library, so that an accidental change of one is noticed.
  const Identity ids[] = {{"SettingsCamera", 2005092101},      {"SettingsCameraDof", 2005092117},
                          {"SettingsCaustics", 2005061700},    {"SettingsColorMapping", 2006031300},
                          {"SettingsDefaultDisplacement", 2006051202}, {"SettingsEnvironment", 2005022401},
                          {"SettingsGI", 2004121221},          {"SettingsImageSampler", 2004121210},
                          {"SettingsIrradianceMap", 2004121301}, {"SettingsLightLinker", 2011072200},
                          {"SettingsLightCache", 2004121303},  {"SettingsLightTree", 2010031002},
                          {"SettingsMotionBlur", 2005091901},  {"SettingsOptions", 2005112301},
                          {"SettingsOutput", 2005052502},      {"SettingsEXR", 2007111502},
                          {"SettingsPNG", 2007111503},         {"SettingsJPEG", 2007111506},
                          {"SettingsTIFF", 2008012406},        {"SettingsSGI", 2010050701},
                          {"SettingsTGA", 2010110801},         {"SettingsPhotonMap", 2005041200},
                          {"SettingsDMCGI", 2004121302},       {"SettingsDMCSampler", 2005041201},
                          {"SettingsRaycaster", 2005052801},   {"SettingsRegionsGenerator", 2006051201},
                          {"SettingsRenderChannels", 2009091601}, {"SettingsUnitsInfo", 2007041202},
                          {"SettingsCurrentFrame", 2012021701}};
  for (const Identity& e : ids) {
    SCOPED_TRACE(e.name);
    PluginDesc* d = settingsLibrary().find(e.name);
    // The descriptor is used directly below, so a missing class has to end the test.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getPluginID(), e.id);
    // The light linker is the one class without render settings: its descriptor answers 0 for
    // them, and its object has no settings part.
    const bool linker = std::strcmp(e.name, "SettingsLightLinker") == 0;
    EXPECT_EQ(d->supportsInterface(EXT_TESK_PLUGIN), 1);
    EXPECT_EQ(d->supportsInterface(EXT_RENDER_SETTINGS), linker ? 0 : 1);
    // Expected to be 0 for the linker as well; the object made below likewise returns null for
    // this interface.
    EXPECT_EQ(d->supportsInterface(EXT_LIGHT_LINKER), 0);

    // Made, deleted, and made again from the same descriptor.
    for (int round = 0; round < 2; round++) {
      // The object is deleted at the end of each pass, so the second pass shows that deleting one
      // leaves its descriptor able to make another.
      Object o(settingsLibrary(), e.name);
      ASSERT_TRUE(o.ok());
      // The object must point back to the very descriptor that made it, not to an equal one.
      EXPECT_EQ(o.get()->getPluginDesc(), d);
      ASSERT_NE(o.tesk(), nullptr);
      // The part has to lead back to the object it belongs to. The cast turns the object's pointer
      // into the base type, so that both sides name the same base before the addresses are
      // compared.
      EXPECT_EQ(o.tesk()->getPlugin(), static_cast<PluginBase*>(o.get()));
      if (linker) {
        EXPECT_EQ(o.settings(), nullptr);
        EXPECT_EQ(o.get()->getInterface(EXT_LIGHT_LINKER), nullptr);
      } else if (std::strcmp(e.name, "SettingsEXR") == 0) {
        // A render-view object: its set-up part is EXT_RENDER_VIEW, though its descriptor answers like the others.
        EXPECT_EQ(o.settings(), nullptr);
        PluginInterface* view = o.get()->getInterface(EXT_RENDER_VIEW);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->getPlugin(), static_cast<PluginBase*>(o.get()));
        // The set-up part has no name of its own, and null is the expected answer for it, not an
        // empty string.
        EXPECT_EQ(view->getName(), nullptr);
      } else {
        ASSERT_NE(o.settings(), nullptr);
        EXPECT_EQ(o.settings()->getPlugin(), static_cast<PluginBase*>(o.get()));
        EXPECT_EQ(o.settings()->getName(), nullptr);
      }
      // Comparing two truth values checks both directions: the camera must offer this interface,
      // and the other classes must not.
      EXPECT_EQ(o.get()->getInterface(EXT_TESK_SETUP_FOR_PROJECTION) != nullptr,
                std::strcmp(e.name, "SettingsCamera") == 0);
      // Anything else is answered from the attached parts.
      ExposureRecord part;
      // Asked once before the part is attached, so that the answer afterwards can only come from
      // the attached part.
      EXPECT_EQ(o.get()->getInterface(EXT_FDATA_EXPOSURE), nullptr);
      o.get()->addInterface(&part, 0);
      EXPECT_EQ(o.get()->getInterface(EXT_FDATA_EXPOSURE), &part);
      // The part is a local that is destroyed before the object, so it has to be detached first or
      // the object would keep a pointer to it.
      o.get()->removeInterface(&part);
    }
  }
  // Deleting a null object must be accepted both here and through a descriptor. There is no result
  // to compare; the test passes if both calls return.
  deleteThroughDestructor<Plugin>(nullptr);
  settingsLibrary().find("SettingsGI")->deletePlugin(nullptr);
}

// Gives each parameter type one letter, which keeps the expected lists below short. An unlisted
// type becomes a question mark, which matches no entry in the table and so makes the comparison
// fail.
std::string typeLetter(int type) {
  switch (type) {
    case PARAM_INT: return "i";
    case PARAM_FLOAT: return "f";
    case PARAM_DOUBLE: return "d";
    case PARAM_BOOL: return "b";
    case PARAM_VECTOR: return "v";
    case PARAM_COLOR: return "c";
    case PARAM_STRING: return "s";
    case PARAM_PLUGIN: return "p";
    case PARAM_TEXTURE: return "t";
    case PARAM_LIST: return "l";
    default: return "?";
  }
}

// "name:type" of every parameter in order; a count other than a single
// value is added as "*count".
std::string parameterList(const char* type) {
  auto* d = static_cast<TeskPluginDesc*>(settingsLibrary().find(type));
  // An unknown class, or one without a parameter list, gives a text that cannot equal any entry of
  // the table, so it appears as an ordinary mismatch instead of a crash.
  if (!d || !d->paramListDesc) return "<none>";
  std::ostringstream out;
  for (int i = 0; i < d->paramListDesc->getNumParams(); i++) {
    const TeskParameterDescRecord& r = d->paramListDesc->getParamRecord(i);
    // The space goes before each entry except the first, so the string has none at either end.
    out << (i ? " " : "") << r.name << ":" << typeLetter(r.type);
    // The value -1 marks a single value and adds nothing. A count of 0 is written out, as in
    // "frames:i*0" of SettingsOutput or "ignored_lights:l*0" of SettingsLightLinker.
    if (r.count != -1) out << "*" << r.count;
  }
  return out.str();
}

// Since whole strings are compared, moving a parameter fails just as renaming it or changing its
// type does. Adding a parameter to a class means adding it here at the same position.
TEST(SettingsLibrary, ParameterListsInOrder) {
  const std::pair<const char*, const char*> lists[] = {
      {"SettingsCamera", "type:i height:f dist:f fov:f auto_fit:b curve:f dont_affect_settings:b"},
      {"SettingsCameraDof",
       "on:b aperture:f center_bias:f focal_dist:f sides_on:b sides_num:i rotation:f anisotropy:f subdivs:i"},
      {"SettingsCaustics",
       "on:b max_photons:i search_distance:f max_density:f multiplier:f mode:i file:s dont_delete:b auto_save:b "
       "auto_save_file:s show_calc_phase:b"},
      {"SettingsColorMapping",
       "type:i affect_background:b dark_mult:f bright_mult:f gamma:f subpixel_mapping:b clamp_output:b clamp_level:f "
       "adaptation_only:b linearWorkflow:b exposure:c"},
      {"SettingsDefaultDisplacement",
       "override_on:b edgeLength:f viewDependent:b maxSubdivs:i tightBounds:b amount:f relative:b"},
      {"SettingsEnvironment",
       "bg_color:c bg_tex:t bg_tex_mult:f gi_color:c gi_tex:t gi_tex_mult:f reflect_color:c reflect_tex:t "
       "reflect_tex_mult:f refract_color:c refract_tex:t refract_tex_mult:f environment_volume:p*0 "
       "num_environment_objects:i global_light_level:c"},
      {"SettingsGI",
       "on:b refract_caustics:b reflect_caustics:b saturation:f contrast:f contrast_base:f primary_engine:i "
       "primary_multiplier:f secondary_engine:i secondary_multiplier:f ray_distance_on:b ray_distance:f ao_on:b "
       "ao_amount:f ao_radius:f ao_subdivs:i"},
      {"SettingsImageSampler",
       "type:i fixed_subdivs:i fixed_per_pixel_filtering:b dmc_minSubdivs:i dmc_maxSubdivs:i dmc_threshold:f "
       "dmc_show_samples:b dmc_per_pixel_filtering:b subdivision_minRate:i subdivision_maxRate:i "
       "subdivision_jitter:b subdivision_threshold:f subdivision_edges:b subdivision_normals:b "
       "subdivision_normals_threshold:f subdivision_show_samples:b"},
      {"SettingsIrradianceMap",
       "min_rate:i max_rate:i subdivs:i interp_samples:i calc_interp_samples:i interp_frames:i color_threshold:f "
       "normal_threshold:f distance_threshold:f detail_enhancement:b detail_radius:f detail_subdivs_mult:f "
       "detail_scale:i randomize_samples:i interpolation_mode:i lookup_mode:i mode:i dont_delete:b file:s "
       "show_samples:b show_calc_phase:b show_direct_light:b multiple_views:b multipass:b "
       "check_sample_visibility:b auto_save:b auto_save_file:s"},
      {"SettingsLightLinker", "ignored_lights:l*0 ignored_shadow_lights:l*0"},
      {"SettingsLightCache",
       "subdivs:i sample_size:f filter_type:i filter_samples:i filter_size:f prefilter:b prefilter_samples:i "
       "depth:i show_calc_phase:b store_direct_light:b world_scale:b mode:i file:s dont_delete:b auto_save:b "
       "auto_save_file:s num_passes:i use_for_glossy_rays:b adaptive_sampling:b multiple_views:b "
       "retrace_enabled:b retrace_threshold:f"},
      {"SettingsLightTree", "on:b solids_enabled:i build_quality:i"},
      {"SettingsMotionBlur",
       "on:b geom_samples:i low_samples:i duration:f subdivs:i bias:f shutter_efficiency:f interval_center:f "
       "camera_motion_blur:b"},
      {"SettingsOptions",
       "geom_displacement:b geom_doHidden:b light_doLights:b light_doDefaultLights:b light_doHiddenLights:b "
       "light_doShadows:b light_onlyGI:b gi_dontRenderImage:b mtl_reflectionRefraction:b mtl_limitDepth:b "
       "mtl_maxDepth:i mtl_doMaps:b mtl_filterMaps:b mtl_filterMapsForSecondaryRays:b mtl_transpMaxLevels:i "
       "mtl_transpCutoff:f mtl_override_on:b mtl_glossy:b geom_backfaceCull:b ray_bias:f "
       "misc_lowThreadPriority:b"},
      {"SettingsOutput",
       "img_width:i img_height:i img_pixelAspect:f img_file:s img_dir:s img_file_needFrameNumber:b "
       "img_separateAlpha:b img_noAlpha:b img_dontSaveRgbChannel:b img_rawFile:b img_rawFileFrameBuffer:i "
       "anim_start:d anim_end:d anim_frame_padding:i anim_renumber_on:b anim_renumber_start:f "
       "anim_renumber_step:f anim_ren_frame_start:f frame_start:i frames_per_second:f frames:i*0 rgn_left:f "
       "rgn_width:f rgn_top:f rgn_height:f bmp_width:i bmp_height:i r_left:i r_width:i r_top:i r_height:i "
       "frame_stamp_enabled:b frame_stamp_text:s relements_separateFolders:b relements_divider:s "
       "film_offset_x:f film_offset_y:f"},
      {"SettingsEXR", "compression:i bits_per_channel:i extra_attributes:s auto_data_window:b"},
      {"SettingsPNG", "compression:i bits_per_channel:i"},
      {"SettingsJPEG", "quality:i"},
      {"SettingsTIFF", "bits_per_channel:i"},
      {"SettingsSGI", "bits_per_channel:i"},
      {"SettingsTGA", "compression:i"},
      {"SettingsPhotonMap",
       "bounces:i max_photons:i prefilter:b prefilter_samples:i mode:i file:s auto_search_distance:b "
       "search_distance:f convex_hull_estimate:b dont_delete:b auto_save:b auto_save_file:s store_direct_light:b "
       "multiplier:f max_density:f retrace_corners:f retrace_bounces:i show_calc_phase:b"},
      {"SettingsDMCGI", "subdivs:i depth:i"},
      {"SettingsDMCSampler",
       "time_dependent:b adaptive_amount:f adaptive_threshold:f adaptive_min_samples:i subdivs_mult:f "
       "path_sampler_type:i"},
      {"SettingsRaycaster", "maxLevels:i minLeafSize:f faceLevelCoef:f dynMemLimit:i optLevel:i"},
      {"SettingsRegionsGenerator", "xc:i yc:i xymeans:i seqtype:i reverse:b"},
      {"SettingsRenderChannels", "unfiltered_fragment_method:i"},
      {"SettingsUnitsInfo", "meters_scale:f photometric_scale:f scene_upDir:v seconds_scale:f"},
      {"SettingsCurrentFrame", "current_frame:i"},
  };
  // Guards the table itself: a new class raises the count expected in the enumeration test, and
  // this line is the reminder to give it a list here as well.
  EXPECT_EQ(std::size(lists), 29u);
  // The left side is a std::string, so this compares characters and not addresses. The class name
  // is added to the message because the strings alone do not tell which class differs.
  for (const auto& l : lists) EXPECT_EQ(parameterList(l.first), l.second) << l.first;
}

// One row names a parameter by class and name and gives the two texts registered with it.
struct Text {
  const char* type;
  const char* param;
  const char* description;  // null: none
  const char* hint;         // null: none
};

// Texts that are easy to get wrong: the odd spellings, the parameters with
// both texts, and those with none.
TEST(SettingsLibrary, DescriptionsAndHintsAsRegistered) {
  // The texts are compared letter by letter, including spelling, punctuation and the separators
  // between hint entries, which are commas in most rows and a semicolon in the detail_radius row.
  // A registered text that is corrected has to be changed here in the same way.
  const Text texts[] = {
      {"SettingsCamera", "dont_affect_settings",
       "This is here so we can suppress a SettingsCamera node from affecting the main TeskRenderer sequence and "
       "frame data.",
       nullptr},
      {"SettingsCamera", "curve", "Controls the way the rendered images is warped. Applies only to fish-eye camera",
       nullptr},
      {"SettingsCameraDof", "aperture", nullptr, nullptr},
      {"SettingsLightCache", "retrace_threshold", "retrace treshold, relative to the light cache sample size", nullptr},
      {"SettingsLightCache", "filter_type", "0 - no filter; 1 - nearest; 2 - fixed",
       "enum=(0:None; 1:Nearest; 2:Fixed), displayName=(Filter type), enable=(::mode!=3)"},
      {"SettingsPhotonMap", "auto_search_distance", nullptr, "dispalyName=(Auto search distance)"},
      {"SettingsUnitsInfo", "meters_scale",
       "The number by which a 3d distance must be multiplied to covert it into meters.", nullptr},
      {"SettingsImageSampler", "subdivision_minRate", nullptr, "enable=(::type=2), displayName=(Min rate)"},
      {"SettingsIrradianceMap", "detail_radius", nullptr,
       "displayName=(Detail radius [px]);enable=(::detail_enhancement=1)"},
      {"SettingsGI", "ray_distance", nullptr,
       "enable=(::ray_distance_on!=0), displayName=(Ray Distance), minValue=(0.0), maxValue=(1e9f), spinStep=(1.0)"},
      {"SettingsEnvironment", "environment_volume", "A list of environment volumes for the scene", nullptr},
      {"SettingsLightLinker", "ignored_shadow_lights",
       "List containing list of plugins. Every sub list contains a light plugin (always the first element) and "
       "some node plugins, which do not cast shadows from this light",
       nullptr},
      {"SettingsOutput", "img_noAlpha", "If true, the alpha channel will not be written the final image", nullptr},
      {"SettingsRegionsGenerator", "reverse", nullptr, nullptr},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(std::string(t.type) + "." + t.param);
    // The cast is needed because find returns the general descriptor type, while the parameter
    // list belongs to the derived one.
    auto* d = static_cast<TeskPluginDesc*>(settingsLibrary().find(t.type));
    ASSERT_NE(d, nullptr);
    int k = d->paramListDesc->findParam(t.param);
    // A negative index means that the name was not found, and it must not be passed on to
    // getParamRecord.
    ASSERT_GE(k, 0);
    const TeskParameterDescRecord& r = d->paramListDesc->getParamRecord(k);
    // Null in the table means that no text was registered at all: the pointer itself must be null,
    // and an empty string would fail.
    if (t.description) EXPECT_STREQ(r.description, t.description);
    else EXPECT_EQ(r.description, nullptr);
    if (t.hint) EXPECT_STREQ(r.uiHint, t.hint);
    else EXPECT_EQ(r.uiHint, nullptr);
  }
  // The kind of plugin a parameter accepts does not appear in the strings of the list test, which
  // show environment_volume only as "p*0", so its interface identifier is checked on its own.
  auto* env = static_cast<TeskPluginDesc*>(settingsLibrary().find("SettingsEnvironment"));
  EXPECT_EQ(env->paramListDesc->getParamRecord(env->paramListDesc->findParam("environment_volume")).interfaceId,
            EXT_VOLUMETRIC);
}

}  // namespace
}  // namespace settingstest

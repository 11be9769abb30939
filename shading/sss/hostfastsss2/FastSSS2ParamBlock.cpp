/*
 * Describes the material's parameters to the host and registers the texts that description refers
 * to by number. The constructor hands the rollouts to its base class, then adds one parameter
 * after another, mostly through small lambdas that each fit one kind of control. All rows draw on
 * the one ControlIdCounter the caller passes in, so their order decides which identifier a control
 * gets. registerFastSSS2Strings and the constructor meet only through the string numbers, built
 * from the same bases, so a change to one usually needs the matching change in the other.
 */
#include "shading/sss/hostfastsss2/FastSSS2ParamBlock.h"

#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/HostResources.h"

namespace {

// The index is the value of `preset`, so reordering would change what stored values mean. Entry 0
// has no record; "Marble (white)" at index 6 goes with the sixth record of the preset table.
constexpr const char* kPresetNames[] = {"Custom", "Skin (brown)", "Skin (pink)", "Skin (yellow)", "Milk (skimmed)",
                                        "Milk (whole)", "Marble (white)", "Ketchup", "Cream", "Potato",
                                        "Spectralon", "Water (clear)"};
// Indexed by the value of single_scatter, 0 to 3; the block's default of 1 is "Simple".
constexpr const char* kSingleScatterNames[] = {"None", "Simple", "Raytraced (solid)", "Raytraced (refractive)"};
constexpr const char* kPrepassModeNames[] = {"Single frame", "Single frame (autosave)", "From file"};
// Indexed by FastSSS2Map, because a rollout's title number is the base plus its enum value. The
// array size is fixed, so a rollout added without a title would leave a null pointer here.
constexpr const char* kMapTitles[kFastSSS2Maps] = {"Basic parameters", "Diffuse and SSS", "Specular", "Options",
                                                   "Textures"};

// The labelled parameters: each label is the parameter's name.
constexpr FastSSS2Param kLabelled[] = {
    fss2_prepass_rate, fss2_prepass_id, fss2_scale, fss2_IOR, fss2_overall_color, fss2_diffuse_color,
    fss2_diffuse_amount, fss2_sub_surface_color, fss2_scatter_color, fss2_scatter_radius, fss2_phase_function,
    fss2_specular_color, fss2_specular_amount, fss2_specular_glossiness, fss2_specular_subdivs,
    fss2_trace_reflections, fss2_reflection_depth, fss2_single_scatter, fss2_single_scatter_subdivs,
    fss2_refraction_depth, fss2_front_lighting, fss2_back_lighting, fss2_scatter_gi, fss2_prepass_LOD_threshold,
    fss2_interpolation_accuracy, fss2_prepass_blur, fss2_cutoff_threshold, fss2_prepass_mode, fss2_prepass_fileName};

// Declared ahead because the registration and the constructor both call it, while its definition
// stands at the end of the file.
const char* labelText(FastSSS2Param id);

// fss2_scale, id 22, gets 20022. The highest id, 74, gives 20074, below the rollout titles that
// start at 20100; an id of 100 or more would run into them.
int label(ParamID id) { return kFastSSS2LabelStrings + id; }

// The slots in the order the block declares them.
constexpr int kDeclaredSlotOrder[kFastSSS2Slots] = {0, 9, 4, 5, 6, 7, 8, 1, 2, 3, 10};
// Default multipliers: the first is for the bump slot, the second for the other ten. Both lie
// within the 0 to 100 range of the spinners.
constexpr double kBumpMultiplier = 30.0, kSlotMultiplier = 100.0;

}  // namespace

// Fills five separate number ranges: labels from 20000, titles 20100 to 20104, presets 20110 to
// 20121, single scatter 20130 to 20133, pre-pass modes 20140 to 20142. A longer list must stay
// below the start of the next range.
void registerFastSSS2Strings(HINSTANCE module) {
  // A row that passes label(id) to AddParam needs its id in kLabelled, or its label number gets no
  // text here. `preset` is absent because its row passes 0 as the label.
  for (FastSSS2Param id : kLabelled) hostRegisterStringResource(module, label(id), labelText(id));
  for (int m = 0; m < kFastSSS2Maps; m++) hostRegisterStringResource(module, kFastSSS2MapTitleStrings + m, kMapTitles[m]);
  // The counts 12, 4 and 3 in these loops repeat the array lengths. They also appear as entry
  // counts in the list box rows of the constructor, whose ranges end one lower, so a new entry
  // changes all of these places.
  for (int i = 0; i < 12; i++) hostRegisterStringResource(module, kFastSSS2PresetStrings + i, kPresetNames[i]);
  for (int i = 0; i < 4; i++) hostRegisterStringResource(module, kFastSSS2SingleScatterStrings + i, kSingleScatterNames[i]);
  for (int i = 0; i < 3; i++) hostRegisterStringResource(module, kFastSSS2PrepassModeStrings + i, kPrepassModeNames[i]);
}

namespace {

// A non-null array must hold an entry for each of the five rollouts, since indices 0 to 4 are
// read; an entry may itself be null.
ParamMap2UserDlgProc* procOf(ParamMap2UserDlgProc* const* procs, int map) { return procs ? procs[map] : nullptr; }

}  // namespace

// The base class receives the rollout count followed by one group of arguments per rollout, so
// kFastSSS2Maps must equal the number of groups before p_end. The array index given to procOf is
// the rollout's enum value.
FastSSS2ParamBlockDesc::FastSSS2ParamBlockDesc(ClassDesc2* cd, ControlIdCounter& ids,
                                               ParamMap2UserDlgProc* const* procs)
    : ParamBlockDesc2(0, "TeskFastSSS2 parameters", 0, cd, P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP, 0, kFastSSS2Maps,
                      fss2_map_basic, 0, kFastSSS2MapTitleStrings + fss2_map_basic, 0, 0, procOf(procs, 0),
                      fss2_map_diffuse, 0, kFastSSS2MapTitleStrings + fss2_map_diffuse, 0, 0, procOf(procs, 1),
                      fss2_map_specular, 0, kFastSSS2MapTitleStrings + fss2_map_specular, 0, 0, procOf(procs, 2),
                      fss2_map_options, 0, kFastSSS2MapTitleStrings + fss2_map_options, 0, 0, procOf(procs, 3),
                      fss2_map_textures, 0, kFastSSS2MapTitleStrings + fss2_map_textures, 0, 0, procOf(procs, 4),
                      p_end) {
  // Built here, not at namespace scope: a library's block is built by a
  // static initialiser, which may run before this file's own.
  const Color kWhite(1.0f, 1.0f, 1.0f), kGrey(0.5f, 0.5f, 0.5f);
  // Each row takes its identifiers from the counter in declaration order.
  auto floatSpin = [&](ParamID id, const char* name, double def, double lo, double hi, bool anim, int map,
                       float scale) {
    // Takes two adjacent identifiers at once, so that c + 1 belongs to this row too: c is the edit
    // field and c + 1 the spinner.
    const int c = ids.take(2);
    // Default and range are doubles even though the parameter is TYPE_FLOAT; only the spinner
    // scale is a float. Without `anim` the flags are 0 and the parameter cannot be animated.
    AddParam(id, name, TYPE_FLOAT, anim ? P_ANIMATABLE : 0, label(id), p_default, def, p_range, lo, hi, p_ui, map,
             TYPE_SPINNER, EDITTYPE_FLOAT, c, c + 1, scale, p_end);
  };
  // Passes no flags, so the integer spinners are not animatable.
  auto intSpin = [&](ParamID id, const char* name, int def, int lo, int hi, int map, float scale) {
    const int c = ids.take(2);
    AddParam(id, name, TYPE_INT, 0, label(id), p_default, def, p_range, lo, hi, p_ui, map, TYPE_SPINNER, EDITTYPE_INT,
             c, c + 1, scale, p_end);
  };
  // The default goes in by address, unlike the numeric rows, which pass the value itself. A swatch
  // needs a single identifier.
  auto colour = [&](ParamID id, const char* name, const Color& def, int map) {
    AddParam(id, name, TYPE_RGBA, P_ANIMATABLE, label(id), p_default, &def, p_ui, map, TYPE_COLORSWATCH, ids.take(1),
             p_end);
  };
  auto check = [&](ParamID id, const char* name, int def, int map) {
    AddParam(id, name, TYPE_BOOL, 0, label(id), p_default, def, p_ui, map, TYPE_SINGLECHEKBOX, ids.take(1), p_end);
  };
  // The type is an argument because the rows mix TYPE_FLOAT and TYPE_WORLD. With no p_ui part the
  // row takes no identifier, so adding or moving one does not renumber the controls.
  auto floatNoControl = [&](ParamID id, const char* name, StringResID text, int type, double def, double lo,
                            double hi) {
    AddParam(id, name, type, 0, text, p_default, def, p_range, lo, hi, p_end);
  };
  auto intNoControl = [&](ParamID id, int def, int lo, int hi) {
    AddParam(id, "", TYPE_INT, 0, 0, p_default, def, p_range, lo, hi, p_end);
  };

  // Basic parameters.
  AddParam(fss2_preset, "preset", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 11, p_ui, fss2_map_basic, TYPE_INTLISTBOX,
           ids.take(1), 12, kFastSSS2PresetStrings + 0, kFastSSS2PresetStrings + 1, kFastSSS2PresetStrings + 2,
           kFastSSS2PresetStrings + 3, kFastSSS2PresetStrings + 4, kFastSSS2PresetStrings + 5,
           kFastSSS2PresetStrings + 6, kFastSSS2PresetStrings + 7, kFastSSS2PresetStrings + 8,
           kFastSSS2PresetStrings + 9, kFastSSS2PresetStrings + 10, kFastSSS2PresetStrings + 11, p_end);
  // With a counter that starts at 5002, `preset` has taken 5002, this row gets 5003 and 5004, and
  // prepass_id gets 5005 and 5006.
  intSpin(fss2_prepass_rate, "prepass_rate", -1, -100, 100, fss2_map_basic, 1.0f);
  intSpin(fss2_prepass_id, "prepass_id", 0, 0, 100, fss2_map_basic, 1.0f);
  floatSpin(fss2_scale, "scale", 1.0, 0.0001, 10000.0, true, fss2_map_basic, 0.1f);
  floatSpin(fss2_IOR, "IOR", 1.3, 0.0, 100.0, true, fss2_map_basic, 1.0f);
  // Diffuse and SSS.
  colour(fss2_overall_color, "overall_color", kWhite, fss2_map_diffuse);
  colour(fss2_diffuse_color, "diffuse_color", kGrey, fss2_map_diffuse);
  floatSpin(fss2_diffuse_amount, "diffuse_amount", 0.0, 0.0, 1.0, true, fss2_map_diffuse, 0.1f);
  colour(fss2_sub_surface_color, "sub_surface_color", kGrey, fss2_map_diffuse);
  colour(fss2_scatter_color, "scatter_color", kGrey, fss2_map_diffuse);
  // Written out instead of using floatSpin because its two identifiers are fixed; it leaves the
  // counter where it was.
  AddParam(fss2_scatter_radius, "scatter_radius", TYPE_FLOAT, P_ANIMATABLE, label(fss2_scatter_radius), p_default,
           1.0, p_range, 0.0, 1e9, p_ui, fss2_map_diffuse, TYPE_SPINNER, EDITTYPE_FLOAT, kScatterRadiusEditId,
           kScatterRadiusSpinnerId, SPIN_AUTOSCALE, p_end);
  floatSpin(fss2_phase_function, "phase_function", 0.0, -1.0, 1.0, true, fss2_map_diffuse, 0.1f);
  // Specular.
  colour(fss2_specular_color, "specular_color", kWhite, fss2_map_specular);
  floatSpin(fss2_specular_amount, "specular_amount", 1.0, 0.0, 1.0, true, fss2_map_specular, 0.1f);
  floatSpin(fss2_specular_glossiness, "specular_glossiness", 0.6, 0.0, 1.0, true, fss2_map_specular, 0.1f);
  intSpin(fss2_specular_subdivs, "specular_subdivs", 8, 1, 1000, fss2_map_specular, SPIN_AUTOSCALE);
  check(fss2_trace_reflections, "trace_reflections", 0, fss2_map_specular);
  intSpin(fss2_reflection_depth, "reflection_depth", 5, 1, 100, fss2_map_specular, 1.0f);
  // Options.
  AddParam(fss2_single_scatter, "single_scatter", TYPE_INT, 0, label(fss2_single_scatter), p_default, 1, p_range, 0,
           3, p_ui, fss2_map_options, TYPE_INTLISTBOX, ids.take(1), 4, kFastSSS2SingleScatterStrings + 0,
           kFastSSS2SingleScatterStrings + 1, kFastSSS2SingleScatterStrings + 2, kFastSSS2SingleScatterStrings + 3,
           p_end);
  intSpin(fss2_single_scatter_subdivs, "single_scatter_subdivs", 8, 1, 1000000, fss2_map_options, 1.0f);
  intSpin(fss2_refraction_depth, "refraction_depth", 5, 0, 1000, fss2_map_options, 1.0f);
  check(fss2_front_lighting, "front_lighting", 1, fss2_map_options);
  check(fss2_back_lighting, "back_lighting", 1, fss2_map_options);
  check(fss2_scatter_gi, "scatter_gi", 0, fss2_map_options);
  // This row and the next have a name and a label but no control, so the rollout does not show
  // them.
  floatNoControl(fss2_prepass_LOD_threshold, "prepass_LOD_threshold", label(fss2_prepass_LOD_threshold), TYPE_FLOAT,
                 4.0, 0.0, 100.0);
  floatNoControl(fss2_interpolation_accuracy, "interpolation_accuracy", label(fss2_interpolation_accuracy),
                 TYPE_FLOAT, 1.0, 0.1, 100.0);
  // Unlike the other float spinners, the blur and the cutoff threshold are not animatable.
  floatSpin(fss2_prepass_blur, "prepass_blur", 1.2, 0.0, 100.0, false, fss2_map_options, 1.0f);
  floatSpin(fss2_cutoff_threshold, "cutoff_threshold", 0.01, 0.0, 1e9, false, fss2_map_options, SPIN_AUTOSCALE);
  AddParam(fss2_prepass_mode, "prepass_mode", TYPE_INT, 0, label(fss2_prepass_mode), p_default, 0, p_range, 0, 2,
           p_ui, fss2_map_options, TYPE_INTLISTBOX, ids.take(1), 3, kFastSSS2PrepassModeStrings + 0,
           kFastSSS2PrepassModeStrings + 1, kFastSSS2PrepassModeStrings + 2, p_end);
  // The edit field's 1002 is also the radius spinner's number; that works because the two sit in
  // different rollouts. The row gives neither a default nor a range.
  AddParam(fss2_prepass_fileName, "prepass_fileName", TYPE_FILENAME, 0, label(fss2_prepass_fileName), p_ui,
           fss2_map_options, TYPE_EDITBOX, kPrepassFileEditId, p_assetTypeID, 7, p_end);
  // What stored blocks keep: no name, no label, no control.
  intNoControl(fss2_unnamed30, 128, 1, 1000);
  // The id must keep its type as well as its number: TYPE_WORLD marks a length in world units,
  // which the host treats differently from a plain TYPE_FLOAT.
  floatNoControl(fss2_unnamed24, "", 0, TYPE_WORLD, 0.0, 0.0, 1e6);
  floatNoControl(fss2_unnamed25, "", 0, TYPE_WORLD, 10.0, 0.0, 1e9);
  floatNoControl(fss2_unnamed11, "", 0, TYPE_FLOAT, 1.0, 1e-6, 1e6);
  floatNoControl(fss2_unnamed17, "", 0, TYPE_FLOAT, 1.0, 1e-6, 1e6);
  floatNoControl(fss2_unnamed7, "", 0, TYPE_FLOAT, 0.0, -1e9, 1e9);
  floatNoControl(fss2_unnamed6, "", 0, TYPE_FLOAT, 1.0, 0.0, 1e9);
  intNoControl(fss2_unnamed21, 0, 0, 2);
  floatNoControl(fss2_unnamed12, "", 0, TYPE_FLOAT, 1.84, 0.0, 1e9);
  floatNoControl(fss2_unnamed13, "", 0, TYPE_FLOAT, 1.04, 0.0, 1e9);
  floatNoControl(fss2_unnamed14, "", 0, TYPE_FLOAT, 0.35, 0.0, 1e9);
  floatNoControl(fss2_unnamed15, "", 0, TYPE_WORLD, 10.0, 0.0, 1e9);
  // Textures: per slot its map button, switch and multiplier spinner.
  for (int slot : kDeclaredSlotOrder) {
    const FastSSS2SlotDef& s = kFastSSS2SlotDefs[slot];
    // The sub-texture number is the slot itself, not its place in the loop: the overall colour is
    // declared second but stays sub-texture 9. Name comes from labelText, and the label is 0.
    AddParam(s.texmap, labelText(FastSSS2Param(s.texmap)), TYPE_TEXMAP, 0, 0, p_ui, fss2_map_textures,
             TYPE_TEXMAPBUTTON, ids.take(1), p_subtexno, slot, p_end);
    AddParam(s.on, labelText(FastSSS2Param(s.on)), TYPE_BOOL, 0, 0, p_default, 1, p_ui, fss2_map_textures,
             TYPE_SINGLECHEKBOX, ids.take(1), p_end);
    // Each slot uses four identifiers: button, switch, edit field and spinner. Eleven slots take
    // 44 and the rows above take 40, which makes the 84 of kFastSSS2RunningControlIds; adding a
    // control means updating that constant.
    const int c = ids.take(2);
    AddParam(s.multiplier, labelText(FastSSS2Param(s.multiplier)), TYPE_FLOAT, P_ANIMATABLE, 0, p_default,
             slot == 0 ? kBumpMultiplier : kSlotMultiplier, p_range, 0.0, 100.0, p_ui, fss2_map_textures,
             TYPE_SPINNER, EDITTYPE_FLOAT, c, c + 1, 1.0f, p_end);
  }
}

namespace {

// The internal names of the named parameters (and so the labels): static
// texts, which the descriptor keeps pointers to.
const char* labelText(FastSSS2Param id) {
  // Ids without a case, the unnamed ones, give an empty string. A new texture parameter needs a
  // case here, since its row has no other source for its name.
  switch (id) {
// Builds the case and its text from one word, so the two cannot drift apart: FSS2_NAME(IOR)
// becomes case fss2_IOR returning "IOR". Renaming an enumerator therefore also changes the text.
#define FSS2_NAME(n) \
  case fss2_##n: return #n;
    FSS2_NAME(scatter_radius) FSS2_NAME(single_scatter_subdivs) FSS2_NAME(sub_surface_color) FSS2_NAME(texmap_bump)
    FSS2_NAME(texmap_bump_on) FSS2_NAME(texmap_bump_multiplier) FSS2_NAME(texmap_sss_color)
    FSS2_NAME(texmap_sss_color_on) FSS2_NAME(texmap_sss_color_multiplier) FSS2_NAME(scatter_color)
    FSS2_NAME(texmap_scatter_color) FSS2_NAME(texmap_scatter_color_on) FSS2_NAME(texmap_scatter_color_multiplier)
    FSS2_NAME(scale) FSS2_NAME(prepass_rate) FSS2_NAME(diffuse_color) FSS2_NAME(texmap_diffuse_color)
    FSS2_NAME(texmap_diffuse_color_on) FSS2_NAME(texmap_diffuse_color_multiplier) FSS2_NAME(IOR)
    FSS2_NAME(single_scatter) FSS2_NAME(front_lighting) FSS2_NAME(back_lighting) FSS2_NAME(scatter_gi)
    FSS2_NAME(diffuse_amount) FSS2_NAME(texmap_diffuse_amount) FSS2_NAME(texmap_diffuse_amount_on)
    FSS2_NAME(texmap_diffuse_amount_multiplier) FSS2_NAME(specular_color) FSS2_NAME(texmap_specular_color)
    FSS2_NAME(texmap_specular_color_on) FSS2_NAME(texmap_specular_color_multiplier) FSS2_NAME(specular_amount)
    FSS2_NAME(texmap_specular_amount) FSS2_NAME(texmap_specular_amount_on)
    FSS2_NAME(texmap_specular_amount_multiplier) FSS2_NAME(texmap_scatter_radius)
    FSS2_NAME(texmap_scatter_radius_on) FSS2_NAME(texmap_scatter_radius_multiplier) FSS2_NAME(specular_glossiness)
    FSS2_NAME(texmap_specular_glossiness) FSS2_NAME(texmap_specular_glossiness_on)
    FSS2_NAME(texmap_specular_glossiness_multiplier) FSS2_NAME(specular_subdivs) FSS2_NAME(trace_reflections)
    FSS2_NAME(overall_color) FSS2_NAME(texmap_overall_color) FSS2_NAME(texmap_overall_color_on)
    FSS2_NAME(texmap_overall_color_multiplier) FSS2_NAME(preset) FSS2_NAME(phase_function)
    FSS2_NAME(prepass_LOD_threshold) FSS2_NAME(prepass_blur) FSS2_NAME(reflection_depth) FSS2_NAME(refraction_depth)
    FSS2_NAME(interpolation_accuracy) FSS2_NAME(cutoff_threshold) FSS2_NAME(texmap_displacement)
    FSS2_NAME(texmap_displacement_on) FSS2_NAME(texmap_displacement_multiplier) FSS2_NAME(prepass_id)
    FSS2_NAME(prepass_mode) FSS2_NAME(prepass_fileName)
#undef FSS2_NAME
    default: return "";
  }
}

}  // namespace

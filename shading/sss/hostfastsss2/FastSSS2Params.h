// The parameters of the TeskFastSSS2 material's block (block 0, "TeskFastSSS2
// parameters"), its five rollouts, its eleven sub-texture slots and the
// control identifiers its dialog procedures address by number. The block
// itself is FastSSS2ParamBlockDesc; the material owns it. Plain constants.
//
// Control identifiers: the scatter radius spinner takes the fixed 1001
// (edit) and 1002 (spinner) in the "Diffuse and SSS" rollout, the pre-pass
// file edit field the fixed 1002 and its button the fixed 1003 in the
// "Options" rollout, and the radius label is the fixed item 5001. Every
// other control takes its identifier from the library's running counter,
// which starts at kFastSSS2FirstRunningControlId, above every fixed one,
// so that no two controls of one dialog share an identifier.
#pragma once
#include "platform/host/sdk/HostTypes.h"

#include <algorithm>

enum FastSSS2Param : ParamID {
  fss2_scatter_radius = 0,
  fss2_single_scatter_subdivs = 1,
  fss2_sub_surface_color = 2,
  fss2_texmap_bump = 3,
  fss2_texmap_bump_on = 4,
  fss2_texmap_bump_multiplier = 5,
  fss2_unnamed6 = 6,
  fss2_unnamed7 = 7,
  fss2_texmap_sss_color = 8,
  fss2_texmap_sss_color_on = 9,
  fss2_texmap_sss_color_multiplier = 10,
  fss2_unnamed11 = 11,
  fss2_unnamed12 = 12,
  fss2_unnamed13 = 13,
  fss2_unnamed14 = 14,
  fss2_unnamed15 = 15,
  fss2_scatter_color = 16,
  fss2_unnamed17 = 17,
  fss2_texmap_scatter_color = 18,
  fss2_texmap_scatter_color_on = 19,
  fss2_texmap_scatter_color_multiplier = 20,
  fss2_unnamed21 = 21,
  fss2_scale = 22,
  fss2_prepass_rate = 23,
  fss2_unnamed24 = 24,
  fss2_unnamed25 = 25,
  fss2_diffuse_color = 26,
  fss2_texmap_diffuse_color = 27,
  fss2_texmap_diffuse_color_on = 28,
  fss2_texmap_diffuse_color_multiplier = 29,
  fss2_unnamed30 = 30,
  fss2_IOR = 31,
  fss2_single_scatter = 32,
  fss2_front_lighting = 33,
  fss2_back_lighting = 34,
  fss2_scatter_gi = 35,
  fss2_diffuse_amount = 36,
  fss2_texmap_diffuse_amount = 37,
  fss2_texmap_diffuse_amount_on = 38,
  fss2_texmap_diffuse_amount_multiplier = 39,
  fss2_specular_color = 40,
  fss2_texmap_specular_color = 41,
  fss2_texmap_specular_color_on = 42,
  fss2_texmap_specular_color_multiplier = 43,
  fss2_specular_amount = 44,
  fss2_texmap_specular_amount = 45,
  fss2_texmap_specular_amount_on = 46,
  fss2_texmap_specular_amount_multiplier = 47,
  fss2_texmap_scatter_radius = 48,
  fss2_texmap_scatter_radius_on = 49,
  fss2_texmap_scatter_radius_multiplier = 50,
  fss2_specular_glossiness = 51,
  fss2_texmap_specular_glossiness = 52,
  fss2_texmap_specular_glossiness_on = 53,
  fss2_texmap_specular_glossiness_multiplier = 54,
  fss2_specular_subdivs = 55,
  fss2_trace_reflections = 56,
  fss2_overall_color = 57,
  fss2_texmap_overall_color = 58,
  fss2_texmap_overall_color_on = 59,
  fss2_texmap_overall_color_multiplier = 60,
  fss2_preset = 61,
  fss2_phase_function = 62,
  fss2_prepass_LOD_threshold = 63,
  fss2_prepass_blur = 64,
  fss2_reflection_depth = 65,
  fss2_refraction_depth = 66,
  fss2_interpolation_accuracy = 67,
  fss2_cutoff_threshold = 68,
  fss2_texmap_displacement = 69,
  fss2_texmap_displacement_on = 70,
  fss2_texmap_displacement_multiplier = 71,
  fss2_prepass_id = 72,
  fss2_prepass_mode = 73,
  fss2_prepass_fileName = 74,
};

// The rollouts (parameter maps) of the block.
enum FastSSS2Map : int { fss2_map_basic, fss2_map_diffuse, fss2_map_specular, fss2_map_options, fss2_map_textures };
constexpr int kFastSSS2Maps = 5;

// The controls addressed by a fixed identifier.
constexpr int kScatterRadiusEditId = 1001, kScatterRadiusSpinnerId = 1002;  // "Diffuse and SSS"
constexpr int kPrepassFileEditId = 1002, kPrepassFileButtonId = 1003;       // "Options"
constexpr int kScatterRadiusLabelId = 5001;                                 // "Diffuse and SSS"
constexpr int kFastSSS2FirstRunningControlId =
    std::max({kScatterRadiusEditId, kScatterRadiusSpinnerId, kPrepassFileEditId, kPrepassFileButtonId,
              kScatterRadiusLabelId}) + 1;
// The identifiers the block takes from the counter.
constexpr int kFastSSS2RunningControlIds = 84;

// The sub-texture slots (the material's ISubMap view; a slot's number is
// its texture parameter's sub-texture number).
constexpr int kFastSSS2Slots = 11;
struct FastSSS2SlotDef {
  const char* name;
  ParamID texmap, on, multiplier;
};
inline constexpr FastSSS2SlotDef kFastSSS2SlotDefs[kFastSSS2Slots] = {
    {"bump_texture", fss2_texmap_bump, fss2_texmap_bump_on, fss2_texmap_bump_multiplier},
    {"sss_color_texture", fss2_texmap_sss_color, fss2_texmap_sss_color_on, fss2_texmap_sss_color_multiplier},
    {"scatter_color_texture", fss2_texmap_scatter_color, fss2_texmap_scatter_color_on,
     fss2_texmap_scatter_color_multiplier},
    {"scatter_radius_texture", fss2_texmap_scatter_radius, fss2_texmap_scatter_radius_on,
     fss2_texmap_scatter_radius_multiplier},
    {"diffuse_color_texture", fss2_texmap_diffuse_color, fss2_texmap_diffuse_color_on,
     fss2_texmap_diffuse_color_multiplier},
    {"diffuse_amount_texture", fss2_texmap_diffuse_amount, fss2_texmap_diffuse_amount_on,
     fss2_texmap_diffuse_amount_multiplier},
    {"specular_color_texture", fss2_texmap_specular_color, fss2_texmap_specular_color_on,
     fss2_texmap_specular_color_multiplier},
    {"specular_amount_texture", fss2_texmap_specular_amount, fss2_texmap_specular_amount_on,
     fss2_texmap_specular_amount_multiplier},
    {"glossiness_texture", fss2_texmap_specular_glossiness, fss2_texmap_specular_glossiness_on,
     fss2_texmap_specular_glossiness_multiplier},
    {"overall_color_texture", fss2_texmap_overall_color, fss2_texmap_overall_color_on,
     fss2_texmap_overall_color_multiplier},
    {"displacement_texture", fss2_texmap_displacement, fss2_texmap_displacement_on,
     fss2_texmap_displacement_multiplier},
};

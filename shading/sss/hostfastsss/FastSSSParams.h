// The parameters of the TeskFastSSS material's block (block 0, "SkeletonTexmap
// parameters"), its four sub-texture slots and the control identifiers of its
// one rollout. The block itself is FastSSSParamBlockDesc; the material owns
// it. Plain constants.
#pragma once
#include "platform/host/sdk/HostTypes.h"

enum FastSSSParam : ParamID {
  fsss_shallow_radius = 0,
  fsss_subdivs = 1,
  fsss_shallow_color = 2,
  fsss_bump = 3,
  fsss_bump_on = 4,
  fsss_bump_multiplier = 5,
  fsss_trace_depth = 6,
  fsss_bias = 7,
  fsss_shallow_texmap = 8,
  fsss_shallow_texmap_on = 9,
  fsss_shallow_texmap_multiplier = 10,
  fsss_color_multiplier = 11,
  fsss_deep_radius = 12,
  fsss_deep_color = 13,
  fsss_deep_filter_multiplier = 14,
  fsss_deep_texmap = 15,
  fsss_deep_texmap_on = 16,
  fsss_deep_texmap_multiplier = 17,
  fsss_algorithm = 18,
  fsss_diffuse_roughness = 19,
  fsss_prepass_rate = 20,
  fsss_backscatter_depth = 21,
  fsss_back_radius = 22,
  fsss_back_color = 23,
  fsss_back_texmap = 24,
  fsss_back_texmap_on = 25,
  fsss_back_texmap_multiplier = 26,
  fsss_interpolation_samples = 27,
};

// `algorithm`: per-point sampling, or the pre-pass maps.
enum FastSSSAlgorithm : int { fsssNaive = 0, fsssFast = 1 };

// The running control-identifier counter's start; the block takes 29 (100 to 128).
constexpr int kFastSSSFirstControlId = 100;
constexpr int kFastSSSControlIds = 29;

// The sub-texture slots (a slot's number is its texture parameter's
// sub-texture number).
constexpr int kFastSSSSlots = 4;
struct FastSSSSlotDef {
  const char* name;
  ParamID texmap, on, multiplier;
};
inline constexpr FastSSSSlotDef kFastSSSSlotDefs[kFastSSSSlots] = {
    {"Bump", fsss_bump, fsss_bump_on, fsss_bump_multiplier},
    {"Shallow color", fsss_shallow_texmap, fsss_shallow_texmap_on, fsss_shallow_texmap_multiplier},
    {"Deep color", fsss_deep_texmap, fsss_deep_texmap_on, fsss_deep_texmap_multiplier},
    {"Back color", fsss_back_texmap, fsss_back_texmap_on, fsss_back_texmap_multiplier},
};
enum FastSSSSlotIndex : int { fsssSlotBump = 0, fsssSlotShallow, fsssSlotDeep, fsssSlotBack };

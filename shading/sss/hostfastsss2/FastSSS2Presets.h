// The TeskFastSSS2 presets ("Skin (brown)" to "Water (clear)", `preset`
// 1 to 11; 0 is "Custom") and their application: choosing one writes its
// record into the block at the host's current time. The table is constant
// data of the library; applying runs on the main thread, from the
// material's change notification.
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/HostTypes.h"

class IParamBlock2;

constexpr int kFastSSS2Presets = 11;  // the records of values 1 to 11

struct FastSSS2Preset {
  float diffuseAmount, ior;
  Color subSurfaceColor, scatterColor;
  float scatterRadius, specularAmount, glossiness, phaseFunction;
};

// The record of `preset` 1 to 11, or null.
const FastSSS2Preset* fastSSS2Preset(int preset);

// Writes the record of `preset` at t: IOR, sub_surface_color,
// scatter_color, scatter_radius, specular_amount, specular_glossiness,
// diffuse_color (the sub-surface colour), diffuse_amount, phase_function,
// then white overall and specular colours; `preset` itself stays. False,
// writing nothing, for 0 ("Custom") or a value above 11.
bool applyFastSSS2Preset(IParamBlock2* pb, int preset, TimeValue t);
// The block's own `preset` (read at time 0) at the host's current time.
bool applyFastSSS2Preset(IParamBlock2* pb);

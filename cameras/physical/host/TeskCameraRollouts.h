// The physical camera's five rollouts as dialog resources: their templates
// (dialogs 101 "Basic parameters", 102 "Bokeh effects", 103 "Sampling", 104
// "Miscellaneous" and 106 "Distortion", 108 dialog units wide), each
// control at its id and place, registered under the library's module at
// load. The control ids the dialog procedure and the control rules name
// directly are here too.
#pragma once
#include "platform/host/sdk/WindowTypes.h"

enum TeskCameraControl : int {
  tcc_targeted_label = 1006,
  tcc_shutter_speed_label = 1033,
  tcc_shutter_angle_label = 1037,
  tcc_latency_label = 1040,
  tcc_shutter_offset_label = 1046,
  tcc_target_distance_edit = 1021,
  tcc_target_distance_spinner = 1022,
  tcc_target_distance_text = 1070,
  tcc_guess_vertical = 1075,
  tcc_guess_horizontal = 1076,
  // Dialog 106.
  tcc_distortion_label = 1014,
  tcc_distortion_map_label = 1069,
  tcc_lens_file_button = 1084,
  tcc_lens_file_edit = 1085,
};

enum TeskCameraDialog : int {
  kBasicDialog = 101,
  kBokehDialog = 102,
  kSamplingDialog = 103,
  kMiscDialog = 104,
  kDistortionDialog = 106,
};

// Registers the five templates for `module` (once, at load).
void registerCameraRollouts(HINSTANCE module);

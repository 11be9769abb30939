/*
 * Lays out the camera's rollout panels in dialog units, one builder function per panel, and
 * registers them all for the module. Each builder gives a template its height and font, chains
 * controls onto it row by row, then registers it under its dialog id. The builders share no state,
 * so their order is free; what ties them to the rest of the program is the control ids, which must
 * match those that the dialog code and parameter bindings look up. Ids are unique only within one
 * dialog: 1069 is a spinner in the basic panel and a label in two others.
 */
#include "cameras/physical/host/TeskCameraRollouts.h"

#include "host/framework/RolloutTemplate.h"

#include <initializer_list>

namespace {

using Dialog = hostkit::RolloutTemplate;
using hostkit::kButtonHeight;
using hostkit::kEditWidth;
using hostkit::kEditX;
using hostkit::kRowHeight;

constexpr const char* kSansSerif = "MS Sans Serif";
constexpr const char* kShellDlg = "MS Shell Dlg";

void basic(HINSTANCE module) {
  Dialog d(328, kSansSerif);
  // Rows share a right edge at 105: this list spans 49 to 105, and a default spinner ends there
  // too (98 + 7). The label is cut to 46 units so that it stops at 48, before the list.
  d.label(1032, 6, "type.......................", 46).list(1034, 6, 49, 56);
  d.label(tcc_targeted_label, 24, "targeted.......................").check(1005, 24);
  d.label(1007, 36, "film gate (mm).........................").spinner(1003, 1004, 36);
  d.label(1008, 48, "focal length (mm)...................").spinner(1009, 1010, 48);
  // Three controls share this row, so the label shrinks to 52 units and the check box sits at 56,
  // left of the edit at 68.
  d.label(1099, 61, "fov..................................", 52).check(1098, 60, 56).spinner(1100, 1101, 60);
  d.label(1011, 72, "zoom factor....................").spinner(1012, 1013, 72);
  d.label(1063, 84, "horizontal offset....................").spinner(1064, 1065, 84);
  d.label(1066, 96, "vertical offset....................").spinner(1067, 1068, 96);
  d.label(1017, 108, "f-number.....................").spinner(1018, 1019, 108);
  // The edit and the static text occupy the same rectangle, and the dialog shows one at a time:
  // the text for a targeted camera, the editable value for a free one. Move both together.
  d.label(1020, 120, "target distance.....................")
      .spinner(tcc_target_distance_edit, tcc_target_distance_spinner, 120)
      .add(0, WC_STATIC, 0, kEditX, 120, kEditWidth, kRowHeight, tcc_target_distance_text);
  d.label(1049, 132, "vertical shift.......................").spinner(1050, 1051, 132);
  d.label(1060, 144, "horizontal shift.......................").spinner(1061, 1062, 144);
  // Buttons take x before y, whereas lists and check boxes take y first.
  d.button(tcc_guess_vertical, 2, 156, 50, "Guess vert.").button(tcc_guess_horizontal, 56, 156, 50, "Guess horiz.");
  d.label(1023, 174, "specify focus....................").check(1024, 174);
  d.label(1025, 186, "focus distance.................").spinner(1026, 1027, 186);
  d.label(1028, 201, "exposure...................").check(1029, 201);
  d.label(1030, 213, "vignetting....................", 52).check(1031, 213, 56).spinner(1056, 1057, 213);
  d.label(1052, 225, "white balance .................", 46).list(1059, 225, 49, 56);
  // The swatch is 37 wide to cover an edit, the gap and the spinner arrows (68 + 37 = 105).
  d.label(1058, 240, "custom balance .................").add(1, "ColorSwatch", 0, kEditX, 240, 37, kRowHeight, 1053);
  // The spinner's id does not follow its edit's, because 1056 already belongs to vignetting in
  // this dialog.
  d.label(1054, 252, "temperature.................").spinner(1055, 1069, 252);
  d.label(1033, 267, "shutter speed (s^-1)..........").spinner(1035, 1036, 267);
  d.label(1037, 278, "shutter angle (deg).................").spinner(1038, 1039, 278);
  d.label(1046, 291, "shutter offset (deg).................").spinner(1047, 1048, 291);
  d.label(1040, 302, "latency (s)............................").spinner(1041, 1042, 302);
  d.label(1043, 315, "film speed (ISO).................").spinner(1044, 1045, 315);
  d.registerAs(module, kBasicDialog);
}

void bokeh(HINSTANCE module) {
  Dialog d(56, kSansSerif);
  d.label(1054, 6, "blades........................", 54).check(1057, 6, 58).spinner(1055, 1056, 6);
  d.label(1061, 18, "rotation (deg).....................").spinner(1062, 1063, 18);
  d.label(1058, 30, "center bias..................").spinner(1059, 1060, 30);
  d.label(1064, 42, "anisotropy..................").spinner(1065, 1066, 42);
  d.registerAs(module, kBokehDialog);
}

void sampling(HINSTANCE module) {
  Dialog d(44, kSansSerif);
  d.label(1067, 6, "depth-of-field..........................").check(1073, 6);
  d.label(1068, 18, "motion blur....................").check(1072, 18);
  d.label(1069, 30, "subdivs.......................").spinner(1070, 1071, 30);
  d.registerAs(module, kSamplingDialog);
}

void miscellaneous(HINSTANCE module) {
  Dialog d(98, kSansSerif);
  d.label(1076, 6, "horizon line..........................").check(1077, 6);
  d.label(1078, 17, "clipping..........................").check(1079, 17);
  d.label(1080, 30, "near clipping plane.......................").spinner(1081, 1082, 30);
  d.label(1083, 41, "far clipping plane.......................").spinner(1084, 1085, 41);
  d.label(1086, 59, "near env range.......................").spinner(1087, 1088, 59);
  d.label(1089, 71, "far env range.......................").spinner(1090, 1091, 71);
  d.list(1094, 83, 51, 54).label(-1, 84, "show cone...........", 48);
  d.registerAs(module, kMiscDialog);
}

void distortion(HINSTANCE module) {
  Dialog d(62, kShellDlg);
  d.list(1055, 3, 51, 54).label(1054, 4, "distortion type........................", 48);
  d.label(tcc_distortion_label, 18, "distortion amount...........").spinner(1015, 1016, 18);
  d.button(tcc_lens_file_button, 2, 30, 30, "Lens file")
      .add(2, "CustEdit", 0, 34, 30, 72, kButtonHeight, tcc_lens_file_edit);
  // The label sits 2 units lower than the button so that their middles line up: 45 + 12 / 2 and 47
  // + 8 / 2 are both 51.
  d.button(1097, 34, 45, 72).label(tcc_distortion_map_label, 47, "dist. map........................", 30);
  d.registerAs(module, kDistortionDialog);
}

}  // namespace

void registerCameraRollouts(HINSTANCE module) {
  // The list compiles only while every builder has the same signature. Its order is not the
  // panel's, which shows distortion above miscellaneous.
  for (auto build : {basic, bokeh, sampling, miscellaneous, distortion}) build(module);
}

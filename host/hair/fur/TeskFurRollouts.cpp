/*
 * Builds the dialog templates of the three rollouts in code, from explicit control ids and
 * positions in dialog units, and registers them under the library's module. Each builder fills a
 * local template row by row and hands it over with registerAs as its last step, so the builders
 * share only the layout constants. The control ids tie the templates to the parameter blocks in
 * TeskFurLibrary.cpp: an id changed on one side must change on the other, or the parameter loses
 * its control.
 */
#include "host/hair/fur/TeskFurRollouts.h"

#include "host/framework/RolloutTemplate.h"

namespace {

using Dialog = hostkit::RolloutTemplate;
constexpr const char* kSansSerif = "MS Sans Serif";
// Check boxes, radio buttons and buttons that carry their own text span the group's inside.
constexpr int kInsideX = 8, kInsideWidth = 92, kRadioWidth = 56, kButtonX = 4, kButtonWidth = 100;
// A window style set in the template: the control opens greyed and stays so until code enables it.
constexpr DWORD kDisabled = WS_DISABLED;

void parameters(HINSTANCE module) {
  Dialog d(405, kSansSerif);
  d.label(-1, 4, "Source object:").button(1018, kButtonX, 14, kButtonWidth, "Source object");
  d.label(-1, 32, "Length").spinner(1000, 1001, 32);
  d.label(-1, 44, "Thickness").spinner(1002, 1003, 44);
  d.label(-1, 56, "Gravity").spinner(1006, 1007, 56);
  d.label(-1, 68, "Bend").spinner(1039, 1041, 68);
  d.label(-1, 80, "Taper").spinner(1043, 1045, 80);
  // The group's top and height: it spans 94 to 178, and the next one starts at 184. Rows are 12
  // apart, so an added row means a taller group, a shift of all that follows and a larger dialog
  // height.
  d.group(94, 84, "Geometric detail");
  // The fur always has four sides: the side count is shown, never edited.
  d.label(-1, 106, "Sides", hostkit::kLabelWidth - kInsideX, kInsideX, kDisabled).spinner(1008, 1009, 106, kDisabled);
  // Inside a group the label starts kInsideX further in and is narrower by the same amount, so it
  // still ends at kLabelWidth, clear of the spinner.
  d.label(-1, 118, "Knots", hostkit::kLabelWidth - kInsideX, kInsideX).spinner(1010, 1011, 118);
  d.check(1037, 130, kInsideX, kInsideWidth, "Flat normals");
  d.check(1064, 142, kInsideX, kInsideWidth, "Lvl of detail");
  // Both detail spinners open disabled, in agreement with lod_on's default of 0;
  // applyFurEnablingRules then sets them by the actual value.
  d.label(-1, 154, "Start distance", hostkit::kLabelWidth - kInsideX, kInsideX).spinner(1065, 1066, 154, kDisabled);
  d.label(-1, 166, "Rate", hostkit::kLabelWidth - kInsideX, kInsideX).spinner(1067, 1068, 166, kDisabled);
  d.group(184, 60, "Variation");
  d.label(-1, 196, "Direction var", hostkit::kLabelWidth - kInsideX, kInsideX).spinner(1021, 1022, 196);
  d.label(-1, 208, "Length var", hostkit::kLabelWidth - kInsideX, kInsideX).spinner(1004, 1005, 208);
  d.label(-1, 220, "Thickness var", hostkit::kLabelWidth - kInsideX, kInsideX).spinner(1019, 1020, 220);
  d.label(-1, 232, "Gravity var", hostkit::kLabelWidth - kInsideX, kInsideX).spinner(1023, 1024, 232);
  d.group(250, 50, "Distribution");
  // The narrower kRadioWidth ends the button at 8 + 56 = 64 and leaves the rest of the row to its
  // spinner.
  d.radio(1012, 262, kInsideX, kRadioWidth, "Per face").spinner(1014, 1015, 262);
  d.radio(1013, 274, kInsideX, kRadioWidth, "Per area").spinner(1016, 1017, 274);
  // This label has an id of its own, not -1, because the enabling rules must find it to grey it
  // together with its spinner.
  d.label(tfc_refFrameLabel, 286, "Ref. frame", hostkit::kLabelWidth - kInsideX, kInsideX).spinner(1030, 1031, 286);
  d.group(306, 50, "Placement");
  d.radio(1025, 318, kInsideX, kInsideWidth, "Entire object");
  d.radio(1026, 330, kInsideX, kInsideWidth, "Selected faces");
  d.radio(1027, 342, kInsideX, kRadioWidth, "Material ID").spinner(1028, 1029, 342);
  d.group(362, 38, "Mapping");
  d.check(1033, 374, kInsideX, kInsideWidth, "Generate W-coordinate");
  d.label(tfc_channelLabel, 386, "Channel", hostkit::kLabelWidth - kInsideX, kInsideX).spinner(1034, 1035, 386);
  d.registerAs(module, kParamsDialog);
}

void maps(HINSTANCE module) {
  Dialog d(208, kSansSerif);
  d.label(-1, 4, "Base map chan").spinner(1050, 1051, 4);
  // The rows stand in display order, which differs from the order in the parameter block; the ids
  // make the connection.
  const struct {
    int check, button;
    const char* text;
  } rows[] = {
      {1042, 1044, "Bend direction map (RGB)"}, {1061, 1062, "Initial direction map (RGB)"},
      {1038, 1040, "Length map (mono)"},        {1056, 1058, "Thickness map (mono)"},
      {1048, 1049, "Gravity map (mono)"},       {1046, 1047, "Bend map (mono)"},
      {1052, 1054, "Density map (mono)"},
  };
  // Seven rows of 26 from 18 end at 200, inside the height of 208; an eighth would need a taller
  // dialog.
  int y = 18;
  for (const auto& r : rows) {
    // "None" is the text of a button without a map.
    d.check(r.check, y, kButtonX, kButtonWidth, r.text).button(r.button, kButtonX, y + 12, kButtonWidth, "None");
    y += 26;
  }
  d.registerAs(module, kMapsDialog);
}

void display(HINSTANCE module) {
  Dialog d(72, kSansSerif);
  d.check(1053, 4, kButtonX, kButtonWidth, "Preview in viewport");
  d.label(-1, 16, "Max. hairs").spinner(1057, 1059, 16);
  d.check(1063, 28, kButtonX, kButtonWidth, "Icon text");
  d.check(1055, 40, kButtonX, kButtonWidth, "Automatic update");
  d.button(tfc_manualUpdate, kButtonX, 54, kButtonWidth, "Manual update");
  d.registerAs(module, kDisplayDialog);
}

}  // namespace

void registerFurRollouts(HINSTANCE module) {
  parameters(module);
  maps(module);
  display(module);
}

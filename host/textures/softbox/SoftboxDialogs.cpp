/*
 * Describes the soft box map's three rollout pages in memory and registers them, together with a
 * computed banner picture, under the module handle it is given. Each page function fills one
 * Dialog through chained calls that add controls to its template, then ends with registerAs. The
 * ids used here have to agree with the p_ui entries of the parameter block, which names the same
 * numbers for its swatches, check boxes and spinners. The four gradient controls have no p_ui
 * entry; BindControls ties them to their position tables instead.
 */
#include "host/textures/softbox/SoftboxDialogs.h"

#include "host/textures/softbox/GradientControl.h"
#include "host/textures/softbox/Softbox.h"
#include "platform/host/sdk/DlgTemplate.h"
#include "platform/host/sdk/HostMtlEditor.h"
#include "platform/host/sdk/HostResources.h"

#include <algorithm>
#include <cstdint>
#include <vector>

SoftboxDlgProc softboxDlgProc;

// Uses the same id constants that gradientsDialog gives its gradient controls, so a control and
// its table stay paired when an id changes. The pairing does not depend on the map, hence the
// unnamed argument.
void SoftboxDlgProc::BindControls(IParamMap2*) {
  Bind(vertControl, sb_vertGradPos, -1);
  Bind(horizControl, sb_horizGradPos, -1);
  Bind(radialControl, sb_radGradPos, -1);
  Bind(frameControl, sb_frameGradPos, -1);
}

namespace {

// Also written as the text "#26" in baseDialog, where the static control names its bitmap by
// number; change both together.
constexpr int kPicture = 26;
// The same pair serves as the control's size in dialog units and the bitmap's size in pixels.
constexpr int kPictureWidth = 213, kPictureHeight = 36;
// WS_CHILD | DS_SETFONT; the font bit goes with the font name and point size that Dialog's
// constructor sets.
constexpr DWORD kRolloutStyle = 0x40000040;  // a child rollout page with its font
constexpr const char* kFont = "MS Sans Serif";
// Static and button styles the templates use.
constexpr DWORD kRightAligned = 0x0002, kBitmap = 0x000E, kGroupBox = 0x0007, kTextLeft = 0x0020;
constexpr int kGradientWidth = 190, kGradientHeight = 22;
constexpr int kRow = 10, kLabelWidth = 50, kEditWidth = 30, kSpinWidth = 8, kCheckWidth = 10, kSwatchWidth = 30;

class Dialog {
public:
  Dialog(int cx, int cy) { t.cx = cx, t.cy = cy, t.style = kRolloutStyle, t.font = kFont, t.pointSize = 8; }
  Dialog& label(int x, int y, const char* text, DWORD style = 0, int width = kLabelWidth) {
    return add(0, WC_STATIC, style, x, y, width, kRow, -1, text);
  }
  Dialog& group(int x, int y, int cx, int cy, const char* text) {
    return add(1, WC_BUTTON, kGroupBox, x, y, cx, cy, -1, text);
  }
  // The default width holds just the box, so callers that give a text also pass a wider width,
  // such as 30 for "On".
  Dialog& check(int id, int x, int y, const char* text = "", DWORD style = 0, int width = kCheckWidth) {
    return add(1, WC_BUTTON, BS_AUTOCHECKBOX | WS_TABSTOP | style, x, y, width, kRow, id, text);
  }
  Dialog& radio(int id, int x, int y, const char* text) {
    return add(1, WC_BUTTON, BS_AUTORADIOBUTTON | WS_TABSTOP, x, y, 90, kRow, id, text);
  }
  Dialog& swatch(int id, int x, int y) { return add(1, "ColorSwatch", 0, x, y, kSwatchWidth, kRow, id); }
  // Takes the edit's id before the spin control's, as the TYPE_SPINNER entries do. At x = 160 the
  // edit covers 160 to 190 and the arrows 191 to 199.
  Dialog& spinner(int edit, int spin, int x, int y) {
    add(2, "CustEdit", 0, x, y, kEditWidth, kRow, edit);
    return add(1, "SpinnerControl", 0, x + kEditWidth + 1, y, kSpinWidth, kRow, spin);
  }
  Dialog& gradient(int id, int x, int y) {
    return add(1, GradientControl::className, GradientControl::parentPicksColour, x, y, kGradientWidth, kGradientHeight,
               id);
  }
  Dialog& add(int kind, const char* cls, DWORD style, int x, int y, int cx, int cy, int id, const char* text = "") {
    addDialogControl(t, kind, cls, style, x, y, cx, cy, id, text);
    return *this;
  }
  void registerAs(HINSTANCE module, int resource) { hostRegisterDialogResource(module, resource, t); }

private:
  DLGTEMPLATE t;
};

void baseDialog(HINSTANCE module) {
  Dialog d(222, 131);
  d.add(0, WC_STATIC, kBitmap, 4, 2, kPictureWidth, kPictureHeight, -1, "#26");
  d.label(4, 44, "Base Color:", kRightAligned).swatch(1005, 58, 44).add(1, "CustButton", WS_TABSTOP, 92, 44, 110, kRow, 1000);
  d.check(1004, 206, 44);
  d.label(4, 58, "Tint Color:", kRightAligned).swatch(1006, 58, 58).check(1008, 92, 58);
  d.label(108, 58, "Strength: ", kRightAligned).spinner(1009, 1010, 160, 58);
  d.group(4, 74, 214, 52, "Processing");
  d.label(10, 88, "Multiplier: ", kRightAligned).spinner(1011, 1012, 64, 88);
  d.label(10, 104, "Gamma:", kRightAligned).spinner(1013, 1014, 64, 104);
  d.registerAs(module, kBaseDialog);
}

void spotsDialog(HINSTANCE module) {
  Dialog d(225, 158);
  // Ids repeat between pages: 1012 is a check box here and the Multiplier's arrows on the base
  // page. The rollout named in each p_ui entry tells them apart.
  d.check(1012, 4, 4, "On", 0, 30).label(40, 4, "Multiplier: ", kRightAligned).spinner(1014, 1015, 94, 4);
  d.radio(1016, 4, 18, "Hot Spot (Add)").radio(1017, 110, 18, "Dark Spot (Substract)");
  d.label(4, 32, "Tint Color:", kRightAligned).swatch(1028, 58, 32).check(1031, 92, 32);
  d.label(108, 32, "Strength: ", kRightAligned).spinner(1029, 1030, 160, 32);
  d.group(4, 46, 217, 52, "Tiling Options");
  d.label(40, 56, "Offset", 0, 40).label(100, 56, "Tiling", 0, 40).label(10, 68, "U:", 0, 20).label(10, 82, "V:", 0, 20);
  // The id order differs between the rows: U has its offset at 1024 and tiling at 1018, while V
  // has its offset at 1020 and tiling at 1022.
  d.spinner(1024, 1025, 40, 68).spinner(1018, 1019, 100, 68).check(1026, 146, 68);
  d.spinner(1020, 1021, 40, 82).spinner(1022, 1023, 100, 82).check(1027, 146, 82);
  d.group(4, 100, 217, 54, "Fading Options");
  d.label(10, 110, "Outer Radius: ", kRightAligned, 60).spinner(1032, 1033, 74, 110);
  d.label(10, 124, "Inner Radius: ", kRightAligned, 60).spinner(1034, 1035, 74, 124);
  d.label(10, 138, "Softness:", kRightAligned, 60).spinner(1036, 1037, 74, 138);
  d.registerAs(module, kSpotDialog);
}

void gradientsDialog(HINSTANCE module) {
  Dialog d(225, 371);
  struct Group {
    const char* title;
    int on, flip, control;
  };
  const Group groups[] = {{"V Vignette", 1034, 1040, SoftboxDlgProc::vertControl},
                          {"U Vignette", 1035, 1041, SoftboxDlgProc::horizControl},
                          {"Radial Vignette", 1036, 1042, SoftboxDlgProc::radialControl}};
  // Takes the values 2, 58 and 114 for the vignettes, a 52 unit box and a 4 unit gap each time,
  // and leaves 170 for the frame group.
  int y = 2;
  for (const Group& g : groups) {
    d.group(4, y, 217, 52, g.title).check(g.on, 10, y + 10, "On", 0, 30).check(g.flip, 50, y + 10, "Flip", 0, 30);
    d.gradient(g.control, 14, y + 24);
    y += 56;
  }
  d.group(4, y, 217, 371 - y - 2, "Frame").check(1046, 10, y + 10, "On", 0, 30).check(1047, 50, y + 10, "Flip", 0, 30);
  d.gradient(SoftboxDlgProc::frameControl, 14, y + 24);
  y += 52;
  d.label(10, y, "Tint Color:", kRightAligned).swatch(1050, 64, y).check(1044, 98, y);
  d.label(112, y, "Strength: ", kRightAligned, 40).spinner(1051, 1043, 156, y);
  y += 16;
  // Here y is 238, so the box is 127 high and ends at 365, inside the frame group that ends at
  // 369.
  d.group(10, y, 205, 371 - y - 6, "Noise");
  d.label(16, y + 12, "Amount:", kRightAligned).spinner(1052, 1048, 70, y + 12);
  d.label(16, y + 26, "Size: ", kRightAligned).spinner(1053, 1049, 70, y + 26);
  d.label(16, y + 40, "Phase: ", kRightAligned).spinner(1054, 1055, 70, y + 40);
  d.check(1056, 16, y + 54, "Fractal:", kTextLeft, 64);
  d.label(16, y + 68, "Levels: ", kRightAligned).spinner(1057, 1058, 70, y + 68);
  d.registerAs(module, kGradientsDialog);
}

// The picture across the top of "Base Parameters": a soft box's face, light
// in the middle and falling off to a dark frame.
std::vector<uint32_t> picture() {
  std::vector<uint32_t> pixels(size_t(kPictureWidth * kPictureHeight));
  for (int y = 0; y < kPictureHeight; y++)
    for (int x = 0; x < kPictureWidth; x++) {
      // Maps columns 0 to 212 onto -1 to 1, with column 106 at exactly 0.
      const float u = 2.0f * float(x) / float(kPictureWidth - 1) - 1.0f;
      const float v = 2.0f * float(y) / float(kPictureHeight - 1) - 1.0f;
      const float edge = std::max(u < 0 ? -u : u, v < 0 ? -v : v);
      // Full white at the centre, 231 at edge 0.5 and 178 at 0.9, then a jump to the dark frame.
      // The frame is 11 columns wide at the sides and 2 rows high at top and bottom.
      const auto level = uint32_t(edge > 0.9f ? 0x30 : 0xff - int(0x60 * edge * edge));
      pixels[size_t(y * kPictureWidth + x)] = level << 16 | level << 8 | level;
    }
  return pixels;
}

}  // namespace

void registerSoftboxDialogs(HINSTANCE module) {
  // Static, so the pixels are computed once and stay in place after the call whose pointer is
  // handed to the registration.
  static const std::vector<uint32_t> banner = picture();
  hostRegisterBitmapResource(module, kPicture, kPictureWidth, kPictureHeight, banner.data());
  baseDialog(module);
  spotsDialog(module);
  gradientsDialog(module);
}

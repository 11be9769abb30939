/*
 * Describes the meter's rollout in memory and registers it with the host, first the legend bitmap
 * and then the dialog template that shows it. Small helpers add the repeated rows at fixed
 * offsets. The control ids tie the layout to the code that handles the buttons and enables the
 * labels.
 */
#include "host/lights/lightmeter/LightMeterDialog.h"

#include "host/lights/lightmeter/LightMeter.h"
#include "platform/host/sdk/DlgTemplate.h"
#include "platform/host/sdk/HostMtlEditor.h"
#include "platform/host/sdk/HostResources.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kWidth = 108, kHeight = 247;
constexpr int kLabelX = 8, kEditX = 56, kEditWidth = 34, kSpinnerX = 91, kSpinnerWidth = 8, kRowHeight = 10;
constexpr int kCheckX = 8, kCheckWidth = 90, kButtonWidth = 92, kButtonHeight = 14;
constexpr DWORD kGroupBox = 0x0007;      // a button drawn as a group's frame
constexpr DWORD kBitmapStatic = 0x000E;  // a static control that shows a bitmap resource
constexpr int kNoID = -1;

// The label gets an id of its own only where code must find it again, as ApplyEnablingRule does
// for Min and Max; other rows pass kNoID.
void spinnerRow(DLGTEMPLATE& t, int y, const char* label, int labelID, int edit, int spin) {
  addDialogControl(t, 0, WC_STATIC, 0, kLabelX, y + 1, kEditX - kLabelX - 2, 8, labelID, label);
  addDialogControl(t, 2, "CustEdit", WS_TABSTOP, kEditX, y, kEditWidth, kRowHeight, edit);
  addDialogControl(t, 1, "SpinnerControl", 0, kSpinnerX, y, kSpinnerWidth, kRowHeight, spin);
}

void check(DLGTEMPLATE& t, int y, int id, const char* text) {
  addDialogControl(t, 1, WC_BUTTON, BS_AUTOCHECKBOX | WS_TABSTOP, kCheckX, y, kCheckWidth, kRowHeight, id, text);
}

}  // namespace

uint32_t legendPixel(int column) {
  // Blue, cyan, green, yellow, red, evenly over the width.
  static const float stops[5][3] = {{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
  // Runs from 0 at the first column to 4 at the last. There the clamp holds i at 3, so stops[i +
  // 1] stays inside the table, and f = 1 gives pure red.
  const float u = 4.0f * float(column) / float(kLegendWidth - 1);
  const int i = std::min(3, std::max(0, int(std::floor(u))));
  const float f = std::min(1.0f, std::max(0.0f, u - float(i)));
  uint32_t rgb = 0;
  for (int c = 0; c < 3; c++) {
    const float v = stops[i][c] * (1 - f) + stops[i + 1][c] * f;
    // Each pass shifts the earlier channels up a byte, so red ends in bits 16 to 23 and blue in
    // the lowest: pure red is 0xFF0000.
    rgb = (rgb << 8) | uint32_t(std::lround(v * 255.0f));
  }
  return rgb;
}

void registerLightMeterDialog(HINSTANCE module) {
  std::vector<uint32_t> legend(size_t(kLegendWidth * kLegendHeight));
  for (int y = 0; y < kLegendHeight; y++)
    for (int x = 0; x < kLegendWidth; x++) legend[size_t(y * kLegendWidth + x)] = legendPixel(x);
  // The legend's control below asks for this bitmap as "#103", the number of kLegendBitmap, so the
  // two must change together.
  hostRegisterBitmapResource(module, kLegendBitmap, kLegendWidth, kLegendHeight, legend.data());

  DLGTEMPLATE t;
  t.cx = kWidth, t.cy = kHeight, t.style = WS_CHILD | WS_VISIBLE, t.font = "MS Sans Serif", t.pointSize = 8;
  check(t, 4, 1008, "Active");
  addDialogControl(t, 1, WC_BUTTON, kGroupBox, 4, 18, 100, 60, kNoID, "Dimensions");
  spinnerRow(t, 28, "Width", kNoID, 1000, 1002);
  spinnerRow(t, 40, "Length", kNoID, 1001, 1003);
  spinnerRow(t, 52, "Width segs", kNoID, 1004, 1006);
  spinnerRow(t, 64, "Length segs", kNoID, 1005, 1007);
  addDialogControl(t, 1, WC_BUTTON, kGroupBox, 4, 82, 100, 112, kNoID, "Preview");
  check(t, 92, 1009, "Orientation");
  check(t, 104, 1011, "Viewport text");
  check(t, 116, 1010, "Pseudo Colors");
  check(t, 128, 1019, "Logarithmic");
  // These two labels carry ids because they are greyed out along with their fields.
  spinnerRow(t, 142, "Min", kMinLabel, 1012, 1017);
  spinnerRow(t, 154, "Max", kMaxLabel, 1016, 1018);
  // The legend: 150 x 24 pixels, one pixel a dialog unit.
  addDialogControl(t, 0, WC_STATIC, kBitmapStatic, 8, 168, 92, 16, kNoID, "#103");
  addDialogControl(t, 0, WC_STATIC, 0, 8, 196, 92, 8, kNoID, "Measured value");
  addDialogControl(t, 1, WC_COMBOBOX, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 8, 205, 92, 12, 1013);
  // OnCommand compares against this id and the next button's to choose between measuring and
  // saving.
  addDialogControl(t, 1, "CustButton", WS_TABSTOP, 8, 218, kButtonWidth, kButtonHeight, kCalculateButton, "Calculate");
  addDialogControl(t, 1, "CustButton", WS_TABSTOP, 8, 232, kButtonWidth, kButtonHeight, kSaveButton,
                   "Save to CSV file");
  hostRegisterDialogResource(module, kDialogLightMeter, t);
}

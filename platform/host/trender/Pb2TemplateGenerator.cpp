/*
 * Turns a parameter block's descriptor into a dialog template, one row for each parameter that has
 * a control. The public overloads all end in one shared function, which starts a template, adds
 * the rows in descriptor order, then the caller's extra controls, and finishes it with a fitted
 * height. Each row takes its top from the lowest edge so far, so the order of the calls is the
 * order on screen.
 */
#include "platform/host/trender/Pb2TemplateGenerator.h"

#include "platform/host/sdk/IParamBlock2.h"

#include <string>

namespace {

constexpr int rowHeight = 10;
constexpr int firstRowGap = 4, rowGap = 2;
constexpr int labelX = 4;
constexpr int wideX = 108;  // buttons, edit boxes and lists: the right half
constexpr int pairStep = 40, editWidth = 28, spinnerWidth = 8;
constexpr int swatchWidth = 38, checkWidth = 8;
constexpr DWORD visible = WS_CHILD | WS_VISIBLE;
constexpr int labelID = 0xFFFF;

// The first row starts at 4; with a height of 10 the next one starts at 4 + 10 + 2 = 16.
int rowTop(const DlgTemplateConstructor& t) { return t.getMaxY() + (t.count() == 0 ? firstRowGap : rowGap); }

// The label ends 2 units short of `rightEdge`, where the row's control begins. All labels share
// one id, so none can be addressed by it.
void addLabel(DlgTemplateConstructor& t, const ParamDef& p, int y, int rightEdge) {
  t.AddCtrl(0, p.int_name, visible | SS_LEFTNOWORDWRAP, "", labelX, y, rightEdge - 2 - labelX, rowHeight, labelID);
}

void addRow(DlgTemplateConstructor& t, const ParamDef& p, int width) {
  const auto& ids = p.ctrlIDs;
  // A parameter without control ids gets no row and no label; the cases below rely on there being
  // at least one id.
  if (ids.empty()) return;
  int y = rowTop(t), right = width - 2, wide = right - wideX;
  switch (p.ctrlType) {
    case TYPE_SPINNER: {
      // Ids come in pairs, edit box then spinner, and a leftover odd id is ignored. At width 216,
      // six ids make three pairs starting at 216 - 120 = 96; each fills 28 + 2 + 8 = 38 of its 40
      // units.
      int pairs = int(ids.size() / 2), x0 = width - pairStep * pairs;
      addLabel(t, p, y, x0);
      for (int k = 0; k < pairs; k++) {
        int x = x0 + pairStep * k;
        t.AddCtrl(2, "", visible | WS_TABSTOP, "CustEdit", x, y, editWidth, rowHeight, ids[size_t(2 * k)]);
        t.AddCtrl(1, "", visible, "SpinnerControl", x + editWidth + 2, y, spinnerWidth, rowHeight, ids[size_t(2 * k + 1)]);
      }
      break;
    }
    case TYPE_SINGLECHEKBOX:
      addLabel(t, p, y, right - checkWidth - 2);
      t.AddCtrl(1, "", visible | WS_TABSTOP | BS_AUTOCHECKBOX, "", right - checkWidth - 2, y, checkWidth, rowHeight, ids[0]);
      break;
    case TYPE_COLORSWATCH:
      addLabel(t, p, y, right - swatchWidth);
      t.AddCtrl(1, "", visible, "ColorSwatch", right - swatchWidth, y, swatchWidth, rowHeight, ids[0]);
      break;
    case TYPE_EDITBOX:
      addLabel(t, p, y, wideX);
      t.AddCtrl(2, "", visible | WS_TABSTOP, "CustEdit", wideX, y, wide, rowHeight, ids[0]);
      break;
    case TYPE_INTLISTBOX:
      addLabel(t, p, y, wideX);
      t.AddCtrl(1, "", visible | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, WC_COMBOBOX, wideX, y, wide, rowHeight, ids[0]);
      break;
    case TYPE_RADIO: {
      addLabel(t, p, y, wideX);
      // The buttons share the right half equally: at width 216 that is 106 units, so three buttons
      // step by 35 and are 33 wide. Each is captioned with its index.
      int n = int(ids.size()), step = wide / n;
      for (int k = 0; k < n; k++)
        t.AddCtrl(1, std::to_string(k).c_str(), visible | BS_AUTORADIOBUTTON, "", wideX + step * k, y, step - 2, rowHeight,
                  ids[size_t(k)]);
      break;
    }
    default:  // the buttons: maps, materials, nodes, bitmaps, files, check buttons
      addLabel(t, p, y, wideX);
      t.AddCtrl(1, "None", visible | WS_TABSTOP, "CustButton", wideX, y, wide, rowHeight, ids[0]);
  }
}

}  // namespace

DLGTEMPLATE* Pb2TemplateGenerator::GenerateTemplate(IParamBlock2* block, const MCHAR* title, int width) {
  return GenerateTemplateEx(block, title, width, nullptr, 0);
}

namespace {

// The rows of the block's parameters with a control (of map `mapID` only,
// unless it is -1), then the extras.
DLGTEMPLATE* generate(IParamBlock2* block, const MCHAR* title, int width, int mapID, Pb2ExtraControl** extras,
                      int extraCount) {
  // Null tells the caller that there is no block or descriptor to build from.
  if (!block || !block->GetDesc()) return nullptr;
  DlgTemplateConstructor t;
  // The height of 0 is only a start, as finishing sets it from the lowest control.
  t.BeginDlgTemplate(title, 0, 0, width, 0, visible | DS_SETFONT | DS_3DLOOK, 0, 0);
  const ParamBlockDesc2& desc = *block->GetDesc();
  for (int i = 0; i < desc.Count(); i++)
    if (desc.paramDef(i).ctrlType >= 0 && (mapID == -1 || desc.paramDef(i).mapID == mapID))
      addRow(t, desc.paramDef(i), width);
  // The row top is worked out anew for each extra, so they stack; null entries are skipped.
  for (int i = 0; extras && i < extraCount; i++)
    if (extras[i]) extras[i]->addTo(t, rowTop(t), width);
  return t.FinishDlgTemplate(true, firstRowGap);
}

}  // namespace

DLGTEMPLATE* Pb2TemplateGenerator::GenerateTemplate(IParamBlock2* block, const MCHAR* title, int width, int mapID) {
  return generate(block, title, width, mapID, nullptr, 0);
}

DLGTEMPLATE* Pb2TemplateGenerator::GenerateTemplateEx(IParamBlock2* block, const MCHAR* title, int width, int mapID,
                                                      Pb2ExtraControl** extras, int extraCount) {
  return generate(block, title, width, mapID, extras, extraCount);
}

// Map -1 takes in the parameters of every map.
DLGTEMPLATE* Pb2TemplateGenerator::GenerateTemplateEx(IParamBlock2* block, const MCHAR* title, int width,
                                                      Pb2ExtraControl** extras, int extraCount) {
  return generate(block, title, width, -1, extras, extraCount);
}

void Pb2TemplateGenerator::ReleaseDlgTemplate(DLGTEMPLATE* tmpl) { DlgTemplateConstructor::ReleaseDlgTemplate(tmpl); }

/*
 * Collects controls in one working template and hands out heap copies of it. Finishing does not
 * clear the working template, so a new dialog has to start with BeginDlgTemplate.
 */
#include "platform/host/trender/DlgTemplateConstructor.h"

#include <algorithm>

void DlgTemplateConstructor::BeginDlgTemplate(const MCHAR* title, int x, int y, int cx, int cy, DWORD style,
                                              DWORD exStyle, int) {
  building = DLGTEMPLATE();
  building.title = title ? title : "";
  building.x = x, building.y = y, building.cx = cx, building.cy = cy;
  building.style = style;
  building.exStyle = exStyle;
}

int DlgTemplateConstructor::AddCtrl(int kind, const MCHAR* text, DWORD style, const MCHAR* windowClass, int x, int y,
                                    int cx, int cy, int id) {
  DLGITEMTEMPLATE item;
  item.kind = kind;
  item.text = text ? text : "";
  item.windowClass = windowClass ? windowClass : "";
  item.style = style;
  item.x = x, item.y = y, item.cx = cx, item.cy = cy;
  item.id = id;
  building.items.push_back(item);
  return int(building.items.size()) - 1;
}

// The reference points into the item list, so the next AddCtrl may invalidate it. A bad index
// resets the shared scratch entry, which drops anything written there before.
DLGITEMTEMPLATE& DlgTemplateConstructor::ControlDesc(int index) {
  if (index < 0 || index >= count()) return scratch = DLGITEMTEMPLATE();
  return building.items[size_t(index)];
}

int DlgTemplateConstructor::getMaxY() const {
  int bottom = 0;
  for (const DLGITEMTEMPLATE& item : building.items) bottom = std::max(bottom, item.y + item.cy);
  return bottom;
}

DLGTEMPLATE* DlgTemplateConstructor::FinishDlgTemplate(bool fitHeight, int margin) {
  auto* done = new DLGTEMPLATE(building);
  for (DLGITEMTEMPLATE& item : done->items)
    if (item.windowClass.empty()) item.windowClass = item.kind == 0 ? WC_STATIC : item.kind == 2 ? WC_EDIT : WC_BUTTON;
  // The given height is replaced: a lowest edge at 38 with a margin of 4 gives 42.
  if (fitHeight) done->cy = getMaxY() + margin;
  return done;
}

void DlgTemplateConstructor::ReleaseDlgTemplate(DLGTEMPLATE* tmpl) { delete tmpl; }

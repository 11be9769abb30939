// Builds a dialog template at run time, one control at a time: each control
// placed at the given dialog-unit rectangle with its kind, text, style,
// window class and id. Kind 0 with an empty class is a static text, kind 1
// a button, kind 2 an edit; a non-empty class names the control's own
// window class. getMaxY is the bottom edge of the lowest control so far (0
// for an empty template), so rows can be stacked below each other. A
// constructor can be reused: BeginDlgTemplate starts afresh; every finished
// template is the caller's until ReleaseDlgTemplate. UI thread only.
#pragma once
#include "platform/host/sdk/DlgTemplate.h"
#include "platform/host/trender/TRenderApi.h"

class TRENDER_API DlgTemplateConstructor {
public:
  void BeginDlgTemplate(const MCHAR* title, int x, int y, int cx, int cy, DWORD style, DWORD exStyle, int lastWord);
  // The index of the new control; `id` -1 leaves the id to ControlDesc.
  int AddCtrl(int kind, const MCHAR* text, DWORD style, const MCHAR* windowClass, int x, int y, int cx, int cy,
              int id = -1);
  // The control at `index` (for its id); out-of-range indices get a scratch entry.
  DLGITEMTEMPLATE& ControlDesc(int index);
  int getMaxY() const;
  int count() const { return int(building.items.size()); }
  // A copy of the template so far, its standard classes named; with
  // `fitHeight` the dialog ends `margin` units below the lowest control.
  DLGTEMPLATE* FinishDlgTemplate(bool fitHeight, int margin);
  static void ReleaseDlgTemplate(DLGTEMPLATE* tmpl);

private:
  DLGTEMPLATE building;
  DLGITEMTEMPLATE scratch;
};

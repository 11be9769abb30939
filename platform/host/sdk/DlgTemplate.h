// A dialog template as the stand-in records it: the dialog's title, rectangle
// (dialog units), styles and font, and its controls in creation order, each
// with the kind it was added as (0 static text, 1 button-like, 2 edit-like),
// text, window class, rectangle, style and id. Whoever builds one (the
// renderer's template constructor) owns it until its release; the host only
// reads it while it creates a rollout from it.
#pragma once
#include "platform/host/sdk/WindowTypes.h"

#include <string>
#include <vector>

struct DLGITEMTEMPLATE {
  int kind = 0;
  std::string text;
  std::string windowClass;  // never empty once the template is finished
  DWORD style = 0;
  DWORD exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  int id = -1;
};

struct DLGTEMPLATE {
  std::string title;
  int x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string font = "MS Shell Dlg";
  int pointSize = 8;
  std::vector<DLGITEMTEMPLATE> items;
};

// Appends a shown child control to `t` as a library's dialog resource lists
// it (WS_CHILD and WS_VISIBLE joined to `style`).
inline void addDialogControl(DLGTEMPLATE& t, int kind, const char* windowClass, DWORD style, int x, int y, int cx,
                             int cy, int id, const char* text = "") {
  DLGITEMTEMPLATE item;
  item.kind = kind, item.windowClass = windowClass, item.style = WS_CHILD | WS_VISIBLE | style, item.text = text;
  item.x = x, item.y = y, item.cx = cx, item.cy = cy, item.id = id;
  t.items.push_back(item);
}

/*
 * Hosts rollout pages in a headless editor window. A page comes from a passed template or from one
 * registered earlier under its module and resource number, and both ways meet in addPage, which
 * builds the page and its controls, stacks it and then sends WM_INITDIALOG. The page list sets the
 * layout: after each addition or removal restack recomputes positions from it. Map button messages
 * sent to the editor window end up in the dialog recorder's log.
 */
#include "platform/host/sdk/HostMtlEditor.h"

#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/MtlBase.h"

#include <cstdio>

#include <map>
#include <utility>

namespace {

// The module is part of the key, so two libraries can use the same resource number.
std::map<std::pair<HINSTANCE, int>, DLGTEMPLATE>& dialogResources() {
  static std::map<std::pair<HINSTANCE, int>, DLGTEMPLATE> resources;
  return resources;
}

// The editor window records the messages a plug-in posts to it: the map
// button message with its sub-texture number and the object (by class).
LRESULT editorWindowProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_MTLEDIT_MAP_BUTTON) return DefWindowProcA(w, msg, wParam, lParam);
  std::string what = "none";
  // lParam is taken as a live MtlBase pointer for this message; null is logged as "none".
  if (auto* obj = reinterpret_cast<MtlBase*>(lParam)) {
    CStr name;
    obj->GetClassName(name);
    what = name.data();
  }
  char line[160];
  // A long class name is cut so that the line fits in 160 bytes with its terminator.
  std::snprintf(line, sizeof line, "material editor: message 0x%x sub-texture %ld of %s", msg, long(wParam), what.c_str());
  hostUiRecorder().log.push_back(line);
  return 0;
}

}  // namespace

void hostRegisterDialogResource(HINSTANCE instance, int resourceID, const DLGTEMPLATE& tmpl) {
  // Registering the same key again replaces the template. Pages already built keep their controls.
  dialogResources()[{instance, resourceID}] = tmpl;
}

HostMtlEditor::HostMtlEditor()
    : editorWindow(CreateWindowExA(0, "MtlEditor", "Material Editor", WS_VISIBLE, 0, 0, 217, 0, nullptr, 0, nullptr, nullptr)) {
  editorWindow->proc = editorWindowProc;
}

HostMtlEditor::~HostMtlEditor() { DestroyWindow(editorWindow); }

HWND HostMtlEditor::AddRollupPage(HINSTANCE instance, int resourceID, DLGPROC proc, const MCHAR* title, LPARAM param,
                                  DWORD flags, int category) {
  auto& resources = dialogResources();
  auto it = resources.find({instance, resourceID});
  DLGTEMPLATE none;  // an unregistered resource: a rollout without controls
  none.cx = 217;
  return addPage(it == resources.end() ? none : it->second, proc, title, param, flags, category, resourceID);
}

HWND HostMtlEditor::AddRollupPageIndirect(const DLGTEMPLATE* tmpl, DLGPROC proc, const MCHAR* title, LPARAM param,
                                          DWORD flags, int category) {
  if (!tmpl) return nullptr;
  return addPage(*tmpl, proc, title, param, flags, category, -1);
}

HWND HostMtlEditor::addPage(const DLGTEMPLATE& tmpl, DLGPROC proc, const MCHAR* title, LPARAM param, DWORD flags,
                            int category, int resourceID) {
  HWND page = CreateWindowExA(tmpl.exStyle, WC_DIALOG, title ? title : tmpl.title.c_str(), tmpl.style | WS_CHILD, 0, 0,
                              tmpl.cx, tmpl.cy, editorWindow, 0, nullptr, nullptr);
  for (const DLGITEMTEMPLATE& item : tmpl.items) {
    HWND c = CreateWindowExA(item.exStyle, item.windowClass.c_str(), item.text.c_str(), item.style, item.x, item.y,
                             item.cx, item.cy, page, item.id, nullptr, nullptr);
    c->kind = item.kind;
  }
  // The page is listed and stacked before its procedure is set and WM_INITDIALOG is sent, so the
  // handler finds all controls created and the rollout in place.
  pages.push_back({page, page->text, flags, category, resourceID});
  restack();
  page->dlgProc = proc;
  SendMessageA(page, WM_INITDIALOG, 0, param);
  return page;
}

void HostMtlEditor::DeleteRollupPage(HWND rollout) {
  for (auto it = pages.begin(); it != pages.end(); ++it)
    if (it->window == rollout) {
      // Taken off the list before its window is destroyed, so rollouts() never names a window that
      // is already gone. An unknown handle is ignored.
      pages.erase(it);
      DestroyWindow(rollout);
      restack();
      return;
    }
}

// Pages 100 and 50 high get y 0 and 100, and the editor becomes 150 high; without the first, the
// other moves to 0 and the height drops to 50. The fields are written directly, so no WM_SIZE is
// sent from here.
void HostMtlEditor::restack() {
  int y = 0;
  for (Rollout& r : pages) {
    r.window->y = y;
    y += r.window->cy;
  }
  editorWindow->cy = y;
}

// The host's material editor, headless: an editor window whose rollouts
// stack from the top in the order they were added (a removed rollout closes
// its gap), each a dialog window with one child window per template
// control. The stand-in reads no resources from a library's file: a library
// registers the templates of its dialog resources (hostRegisterDialogResource,
// process-wide, e.g. at LibInitialize). The object shown and the rollouts belong to the
// caller of CreateParamDlg; the editor outlives them. It serves as the
// command panel of an object's rollouts too (IObjParam). UI thread only.
#pragma once
#include "platform/host/sdk/IObjParam.h"

#include <string>
#include <vector>

// Posted to the editor window by a map's own button: wParam the sub-texture
// number, lParam the map (MtlBase*); the editor acts as if that sub-texture's
// button were pressed. The stand-in records it ("material editor: message ...").
constexpr UINT WM_MTLEDIT_MAP_BUTTON = WM_USER + 0x4002;

class HOSTUI_API HostMtlEditor : public IObjParam {
public:
  struct Rollout {
    HWND window = nullptr;
    std::string title;
    DWORD flags = 0;
    int category = 0;
    int resourceID = -1;  // -1: made from a template
  };

  HostMtlEditor();
  ~HostMtlEditor();
  HostMtlEditor(const HostMtlEditor&) = delete;
  HostMtlEditor& operator=(const HostMtlEditor&) = delete;

  HWND AddRollupPage(HINSTANCE instance, int resourceID, DLGPROC proc, const MCHAR* title, LPARAM param, DWORD flags,
                     int category) override;
  HWND AddRollupPageIndirect(const DLGTEMPLATE* tmpl, DLGPROC proc, const MCHAR* title, LPARAM param, DWORD flags,
                             int category) override;
  void DeleteRollupPage(HWND rollout) override;
  TimeValue GetTime() override { return time; }
  // The scene time the editor edits at (0 unless a test or script moves it).
  void setTime(TimeValue t) { time = t; }

  HWND window() const { return editorWindow; }
  const std::vector<Rollout>& rollouts() const { return pages; }

private:
  HWND addPage(const DLGTEMPLATE& tmpl, DLGPROC proc, const MCHAR* title, LPARAM param, DWORD flags, int category,
               int resourceID);
  void restack();

  HWND editorWindow;
  std::vector<Rollout> pages;
  TimeValue time = 0;
};

// A copy of `tmpl` serves AddRollupPage for (instance, resourceID) in every editor.
HOSTUI_API void hostRegisterDialogResource(HINSTANCE instance, int resourceID, const DLGTEMPLATE& tmpl);

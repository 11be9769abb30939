// The host's material editor, headless: an editor window whose rollouts
// stack from the top in the order they were added (a removed rollout closes
// its gap), each a dialog window with one child window per template
// control. Dialog resources of a library are templates registered with
// registerDialogResource. The object shown and the rollouts belong to the
// caller of CreateParamDlg; the editor outlives them. UI thread only.
#pragma once
#include "platform/host/sdk/IMtlParams.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

class HOSTUI_API HostMtlEditor : public IMtlParams {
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
  TimeValue GetTime() override { return 0; }

  HWND window() const { return editorWindow; }
  const std::vector<Rollout>& rollouts() const { return pages; }
  // A copy of `tmpl` serves AddRollupPage for (instance, resourceID).
  void registerDialogResource(HINSTANCE instance, int resourceID, const DLGTEMPLATE& tmpl);

private:
  HWND addPage(const DLGTEMPLATE& tmpl, DLGPROC proc, const MCHAR* title, LPARAM param, DWORD flags, int category,
               int resourceID);
  void restack();

  HWND editorWindow;
  std::vector<Rollout> pages;
  std::map<std::pair<HINSTANCE, int>, DLGTEMPLATE> resources;
};

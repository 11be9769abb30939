// The test library's material with a parameter block of every control type
// and a parameter dialog over it: one generated rollout with a "Save label"
// button below the rows (writes `label` to a file chosen in a save dialog; a
// file that does not open is a message box), and a right-click menu on the
// file button ("&Clear" asks first, "&Reload" is greyed without a file and otherwise
// names the file on the debugger output,
// "Open Containing Folder" hands the file's folder to the shell). It renders
// as a plain black material.
#pragma once
#include "platform/host/testplugins/hosttest/TestHostShell.h"

enum TestDialogMtlParam : ParamID {
  dlg_amount, dlg_count, dlg_offset, dlg_enabled, dlg_tint, dlg_label, dlg_map, dlg_base, dlg_file, dlg_mode, dlg_side,
  dlg_hidden
};

// Control ids of the rollout that the dialog procedure looks for.
constexpr int dlgFileButtonID = 10215;
constexpr int dlgSaveButtonID = 9004;
enum TestDialogMenuCommand { cmd_reload = 40002, cmd_clear = 40003, cmd_open_folder = 40004 };

class TestDialogMtl : public TestHostShell<Mtl, TestDialogMtl> {
public:
  static ClassDesc2* classDesc();
  static ParamBlockDesc2* mainDesc();
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  ParamDlg* CreateParamDlg(HostWindow* hwMtlEdit, IMtlParams* imp) override;

  void Shade(ShadeContext&) override {}
  Color GetAmbient(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  Color GetDiffuse(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  Color GetSpecular(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  float GetShininess(int, BOOL) override { return 0.0f; }
  float GetShinStr(int, BOOL) override { return 0.0f; }
  float GetXParency(int, BOOL) override { return 0.0f; }
  void SetAmbient(Color, TimeValue) override {}
  void SetDiffuse(Color, TimeValue) override {}
  void SetSpecular(Color, TimeValue) override {}
  void SetShininess(float, TimeValue) override {}
};

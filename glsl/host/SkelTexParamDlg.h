// SkelTexParamDlg: the one parameter dialog of every GLSL texture map and
// material in the material editor: the main rollout "TeskGLSL Parameters"
// over the main block (its template generated, with the export button),
// one rollout per tweak group over its tweak block, and a "Messages"
// rollout while the object has message text. The shader-file and material
// buttons are subclassed so that a right click opens the "Shader" menu.
// One module-wide object (getSkelTexParamDlg), bound from create to
// DeleteThis and rebound by SetThing; its rollouts belong to the editor.
// UI thread only.
#pragma once
#include "framework/IntHashMap.h"
#include "framework/base/Table.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/ParamDlg.h"
#include "platform/host/trender/Pb2ButtonControl.h"

class MtlTweaks;

class SkelTexParamDlg : public ParamDlg {
public:
  SkelTexParamDlg() = default;
  ~SkelTexParamDlg() override { DeleteThis(); }

  Class_ID ClassID() override;
  void SetThing(ReferenceTarget* m) override;
  ReferenceTarget* GetThing() override { return thing; }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override {}
  void DeleteThis() override;
  void ActivateDlg(BOOL) override {}

  void create(ReferenceTarget* thing, HWND parent, IMtlParams* imp, const char* title, ParamMap2UserDlgProc* proc,
              Pb2ExtraControl** extras, int extraCount);
  void showMessages(const char* text);
  void hideMessages();
  void buildTweakRollouts();
  void destroyTweakRollouts();
  void showShaderMenu(int controlId, DWORD pos);
  // The rollouts again after the shown object's shader changed.
  void refreshThing(MtlTweaks* tw);
  bool shows(ReferenceTarget* object) const { return object && object == thing; }

  ReferenceTarget* thing = nullptr;
  IMtlParams* imp = nullptr;
  HWND parent = nullptr;
  IParamMap2* mainMap = nullptr;
  TUtils::Table<IParamMap2*> tweakMaps{100};
  int rightClickId = 0;
  TUtils::KeyedHashMap<HWND> windowMap{17};  // subclassed control -> its previous procedure
  HWND messagesWindow = nullptr;

private:
  void showThingMessages();
  void destroyTweakRolloutsOf(ReferenceTarget* of);
};

SkelTexParamDlg& getSkelTexParamDlg();
// The parameter dialog of a GLSL texture map or material (its CreateParamDlg).
ParamDlg* createGLSLParamDlg(ReferenceTarget* thing, HWND parent, IMtlParams* imp);

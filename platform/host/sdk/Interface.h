// The host application as a plug-in sees it (GetCOREInterface): the
// current time and ticks per frame, the system unit's scale, the scene's
// root node and nodes by handle, new objects of a registered class, nodes
// made for an object and deleted again, the current renderer, the
// environment slot, the render effects, the host's folders (GetDir) and its debugger output
// (DebugPrint). Core interfaces published by Interface_ID are found with
// GetCOREInterface(id). One per process, set by the host when it starts
// (SetCOREInterface); null in a process without a host. It finds nodes of a
// name table, runs the exclusion dialog on a node list and keeps the
// selection. Main thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/WindowTypes.h"

class INode;
class IObjParam;
class Animatable;
class ExclList;
class Interface;
class NameTab;

// The host's exclusion dialog on `list` (ExclusionDialog.cpp), recorded.
HOSTUI_API int hostExclusionListDialog(Interface& core, ExclList* list, BOOL doShadows);
void convertNameTabToExclList(Interface& core, const NameTab* names, ExclList* list);
class Object;
class Renderer;
class Texmap;
class ViewExp;
class CommandMode;
class Matrix3;
class Effect;
class FPInterface;
struct RendParams;

// Units of GetMasterScale.
constexpr int UNITS_INCHES = 0, UNITS_FEET = 1, UNITS_MILES = 2, UNITS_MILLIMETERS = 3, UNITS_CENTIMETERS = 4,
              UNITS_METERS = 5, UNITS_KILOMETERS = 6;
constexpr int kTicksPerSecond = 4800;

// Folders of GetDir.
constexpr int APP_PLUGCFG_DIR = 11, APP_TEMP_DIR = 19, APP_AUTOBACKUP_DIR = 29;

class Interface {
public:
  virtual ~Interface() = default;
  virtual TimeValue GetTime() = 0;
  virtual int GetTicksPerFrame() { return 160; }
  // Metres per system unit.
  virtual double GetSystemUnitMetres() { return 1.0; }
  virtual INode* GetRootNode() = 0;
  virtual INode* GetINodeByHandle(ULONG handle) = 0;
  // The first node of that name, or null.
  virtual INode* GetINodeByName(const MCHAR* name) { return nullptr; }
  // The selection: the selected nodes in the scene's order;
  // SelectNode adds one (clearing the others first when asked).
  virtual int GetSelNodeCount() { return 0; }
  virtual INode* GetSelNode(int i) { return nullptr; }
  virtual void SelectNode(INode* node, int clearSel = 1) {}
  virtual void ClearNodeSelection(BOOL redraw = TRUE) {}
  // A new object of the registered class, or null.
  virtual Animatable* CreateInstance(SClass_ID superClass, Class_ID id) = 0;
  // The scene's nodes of the names appended to `list` (a name without a node is left out).
  virtual void ConvertNameTabToExclList(const NameTab* names, ExclList* list) {
    convertNameTabToExclList(*this, names, list);
  }
  // The exclusion dialog on `list` (one line in the recorder's log; its
  // answer the recorder's next exclusion answer, none: cancelled): IDOK when
  // the list took the answer, else IDCANCEL.
  virtual int DoExclusionListDialog(ExclList* list, BOOL doShadows = TRUE) {
    return hostExclusionListDialog(*this, list, doShadows);
  }
  // A new node under the root that carries `obj` (the scene owns both), or null.
  virtual INode* CreateObjectNode(Object* obj) { return nullptr; }
  // Deletes the node and its object (children go to its parent, keeping
  // their world transforms); redraws the views when asked. The number of
  // nodes deleted.
  virtual int DeleteNode(INode* node, BOOL redraw = TRUE, BOOL overrideSlaves = FALSE) { return 0; }
  virtual void RedrawViews(TimeValue t) {}

  // Viewports: the one of a window (released again with ReleaseViewport),
  // the active one; SetActiveViewport answers TRUE when the window's
  // viewport was not the active one (the click only activated it).
  virtual ViewExp* GetViewport(HWND hwnd) { return nullptr; }
  virtual void ReleaseViewport(ViewExp* vpt) {}
  virtual ViewExp* GetActiveViewport() { return nullptr; }
  virtual BOOL SetActiveViewport(HWND hwnd) { return FALSE; }
  // The construction plane seen edge-on in the active viewport.
  virtual BOOL IsCPEdgeOnInView() { return FALSE; }
  // Sets the node's transform to `mat` given in the construction plane's frame.
  virtual void SetNodeTMRelConstPlane(INode* node, const Matrix3& mat) {}
  // The command modes: the current one (its mouse procedure gets the
  // viewports' messages); pushing enters a mode, removing and the standard
  // mode (CID_...) leave it.
  virtual void PushCommandMode(CommandMode* mode) {}
  virtual void RemoveMode(CommandMode* mode) {}
  virtual void SetStdCommandMode(int cid) {}
  virtual CommandMode* GetCommandMode() { return nullptr; }
  // The creation under way ends (its create mode leaves), as when the
  // user picks another command.
  virtual void StopCreating() {}
  // The set-key mode paused while a create mode runs, and back.
  virtual void SuspendSetKeyMode() {}
  virtual void ResumeSetKeyMode() {}
  // The command panel an object's rollouts open in while it is created, or
  // null when the host shows none (a scripted creation).
  virtual IObjParam* GetCommandPanel() { return nullptr; }
  // Binds the node to a look-at controller aimed at the target node.
  virtual void BindToTarget(INode* node, INode* target) {}
  // A light's node made by a create mode joins the scene's lights.
  virtual void AddLightToScene(INode* node) {}
  // Object categories hidden in the viewports (HIDE_...).
  virtual DWORD GetHideByCategoryFlags() { return 0; }
  virtual void SetHideByCategoryFlags(DWORD flags) {}
  // The mouse cursor: one of the host's system cursors (SYSCUR_...).
  virtual void SetSysCursor(int which) {}
  virtual Renderer* GetCurrentRenderer() { return nullptr; }
  // The environment slot: the map the background shows (null: none), and
  // the switch that makes the renderers use it. Setting a map hands it to
  // the host, which deletes the one it replaces.
  virtual Texmap* GetEnvironmentMap() { return nullptr; }
  virtual void SetEnvironmentMap(Texmap* map) {}
  virtual BOOL GetUseEnvironmentMap() { return FALSE; }
  virtual void SetUseEnvironmentMap(BOOL on) {}
  // The host's main window: the owner of the message boxes a plug-in shows.
  virtual HWND GetMAXHWnd() { return nullptr; }
  // The scene's render parameters for a render of type `rendType`
  // (RENDTYPE_..., Renderer.h), seen through `vpt` (null: no viewport).
  virtual void SetupRendParams(RendParams& rp, ViewExp* vpt, int rendType = 0) {}
  virtual int NumEffects() { return 0; }
  virtual Effect* GetEffect(int i) { return nullptr; }
  // Takes the effect into the scene's list (the scene owns it).
  virtual void AddEffect(Effect* effect) {}
  // The folder of `which` (APP_...), "" for one the host does not know.
  virtual const MCHAR* GetDir(int which) { return ""; }
  // printf to the host's debugger output.
  HOSTUI_API void DebugPrint(const MCHAR* format, ...) __attribute__((format(printf, 2, 3)));
};

HOSTUI_API Interface* GetCOREInterface();
HOSTUI_API void SetCOREInterface(Interface* core);
// A core interface published under `id`, or null.
HOSTUI_API FPInterface* GetCOREInterface(Interface_ID id);
// Publishes (or with null, withdraws) the core interface of an id.
HOSTUI_API void RegisterCOREInterface(Interface_ID id, FPInterface* fpi);
// The system unit in `units` (UNITS_METERS: metres per system unit); 1
// metre per unit without a host.
HOSTUI_API double GetMasterScale(int units);
// A distance in system units as the host's spinners show it (a number and
// the unit's name, "m" for metres).
HOSTUI_API const MCHAR* FormatUniverseValue(float value);

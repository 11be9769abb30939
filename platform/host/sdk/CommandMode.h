// The host's command modes and mouse procedures: a command mode (the
// creation of an object, say) gets the viewports' mouse messages through
// its MouseCallBack while it is the host's current mode (PushCommandMode,
// RemoveMode, SetStdCommandMode on the Interface); an object created by the
// host's own creation answers a CreateMouseCallBack that places it through
// a transform. The message and answer numbers are the host's. Main thread.
#pragma once
#include "platform/host/sdk/IPoint2.h"
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/WindowTypes.h"

class ViewExp;

// Mouse messages.
constexpr int MOUSE_ABORT = 0;
constexpr int MOUSE_POINT = 1;
constexpr int MOUSE_MOVE = 2;
constexpr int MOUSE_FREEMOVE = 6;
constexpr int MOUSE_PROPCLICK = 8;
// A creation callback's answers.
constexpr int CREATE_CONTINUE = 1;
constexpr int CREATE_STOP = 0;
constexpr int CREATE_ABORT = -1;
// Command-mode classes, the standard modes and the creation modes' identifier.
constexpr int CREATE_COMMAND = 9;
constexpr int CID_OBJSELECT = 0;
constexpr int CID_STDOBJCREATE = 116608;
// Hide-by-category flags (Interface::GetHideByCategoryFlags).
constexpr DWORD HIDE_OBJECTS = 0x1, HIDE_SHAPES = 0x2, HIDE_CAMERAS = 0x4, HIDE_LIGHTS = 0x8;
// System cursors (Interface::SetSysCursor).
constexpr int SYSCUR_SELECT = 6;

class MouseCallBack {
public:
  virtual ~MouseCallBack() = default;
  // A message at screen point m of the viewport window; point counts the
  // mode's points so far. 1 goes on, 0 ends (or refuses) the operation.
  virtual int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) { return 0; }
};

// What a mode does when another takes the foreground; the host's "selected" one is CHANGE_FG_SELECTED.
class ChangeForegroundCallback {
public:
  virtual ~ChangeForegroundCallback() = default;
};
inline ChangeForegroundCallback* const CHANGE_FG_SELECTED = reinterpret_cast<ChangeForegroundCallback*>(1);

class CommandMode {
public:
  virtual ~CommandMode() = default;
  virtual int Class() = 0;
  virtual int SuperVal() { return 0; }
  virtual int ID() = 0;
  // The mouse procedure, and in numPoints the most points it takes.
  virtual MouseCallBack* MouseProc(int* numPoints) = 0;
  virtual ChangeForegroundCallback* ChangeFGProc() = 0;
  virtual BOOL ChangeFG(CommandMode* oldMode) = 0;
  virtual void EnterMode() = 0;
  virtual void ExitMode() = 0;
};

class CreateMouseCallBack {
public:
  virtual ~CreateMouseCallBack() = default;
  // A message at screen point m; mat is the new node's transform relative
  // to the construction plane. CREATE_CONTINUE, CREATE_STOP or CREATE_ABORT.
  virtual int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) = 0;
};

// The host's notifications: a library registers a procedure with its own
// parameter for a code, and the host broadcasts the code with a call
// parameter to every procedure registered for it, in registration order.
// Codes the stand-in sends: NOTIFY_UNITS_CHANGE (1) when the system unit
// changes, NOTIFY_PRE_RENDER (20) before a render and NOTIFY_POST_RENDER
// (21) after it, both with the render's RendParams as call parameter. A
// procedure may register or unregister procedures while it runs; the
// broadcast goes on over the list as it was when it started, skipping what
// was unregistered meanwhile. One list per process (libtesk_hostui.so);
// main thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/WindowTypes.h"

constexpr int NOTIFY_UNITS_CHANGE = 1;
constexpr int NOTIFY_PRE_RENDER = 20;
constexpr int NOTIFY_POST_RENDER = 21;

struct NotifyInfo {
  int intcode = 0;
  void* callParam = nullptr;
};

using NOTIFYPROC = void (*)(void* param, NotifyInfo* info);

// What a render tells its notifications: its first frame's time, the
// frames' span, the image size and whether it blurs motion; also what a
// render is (its type: RENDTYPE_..., Renderer.h).
struct RendParams {
  int rendType = 0;
  TimeValue firstFrame = 0;
  TimeValue lastFrame = 0;
  int width = 0;
  int height = 0;
  BOOL motionBlur = FALSE;
  BOOL inMtlEdit = FALSE;
};

// 1 when registered; 0 when the same procedure and parameter already are.
HOSTUI_API int RegisterNotification(NOTIFYPROC proc, void* param, int code);
// 1 when it was registered.
HOSTUI_API int UnRegisterNotification(NOTIFYPROC proc, void* param, int code);
HOSTUI_API void BroadcastNotification(int code, void* callParam = nullptr);

// The host's animate mode as a plug-in sees it: whether writes of
// animatable parameters set keys (Animating), switched on and off, and
// suspended for a while (SuspendAnimate/ResumeAnimate, nested). The
// stand-in's parameter blocks key an animatable parameter wherever it is
// set; the mode is kept so that code which writes "quietly" says so, and
// tests can see it. AnimateSuspend is the scope form: it suspends the mode
// (and, when asked, the macro recorder) from construction to destruction or
// Resume. Process-wide, main thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/WindowTypes.h"

HOSTUI_API BOOL Animating();
HOSTUI_API void AnimateOn();
HOSTUI_API void AnimateOff();
HOSTUI_API void SuspendAnimate();
HOSTUI_API void ResumeAnimate();
// How deep the suspension goes (0: not suspended).
HOSTUI_API int hostAnimateSuspendCount();
// How deep the macro recorder's suspension goes.
HOSTUI_API int hostMacroRecorderSuspendCount();

class AnimateSuspend {
public:
  explicit AnimateSuspend(BOOL setKeyMode = FALSE, BOOL macroRecorder = FALSE, BOOL setKeyFilters = FALSE);
  ~AnimateSuspend() { Resume(); }
  AnimateSuspend(const AnimateSuspend&) = delete;
  AnimateSuspend& operator=(const AnimateSuspend&) = delete;
  // Ends the scope early (once).
  HOSTUI_API void Resume();

private:
  HOSTUI_API void suspend();
  bool active = true;
  bool macro = false;
};

inline AnimateSuspend::AnimateSuspend(BOOL, BOOL macroRecorder, BOOL) : macro(macroRecorder != FALSE) { suspend(); }

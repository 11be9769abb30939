/*
 * Keeps the animate switch apart from the suspension depths, so AnimateOn during a suspension
 * shows only once the depth is back to 0.
 */
#include "platform/host/sdk/AnimateSuspend.h"

namespace {
bool animateOn = false;
int suspended = 0;
int macroSuspended = 0;
}  // namespace

BOOL Animating() { return animateOn && suspended == 0; }
void AnimateOn() { animateOn = true; }
void AnimateOff() { animateOn = false; }
void SuspendAnimate() { suspended++; }
void ResumeAnimate() {
  if (suspended > 0) suspended--;
}
int hostAnimateSuspendCount() { return suspended; }
int hostMacroRecorderSuspendCount() { return macroSuspended; }

void AnimateSuspend::suspend() {
  SuspendAnimate();
  if (macro) macroSuspended++;
}

void AnimateSuspend::Resume() {
  // The destructor calls this again after an early Resume; the depths must drop only once.
  if (!active) return;
  active = false;
  ResumeAnimate();
  if (macro && macroSuspended > 0) macroSuspended--;
}

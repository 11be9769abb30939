// The target distance as the basic rollout shows it.
#include "cameras/physical/host/TeskCamera.h"
#include "cameras/physical/host/TeskCameraDialog.h"
#include "cameras/physical/host/TeskCameraRollouts.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/Interface.h"

// The shown target distance (the basic rollout's text 1070) follows the
// distance the camera keeps.
void TeskCamera::showTargetDistance(float d) {
  if (IParamMap2* basic = openRollout(this, kBasicMap))
    if (HWND text = GetDlgItem(basic->GetHWnd(), tcc_target_distance_text))
      SetWindowTextA(text, FormatUniverseValue(d));
}

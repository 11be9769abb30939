// The camera's target distance as its node gives it.
#include "cameras/physical/host/TeskCamera.h"
#include "cameras/physical/host/TeskCameraDialog.h"
#include "cameras/physical/host/TeskCameraRollouts.h"
#include "platform/host/sdk/AnimateSuspend.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"

#include <cmath>

namespace {
// A target distance within this fraction of the parameter's is no change.
constexpr float kSameDistance = 0.000001f;
}  // namespace

void TeskCamera::UpdateTargDistance(TimeValue t, INode* node) {
  INode* aim = node ? node->GetTarget() : nullptr;
  if (!aim) return;
  const Point3 from = node->GetObjectTM(t).GetTrans(), to = aim->GetNodeTM(t).GetTrans();
  setTargetDistance(t, (to - from).Length());
}

void TeskCamera::setTargetDistance(TimeValue t, float d) {
  if (IParamMap2* basic = openRollout(this, kBasicMap))
    if (HWND text = GetDlgItem(basic->GetHWnd(), tcc_target_distance_text))
      SetWindowTextA(text, FormatUniverseValue(d));
  cachedTargetDistance = d;
  if (!pblock || pblock->GetInt(pc_targeted, t)) return;
  const float current = pblock->GetFloat(pc_target_distance, t);
  if (std::fabs(d - current) < current * kSameDistance) return;
  // Written as the host's own bookkeeping: no key, no macro line.
  AnimateSuspend quiet(FALSE, TRUE, FALSE);
  pblock->SetValue(pc_target_distance, t, d);
}

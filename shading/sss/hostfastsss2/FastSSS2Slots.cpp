/*
 * Turns each slot's switch, percentage and map into plain render state, narrowing the caller's
 * validity as it goes.
 */
#include "shading/sss/hostfastsss2/FastSSS2Slots.h"

#include "platform/host/sdk/IParamBlock2.h"

#include <cmath>

void readFastSSS2Slots(IParamBlock2* pb, TimeValue t, Interval& valid, FastSSS2Slot (&slots)[kFastSSS2Slots]) {
  for (int i = 0; i < kFastSSS2Slots; i++) {
    FastSSS2Slot& s = slots[i];
    // Resetting first clears any map left from an earlier update, even when the block is null.
    s = FastSSS2Slot();
    if (!pb) continue;
    const FastSSS2SlotDef& d = kFastSSS2SlotDefs[i];
    int on = 0;
    float multiplier = 0;
    pb->GetValue(d.on, t, on, valid);
    pb->GetValue(d.multiplier, t, multiplier, valid);
    s.multiplier = multiplier / 100.0f;
    s.on = on != 0 && std::fabs(s.multiplier) >= kFastSSS2SlotCutoff;
    if (!s.on) continue;
    s.map = pb->GetTexmap(d.texmap, t);
    if (s.map) s.map->Update(t, valid);
  }
}

/*
 * Converts lumens to a light state's intensity from the host's master unit scale and its tone
 * operator's physical unit.
 */
#include "host/lights/framework/LightUnits.h"

#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/ToneOperator.h"

namespace hostkit {

namespace {
constexpr float kPi = 3.14159265f;
}

float scenePhysicalScale(TimeValue t) {
  auto* tones = static_cast<ToneOperatorInterface*>(GetCOREInterface(toneOperatorInterfaceID()));
  const ToneOperator* op = tones ? tones->GetToneOperator() : nullptr;
  Interval valid = FOREVER;
  return op ? op->GetPhysicalUnit(t, valid) : kDefaultPhysicalScale;
}

float metresPerUnit() { return float(GetMasterScale(UNITS_METERS)); }

float lightStateIntensity(float lumens, TimeValue t) {
  const float s = metresPerUnit();
  // Grows with the inverse square of the unit: at 0.01 metres per unit, 1 / (s * s) is 10000.
  return lumens * (1.0f / (s * s)) / kFluxDivisor * kPi / scenePhysicalScale(t);
}

}  // namespace hostkit

// The units of the renderer's host lights: luminous flux in lumens and
// lengths in metres, turned into the scene's values. A light's intensity in
// the viewports' light state is its flux over the system unit's area in
// square metres and over 4 pi^2 (39.47842), times pi over the physical scale
// of the scene's exposure control (1500 when the scene has none). Main
// thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"

namespace hostkit {

// The exposure control's physical scale when the scene has no tone operator.
constexpr float kDefaultPhysicalScale = 1500;
// 4 pi^2, the divisor of a flux in the light state.
constexpr float kFluxDivisor = 39.47842f;

// The physical unit of the scene's tone operator at t (the host's
// tone-operator core interface), or kDefaultPhysicalScale without one.
float scenePhysicalScale(TimeValue t);
// Metres per system unit.
float metresPerUnit();
// The light-state intensity of `lumens` at t.
float lightStateIntensity(float lumens, TimeValue t);

}  // namespace hostkit

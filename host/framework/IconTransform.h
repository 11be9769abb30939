// What the host's viewport icons share: the transform that draws an icon
// at a node at a constant size on the screen (the node's object transform
// without its scale, scaled uniformly by the viewport's non-scaling object
// size times its world width at the node over 360), and a node's wire
// colour as the window's colour (and a colour as a wire colour). Main thread, inside Display and HitTest.
#pragma once
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/WindowTypes.h"

class INode;
class ViewExp;

namespace hostkit {

// An icon keeps its size on the screen: the viewport's object size over this many units across.
constexpr float kIconScreenUnits = 360;

// The node's icon transform at t (without a viewport: the unscaled frame).
Matrix3 screenSizedTM(TimeValue t, INode* node, ViewExp* vpt);

// A wire colour (0x00BBGGRR) as components 0 to 1, and back (each component × 255).
Point3 wireColour(DWORD c);
DWORD wireColourBytes(const Point3& c);

}  // namespace hostkit

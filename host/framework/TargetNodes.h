// Target nodes of cameras and lights: a node gains a target node in front
// of it (along its own -z, "<name>.Target", bound by a look-at controller
// and marked as a target) or loses it again (its orientation at frame 0
// kept under a default transform controller), or a node being created gains
// a target bound by the host. What the physical camera's and the IES
// light's target switches and the create modes share. Main thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"

class INode;
class Interface;

namespace hostkit {

// A new target node for a node being created: "<name>.Target", bound to
// the node through the host's BindToTarget; null when none could be made.
INode* createBoundTarget(Interface& ip, INode* node);
// Makes the node's target `distance` in front of its transform at t; the new target node, or null.
INode* createTargetNode(Interface& ip, INode* node, TimeValue t, float distance);
// Deletes the node's target, keeping the node's transform at time 0.
void removeTargetNode(Interface& ip, INode* node);

}  // namespace hostkit

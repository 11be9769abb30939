// The scene side every hair bridge shares: finding the node a bridge
// modifier bridges, and putting the render-only node around it before a
// render and taking it out again after. A node's bridge modifier is the
// first enabled modifier of the bridge's class met walking its stack down
// (derived objects' modifiers in index order, then their object). The
// search tests the root, then its children depth first, each node before
// its children; a node whose stack shows another modifier of the class
// first is passed over (its children are still searched). Main thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"

#include <vector>

class INode;
class Interface;
class Modifier;

namespace hairbridge {

// The node's bridge modifier of class `cls`, or null.
Modifier* findBridgeModifier(INode* node, Class_ID cls);
// The first node in search order whose bridge modifier is `mod`, or null.
INode* findBridgedNode(INode* root, Modifier* mod, Class_ID cls);
// Re-parents: `hair` becomes a child of `bridge` and `bridge` a child of
// hair's former parent, every world transform kept. `followers` gets the
// handles of the siblings that came after hair, so that removeBridgeNode
// can put the parent's children back in their order.
void insertBridgeNode(INode* bridge, INode* hair, std::vector<ULONG>& followers);
// Puts bridge's first child back under bridge's parent (transforms kept),
// the followers behind it again, and deletes `bridge` (redrawing, not
// overriding slaves).
void removeBridgeNode(Interface* ip, INode* bridge, const std::vector<ULONG>& followers);

}  // namespace hairbridge

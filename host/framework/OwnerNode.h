// The scene node an object belongs to, found through the host's
// dependents: the object itself when it is a node, else the first node that
// one of its dependents (in the host's dependent order, depth first)
// belongs to. Main thread; the references must not change meanwhile.
#pragma once
#include <vector>

class INode;
class ReferenceMaker;
class ReferenceTarget;

namespace hostkit {

// The node `target` belongs to, or null.
INode* findOwnerNode(ReferenceMaker* target);
// The first node that one of the target's dependents belongs to, or null.
INode* findOwnerNodeInDependents(ReferenceTarget* target);
// Every node the target's dependents belong to, each once, in the dependents' order.
std::vector<INode*> ownerNodesOfDependents(ReferenceTarget* target);

}  // namespace hostkit

/*
 * Climbs from an object through whatever references it until a scene node turns up. findOwnerNode
 * tests one object and findOwnerNodeInDependents loops over its dependents, each calling the
 * other.
 */
#include "host/framework/OwnerNode.h"

#include "platform/host/sdk/DependentIterator.h"
#include "platform/host/sdk/INode.h"

#include <algorithm>

namespace hostkit {

INode* findOwnerNode(ReferenceMaker* target) {
  if (!target) return nullptr;
  if (target->SuperClassID() == BASENODE_CLASS_ID) return static_cast<INode*>(target);
  // Only a reference target can be searched for dependents, and this test is what makes the cast
  // below valid.
  if (!target->IsRefTarget()) return nullptr;
  return findOwnerNodeInDependents(static_cast<ReferenceTarget*>(target));
}

INode* findOwnerNodeInDependents(ReferenceTarget* target) {
  // References never loop, so the walk up the dependents ends.
  DependentIterator it(target);
  while (ReferenceMaker* d = it.Next())
    if (INode* node = findOwnerNode(d)) return node;
  return nullptr;
}

// Each direct dependent contributes at most one node, the first its own search reaches; repeats
// are dropped.
std::vector<INode*> ownerNodesOfDependents(ReferenceTarget* target) {
  std::vector<INode*> nodes;
  DependentIterator it(target);
  while (ReferenceMaker* d = it.Next())
    if (INode* n = findOwnerNode(d))
      if (std::find(nodes.begin(), nodes.end(), n) == nodes.end()) nodes.push_back(n);
  return nodes;
}

}  // namespace hostkit

#include "sh/QuadForest.h"

namespace TUtils {

void QuadForest::copyFrom(const QuadForest& other) {
  if (&other == this) return;
  roots.setCount(0);
  nodes.setCount(0);
  roots.appendAll(other.roots);
  nodes.appendAll(other.nodes);
}

void QuadForest::freeMem() {
  roots.freeMem();
  nodes.freeMem();
  faceNodes.freeMem();
}

namespace {
// One node's fault, or null; `self` is its index in the node table (-1 for a root).
const char* nodeFault(const QuadForestNode& n, long long self, int numNodes, int numPoints) {
  if (n.kind == QuadForestNode::leaf) {
    for (int c = 0; c < 3; c++)
      if (n.value[c] < 0 || n.value[c] >= numPoints) return "a leaf names a point the object does not have";
    return nullptr;
  }
  if (!n.isInterior()) return "a node of unknown kind";
  const long long first = n.firstChild();
  if (first < 0 || first + n.numChildren() > numNodes) return "a node's children lie outside the node table";
  if (first <= self) return "a node's children do not follow it";
  return nullptr;
}
}  // namespace

bool QuadForest::check(int numPoints, std::string& why) const {
  const int numNodes = nodes.count();
  for (int i = 0; i < roots.count(); i++)
    if (const char* fault = nodeFault(roots[i], -1, numNodes, numPoints)) {
      why = std::string(fault) + " (root " + std::to_string(i) + ")";
      return false;
    }
  for (int i = 0; i < numNodes; i++)
    if (const char* fault = nodeFault(nodes[i], i, numNodes, numPoints)) {
      why = std::string(fault) + " (node " + std::to_string(i) + ")";
      return false;
    }
  return true;
}

}  // namespace TUtils

/*
 * Flattens a host node list into sorted render ids, recursing through groups, with the include
 * flag stored beside them.
 */
#include "host/framework/RenderIdList.h"

#include "platform/host/sdk/INode.h"

#include <algorithm>

namespace hostkit {

void appendNodeRenderIds(RenderIdList& table, INode* node) {
  // A hidden group head returns here too, before the recursion, so its members are left out with
  // it.
  if (!node || node->IsNodeHidden(TRUE)) return;
  if (node->IsGroupHead()) {
    for (int i = 0; i < node->NumberOfChildren(); i++) appendNodeRenderIds(table, node->GetChildNode(i));
    return;
  }
  // The renderer's ids are 16 bits wide, kept zero-extended.
  table.ids.push_back(int(node->GetRenderID() & 0xFFFF));
}

void buildRenderIdList(const ExclList& list, RenderIdList& table) {
  table.ids.clear();
  table.ids.reserve(size_t(list.Count()));
  table.invert = list.TestFlag(NT_INCLUDE) ? 1 : 0;
  for (int i = 0; i < list.Count(); i++) appendNodeRenderIds(table, list[i]);
  // Sorting waits until all groups are expanded: 7 followed by a group of 5 and 3 ends as 3, 5, 7.
  std::sort(table.ids.begin(), table.ids.end());
}

}  // namespace hostkit

/*
 * Keeps attached parts in a singly linked list whose nodes belong to the object, while a part
 * itself is released at destruction only if it was added as owned. Releasing goes through the
 * part's own owner, which decides what happens to it.
 */
#include "framework/base/PluginBase.h"

PluginInterface::~PluginInterface() = default;

void PluginInterface::release() {
  if (PluginBase* owner = getPlugin()) owner->releaseInterface(this);
}

PluginBase::~PluginBase() {
  freeNodes(interfaces);
  interfaces = nullptr;
}

// The rest of the chain goes first, so owned parts are released oldest first.
// Iterative so that a long list cannot overflow the stack.
void PluginBase::freeNodes(InterfaceNode* node) {
  // addInterface pushes at the front, so a chain C, B, A is relinked here as A, B, C.
  InterfaceNode* reversed = nullptr;
  while (node) {
    InterfaceNode* next = node->next;
    node->next = reversed;
    reversed = node;
    node = next;
  }
  while (reversed) {
    InterfaceNode* next = reversed->next;
    if (reversed->iface && reversed->owned) reversed->iface->release();
    delete reversed;
    reversed = next;
  }
}

PluginInterface* PluginBase::getInterface(PluginInterfaceId id) {
  // With two parts of one id, the latest added answers.
  for (InterfaceNode* node = interfaces; node; node = node->next)
    if (node->iface && node->iface->getId() == id) return node->iface;
  return nullptr;
}

int PluginBase::addInterface(PluginInterface* iface, int owned) {
  interfaces = new InterfaceNode{iface, owned, interfaces};
  return 1;
}

int PluginBase::removeInterface(PluginInterface* iface) {
  // link addresses the pointer leading to the node, so unlinking the head needs no special case.
  for (InterfaceNode** link = &interfaces; *link; link = &(*link)->next) {
    if ((*link)->iface == iface) {
      InterfaceNode* node = *link;
      *link = node->next;
      delete node;
      return 1;
    }
  }
  return 0;
}

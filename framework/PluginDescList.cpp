/*
 * Chains descriptors through heap nodes and walks them for callbacks; clear() frees the nodes but
 * leaves the descriptors, which the list does not own.
 */
#include "framework/PluginDescList.h"

namespace TUtils {

void PluginDescList::add(PluginDesc* desc) {
  head = new PluginDescListNode{desc, head};
  count++;
}

int PluginDescList::enumerate(EnumPluginDescCallback* cb) const {
  if (cb)
    for (PluginDescListNode* node = head; node; node = node->next) cb->onDesc(node->desc);
  return count;
}

int PluginDescList::enumerateUntilStopped(EnumPluginDescCallback* cb) const {
  if (!cb) return count;
  int n = 0;
  for (PluginDescListNode* node = head; node; node = node->next) {
    n++;
    // Counted before the call: if the second of three descriptors answers 0, the result is 2.
    if (!cb->onDesc(node->desc)) break;
  }
  return n;
}

void PluginDescList::clear() {
  while (head) {
    PluginDescListNode* next = head->next;
    delete head;
    head = next;
  }
}

PluginDescList& libraryPluginDescs() {
  static constinit PluginDescList list{nullptr, 0};
  return list;
}

}  // namespace TUtils

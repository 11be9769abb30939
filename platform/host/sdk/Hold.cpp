#include "platform/host/sdk/Hold.h"

void Hold::Begin() { level++; }

void Hold::Accept(const char* label) {
  if (level == 0) return;
  if (--level > 0) return;
  Step s;
  s.label = label ? label : "";
  s.changes = std::move(open);
  open.clear();
  steps.push_back(std::move(s));
}

void Hold::Cancel() {
  if (level == 0) return;
  level = 0;
  // Newest first: a later change may rest on an earlier one.
  std::vector<std::unique_ptr<RestoreObj>> changes = std::move(open);
  open.clear();
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) (*it)->Restore(TRUE);
}

void Hold::Put(RestoreObj* change) {
  if (!change) return;
  if (!Holding()) {
    delete change;
    return;
  }
  open.emplace_back(change);
}

void Hold::Reset() {
  level = suspended = 0;
  open.clear();
  steps.clear();
}

Hold& hostHold() {
  static Hold hold;
  return hold;
}

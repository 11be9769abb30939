/*
 * Changes gather in open while a step is being held; the outermost Accept moves them onto steps,
 * and Undo and Redo pass whole steps between steps and undone. Ownership of the restore objects
 * travels with each move.
 */
#include "platform/host/sdk/Hold.h"

void Hold::Begin() {
  if (level++ == 0) stepNumber++;
}

void Hold::Accept(const char* label) {
  if (level == 0) return;
  // An inner Accept only lowers the level and its label is dropped: Begin, Begin, Accept("a"),
  // Accept("b") leave one step, "b".
  if (--level > 0) return;
  Step s;
  s.label = label ? label : "";
  s.changes = std::move(open);
  open.clear();
  steps.push_back(std::move(s));
  undone.clear();
}

void Hold::Cancel() {
  if (level == 0) return;
  // Closes all nesting levels at once, before restoring, so that a Put made by a Restore is
  // deleted rather than held.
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

BOOL Hold::Undo() {
  if (level > 0 || steps.empty()) return FALSE;
  Step s = std::move(steps.back());
  steps.pop_back();
  // A restore object may act on the host again; nothing it does is held.
  Suspend();
  for (auto it = s.changes.rbegin(); it != s.changes.rend(); ++it) (*it)->Restore(TRUE);
  Resume();
  undone.push_back(std::move(s));
  return TRUE;
}

BOOL Hold::Redo() {
  if (level > 0 || undone.empty()) return FALSE;
  Step s = std::move(undone.back());
  undone.pop_back();
  Suspend();
  for (auto& change : s.changes) change->Redo();
  Resume();
  steps.push_back(std::move(s));
  return TRUE;
}

void Hold::Forget(const void* owner) {
  if (!owner) return;
  auto drop = [owner](std::vector<std::unique_ptr<RestoreObj>>& list) {
    std::erase_if(list, [owner](const std::unique_ptr<RestoreObj>& r) { return r->Owner() == owner; });
  };
  drop(open);
  for (Step& s : steps) drop(s.changes);
  for (Step& s : undone) drop(s.changes);
}

void Hold::Reset() {
  level = suspended = 0;
  open.clear();
  steps.clear();
  undone.clear();
}

Hold& hostHold() {
  static Hold hold;
  return hold;
}

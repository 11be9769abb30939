/*
 * Owns a base object and its modifier stack, and evaluates them by passing one object state up
 * through the enabled modifiers. The result may live in an object held here, which the next Apply
 * or the destructor deletes, so callers must not keep it longer.
 */
#include "platform/host/sdk/Modifier.h"

IDerivedObject::~IDerivedObject() {
  if (evaluated) evaluated->DeleteMe();
  for (Entry& e : mods)
    if (e.mod) e.mod->DeleteMe();
  if (base) base->DeleteMe();
}

void IDerivedObject::AddModifier(Modifier* mod, ModContext* mc, int before) {
  if (!mod) return;
  // An out-of-range position means the bottom: with three modifiers, -1 or 5 becomes 3, and the
  // new one is applied first.
  if (before < 0 || before > NumModifiers()) before = NumModifiers();
  Entry e{mod, std::unique_ptr<ModContext>(mc ? mc : new ModContext)};
  mods.insert(mods.begin() + before, std::move(e));
}

void IDerivedObject::DeleteModifier(int i) {
  if (i < 0 || i >= NumModifiers()) return;
  if (mods[size_t(i)].mod) mods[size_t(i)].mod->DeleteMe();
  mods.erase(mods.begin() + i);
}

// Without evaluating: an object a caller holds from an earlier Eval stays.
Interval IDerivedObject::ObjectValidity(TimeValue t) {
  // Intersects the same validities as Apply, but leaves the held result alone.
  Interval valid = base ? base->ObjectValidity(t) : FOREVER;
  for (const Entry& e : mods)
    if (e.mod && e.mod->IsEnabled()) valid &= e.mod->LocalValidity(t);
  return valid;
}

ObjectState IDerivedObject::Eval(TimeValue t) { return Eval(t, nullptr); }

ObjectState IDerivedObject::Eval(TimeValue t, INode* node) {
  if (!base) return ObjectState();
  return Apply(t, base->Eval(t), node);
}

ObjectState IDerivedObject::Apply(TimeValue t, ObjectState os, INode* node) {
  if (evaluated) evaluated->DeleteMe();
  evaluated = nullptr;
  Object* const input = os.obj;
  // Bottom to top: the last entry is applied first.
  for (auto it = mods.rbegin(); it != mods.rend(); ++it) {
    Modifier* m = it->mod;
    if (!m || !m->IsEnabled() || !os.obj) continue;
    // The copy is made at the first enabled modifier, so a stack with none passes the input
    // through uncopied.
    if (os.obj == input)
      if (Object* copy = input->MakeShallowCopy()) os.obj = evaluated = copy;
    m->ModifyObject(t, *it->context, &os, node);
    if (os.obj && os.obj != input && os.obj != evaluated) {
      // The modifier handed a new object: the derived object keeps it.
      if (evaluated) evaluated->DeleteMe();
      evaluated = os.obj;
    }
    // The state holds only as long as its shortest-lived contributor.
    os.valid &= m->LocalValidity(t);
  }
  return os;
}

IDerivedObject* CreateDerivedObject(Object* base) { return new IDerivedObject(base); }

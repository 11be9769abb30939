// Modifier stacks: a Modifier (object space, OSM_CLASS_ID; world space,
// WSM_CLASS_ID, as WSModifier) changes the object state that flows up a
// node's pipeline in ModifyObject, with its enable flag (a disabled one is
// skipped) and how long its change holds (LocalValidity). A ModContext is
// the per-application record a modifier keeps on one derived object (its
// LocalModData, owned by the context). IDerivedObject (GEN_DERIVOB_CLASS_ID)
// holds a base object and its modifiers, index 0 the top (applied last);
// Eval applies the enabled ones bottom to top on a copy of the base (the
// derived object owns the copy until the next Eval) and answers the state
// with the intersected validity (ObjectValidity answers the same without
// evaluating, so an object a caller holds from the last Eval stays). Objects
// on the host heap; main thread.
#pragma once
#include "platform/host/sdk/Object.h"

#include <memory>
#include <vector>

class INode;

class LocalModData {
public:
  virtual ~LocalModData() = default;
  virtual LocalModData* Clone() = 0;
};

class ModContext {
public:
  ModContext() = default;
  explicit ModContext(LocalModData* data) : localData(data) {}
  ~ModContext() { delete localData; }
  ModContext(const ModContext&) = delete;
  ModContext& operator=(const ModContext&) = delete;
  LocalModData* localData = nullptr;
};

class Modifier : public ReferenceTarget {
public:
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  // The class of object the modifier works on (any: defObjectClassID).
  virtual Class_ID InputType() { return defObjectClassID(); }
  virtual Interval LocalValidity(TimeValue t) { return FOREVER; }
  virtual void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) {}
  BOOL IsEnabled() const { return enabled; }
  void EnableMod() { enabled = TRUE; }
  void DisableMod() { enabled = FALSE; }

private:
  BOOL enabled = TRUE;
};

class WSModifier : public Modifier {
public:
  SClass_ID SuperClassID() override { return WSM_CLASS_ID; }
};

class IDerivedObject : public Object {
public:
  explicit IDerivedObject(Object* base = nullptr) : base(base) {}
  ~IDerivedObject() override;
  SClass_ID SuperClassID() override { return GEN_DERIVOB_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(GEN_DERIVOB_CLASS_ID, 0); }
  void GetClassName(CStr& s) override { s = CStr("Derived Object"); }

  int NumModifiers() const { return int(mods.size()); }
  Modifier* GetModifier(int i) const { return i >= 0 && i < NumModifiers() ? mods[size_t(i)].mod : nullptr; }
  ModContext* GetModContext(int i) const {
    return i >= 0 && i < NumModifiers() ? mods[size_t(i)].context.get() : nullptr;
  }
  // Adds on top (before 0), or below the modifier at `before`; the derived
  // object owns the modifier and the context (a new one when null).
  void AddModifier(Modifier* mod, ModContext* mc = nullptr, int before = 0);
  void DeleteModifier(int i);
  Object* GetObjRef() const { return base; }
  Object* FindBaseObject() override { return base ? base->FindBaseObject() : nullptr; }
  // Takes the base object (the derived object deletes it).
  void ReferenceObject(Object* o) { base = o; }

  Interval ObjectValidity(TimeValue t) override;
  ObjectState Eval(TimeValue t) override;
  // The same pipeline for a node (ModifyObject sees it).
  ObjectState Eval(TimeValue t, INode* node);
  // The enabled modifiers applied to a state from below (a world-space
  // derived object's input is the node's object state); the input object
  // itself is never changed.
  ObjectState Apply(TimeValue t, ObjectState os, INode* node);

private:
  struct Entry {
    Modifier* mod;
    std::unique_ptr<ModContext> context;
  };
  Object* base = nullptr;
  std::vector<Entry> mods;
  Object* evaluated = nullptr;  // the copy the last Eval made, or null
};

IDerivedObject* CreateDerivedObject(Object* base = nullptr);

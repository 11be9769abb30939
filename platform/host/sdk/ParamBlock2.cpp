// The one implementation of IParamBlock2.
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/PBAccessor.h"
#include "platform/host/sdk/RemapDir.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

// The process's hold lives in the user-interface library; a program that
// does not load it records no undo (the reference stays weak so that this
// static part links without it).
extern Hold& hostHold() __attribute__((weak));

namespace {

using namespace ParamTypeTraits;

// One value of any type: numbers in f (floats, colours and points as r, g,
// b, a) or i, text in s, a reference in ref.
struct Value {
  // A plain float lives in f.r alone; the other channels matter just for triples and four-channel
  // colours.
  AColor f;
  int i = 0;
  std::string s;
  ReferenceTarget* ref = nullptr;
};

// Keys of an element ascend strictly by t, one per time. setNumber inserts in order and Load
// refuses anything else, because the binary searches in setNumber and valueAt depend on it.
struct Key {
  TimeValue t;
  Value v;
};

// One element of a parameter: the constant, or keys when animated.
struct Element {
  // What reads return while there are fewer than two keys. setNumber copies a lone key's value
  // here, so one key behaves as a constant.
  Value constant;
  std::vector<Key> keys;
};

struct Param {
  // Points into the block's descriptor and is not owned.
  const ParamDef* def;
  std::vector<Element> elements;
  unsigned long heldInStep = 0;  // the hold's step that recorded it (0: none)
};

class ParamBlock2;

// A parameter's elements before one change inside a held step, and after
// it once undone: undo and redo put the whole parameter back (tables with
// their length), and the block tells its dependents as for any change.
class ParamRestore final : public RestoreObj {
public:
  // Takes the elements by value, so the record keeps its own copy while the block goes on
  // changing.
  ParamRestore(ParamBlock2* block, ParamID id, std::vector<Element> before)
      : block(block), id(id), before(std::move(before)) {}
  void Restore(int isUndo) override;
  void Redo() override;
  CStr Description() override { return CStr("parameter"); }
  const void* Owner() const override;

private:
  // A plain pointer: the block's destructor makes the hold forget the records whose Owner is that
  // block, so none is left to restore into a destroyed one.
  ParamBlock2* block;
  ParamID id;
  std::vector<Element> before, after;
};

// The type picks the one field that gets the descriptor's default. A reference parameter matches
// none of these tests and starts with a null reference.
Value defaultValue(const ParamDef& d) {
  Value v;
  if (isFloat(d.type)) v.f.r = d.defFloat;
  if (isInt(d.type)) v.i = d.defInt;
  if (isTriple(d.type) || isColor4(d.type)) v.f = d.defColor;
  if (isString(d.type)) v.s = d.defString;
  return v;
}

// The super class a reference parameter takes (0: any).
SClass_ID refSuperClass(int type) {
  switch (base(type)) {
    case TYPE_TEXMAP: return TEXMAP_CLASS_ID;
    case TYPE_MTL: return MATERIAL_CLASS_ID;
    case TYPE_INODE: return BASENODE_CLASS_ID;
    default: return 0;
  }
}

// Saved layout of a block's data chunk.
constexpr USHORT paramChunk = 0x0010;

// Holds the values that a descriptor lays out. Numeric writes go through setNumber and numeric
// reads through getNumber; references are changed through ReplaceReference, and a change made by a
// setter ends in changed(), which tells the dependents. The list of parameters is filled once in
// the constructor, so a Param pointer from find() stays good for the block's life, while pointers
// to elements last until a table is resized or replaced.
class ParamBlock2 final : public IParamBlock2 {
public:
  ParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) : desc(desc), owner(owner) {
    // A table starts with tabSize elements and any other parameter with exactly one, so code that
    // takes a tab index works for both, with tab 0 for the single value. The descriptor must
    // outlive the block, since each Param keeps a pointer to its definition.
    for (int i = 0; i < desc->Count(); i++) {
      const ParamDef& d = desc->paramDef(i);
      params.push_back({&d, std::vector<Element>(size_t(isTab(d.type) ? d.tabSize : 1))});
      for (Element& e : params.back().elements) e.constant = defaultValue(d);
    }
  }

  ~ParamBlock2() override {
    // The hold is a weak symbol, so its address is tested before the call; without the
    // user-interface library it is null and there are no records to forget.
    if (&hostHold) hostHold().Forget(this);
  }

  using IParamBlock2::SetValue;

  // Undo and redo of one parameter (ParamRestore): the elements swapped in.
  void restoreElements(ParamID id, std::vector<Element>& in, std::vector<Element>* out) {
    Param* p = find(id);
    if (!p) return;
    // The present elements are copied out before the swap: on undo they become what Redo puts
    // back. Redo itself passes null, as the earlier state is already kept.
    if (out) *out = p->elements;
    p->elements = in;
    // The whole parameter may differ, its length included, so the change is told with tab -1 and
    // not for one element.
    changed(id, -1);
  }

  Class_ID ClassID() override { return paramBlock2ClassID(); }
  SClass_ID SuperClassID() override { return PARAMETER_BLOCK2_CLASS_ID; }
  void GetClassName(CStr& s) override { s = CStr("ParamBlock2"); }
  BlockID ID() override { return desc->ID; }
  ParamBlockDesc2* GetDesc() override { return desc; }
  ReferenceMaker* GetOwner() override { return owner; }
  int NumParams() override { return int(params.size()); }
  ParamID IndextoID(int index) override { return desc->IndextoID(index); }
  int IDtoIndex(ParamID id) override { return desc->IDtoIndex(id); }
  int GetParameterType(ParamID id) override {
    Param* p = find(id);
    return p ? p->def->type : -1;
  }

  int Count(ParamID id) override {
    Param* p = find(id);
    return p ? int(p->elements.size()) : 0;
  }

  BOOL SetCount(ParamID id, int n) override {
    Param* p = find(id);
    if (!p || !isTab(p->def->type) || n < 0) return FALSE;
    // References past the new end are dropped first, while their elements and indices still exist:
    // shrinking from 5 to 3 drops tabs 3 and 4. Resizing first would lose the pointers without
    // ending the references.
    if (isRef(p->def->type))
      for (int k = n; k < int(p->elements.size()); k++) dropRef(*p, k);
    hold(*p);
    size_t old = p->elements.size();
    p->elements.resize(size_t(n));
    // Elements added by growing start at the parameter's default, not at a zero value.
    for (size_t k = old; k < size_t(n); k++) p->elements[k].constant = defaultValue(*p->def);
    changed(id, -1);
    return TRUE;
  }

  BOOL SetValue(ParamID id, TimeValue t, float v, int tab) override {
    // The accessor sees the number first and the range is applied to its answer, so an accessor
    // cannot push a value out of range. With a range of 0 to 10, an accessor answering 12 leaves
    // 10.
    return setNumber(id, t, tab, isFloat, [&](Value& x, const ParamDef& d) { x.f.r = clampF(d, access(d, t, tab, v)); });
  }
  BOOL SetValue(ParamID id, TimeValue t, int v, int tab) override {
    return setNumber(id, t, tab, isInt, [&](Value& x, const ParamDef& d) { x.i = clampI(d, access(d, t, tab, v)); });
  }
  BOOL SetValue(ParamID id, TimeValue t, const Color& v, int tab) override {
    // A plain colour carries no alpha, so it is stored as opaque. Neither the accessor nor the
    // range applies to colours and points.
    return setNumber(id, t, tab, [](int ty) { return base(ty) == TYPE_RGBA || isColor4(ty); },
                     [&](Value& x, const ParamDef&) { x.f = AColor(v, 1.0f); });
  }
  BOOL SetValue(ParamID id, TimeValue t, const AColor& v, int tab) override {
    return setNumber(id, t, tab, [](int ty) { return base(ty) == TYPE_RGBA || isColor4(ty); },
                     [&](Value& x, const ParamDef& d) { x.f = isColor4(d.type) ? v : AColor(v.r, v.g, v.b, 1.0f); });
  }
  BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tab) override {
    return setNumber(id, t, tab, [](int ty) { return base(ty) == TYPE_POINT3; },
                     [&](Value& x, const ParamDef&) { x.f = AColor(v.x, v.y, v.z, 0.0f); });
  }
  // Texts are not keyed: t is ignored and the constant is replaced. A null pointer is stored as an
  // empty text.
  BOOL SetValue(ParamID id, TimeValue t, const MCHAR* v, int tab) override {
    Element* e = element(id, tab, isString);
    if (!e) return FALSE;
    hold(*find(id));
    e->constant.s = v ? v : "";
    changed(id, tab);
    return TRUE;
  }
  BOOL SetValue(ParamID id, TimeValue t, ReferenceTarget* v, int tab) override {
    Param* p = find(id);
    if (!p || !isRef(p->def->type) || tab < 0 || tab >= int(p->elements.size())) return FALSE;
    // A target of the wrong super class is refused before the old reference is touched, so a
    // failed set leaves the parameter as it was. Null passes and clears the element.
    if (v && refSuperClass(p->def->type) && v->SuperClassID() != refSuperClass(p->def->type)) return FALSE;
    if (ReplaceReference(refIndex(*p, tab), v) != REF_SUCCEED) return FALSE;
    changed(id, tab);
    return TRUE;
  }

  // The getters return FALSE and leave v and valid untouched when the id is unknown, the type does
  // not fit or tab is out of range. On success numeric getters narrow valid by intersection, so a
  // caller can pass one interval through several reads and end with the span where they all hold.
  BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tab) override {
    Value x;
    if (!getNumber(id, t, tab, isFloat, x, valid)) return FALSE;
    v = x.f.r;
    return TRUE;
  }
  BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tab) override {
    Value x;
    if (!getNumber(id, t, tab, isInt, x, valid)) return FALSE;
    v = x.i;
    return TRUE;
  }
  BOOL GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tab) override {
    Value x;
    if (!getNumber(id, t, tab, [](int ty) { return isTriple(ty) || isColor4(ty); }, x, valid)) return FALSE;
    v = Color(x.f.r, x.f.g, x.f.b);
    return TRUE;
  }
  BOOL GetValue(ParamID id, TimeValue t, AColor& v, Interval& valid, int tab) override {
    Value x;
    if (!getNumber(id, t, tab, [](int ty) { return base(ty) == TYPE_RGBA || isColor4(ty); }, x, valid)) return FALSE;
    v = x.f;
    return TRUE;
  }
  BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tab) override {
    Value x;
    if (!getNumber(id, t, tab, isTriple, x, valid)) return FALSE;
    v = Point3(x.f.r, x.f.g, x.f.b);
    return TRUE;
  }
  BOOL GetValue(ParamID id, TimeValue t, const MCHAR*& v, Interval& valid, int tab) override {
    Element* e = element(id, tab, isString);
    if (!e) return FALSE;
    // The pointer goes into the element's own string: it lasts until that text is set again or its
    // table is resized, so a caller that keeps it longer must copy it.
    v = e->constant.s.c_str();
    return TRUE;
  }
  BOOL GetValue(ParamID id, TimeValue t, ReferenceTarget*& v, Interval& valid, int tab) override {
    Element* e = element(id, tab, isRef);
    if (!e) return FALSE;
    v = e->constant.ref;
    return TRUE;
  }

  // Meant to be read from within a NotifyRefChanged reaction, where it names the parameter being
  // told of. It is -1 before the first change and after ResetAll, which names no single parameter.
  ParamID LastNotifyParamID() override { return lastId; }
  ParamID LastNotifyParamID(int& tabIndex) override {
    tabIndex = lastTab;
    return lastId;
  }

  // Intersects the validity of every element of every parameter. One element between two of its
  // keys at t is enough to shrink the result to that single time.
  void GetValidity(TimeValue t, Interval& valid) override {
    for (Param& p : params)
      for (Element& e : p.elements) valid &= validity(e, t);
  }

  BOOL IsAnimated(ParamID id, int tab) override {
    Param* p = find(id);
    // A lone key does not count as animation, in line with valueAt, which then reads the constant.
    return p && tab >= 0 && tab < int(p->elements.size()) && p->elements[size_t(tab)].keys.size() > 1;
  }

  void DefineParamAlias(const MCHAR* alias, ParamID id, int tab) override {
    if (!alias || !*alias) return;
    // Defining a known alias again points it at the new parameter, so a name stays unique in the
    // list.
    if (ParamAlias* a = FindParamAlias(alias)) {
      a->ID = id, a->tabIndex = tab;
      return;
    }
    aliases.push_back({alias, id, tab});
  }
  // The result points into the alias vector, and a later DefineParamAlias that adds a name may
  // move it. A null alias finds nothing.
  ParamAlias* FindParamAlias(const MCHAR* alias) override {
    for (ParamAlias& a : aliases)
      if (alias && a.alias == alias) return &a;
    return nullptr;
  }

  void ResetAll(BOOL updateUI, BOOL callSetHandlers) override {
    for (Param& p : params) resetParam(p, -1);
    changed(-1, -1);
  }
  void Reset(ParamID id, int tab, BOOL updateUI, BOOL callSetHandlers) override {
    if (Param* p = find(id)) {
      // A negative tab resets the whole parameter, a table going back to its first length too;
      // otherwise just that element.
      resetParam(*p, tab);
      changed(id, tab);
    }
  }

  // References: the reference elements of every parameter, in order.
  int NumRefs() override {
    // The count follows table lengths, so resizing a reference table shifts the indices of the
    // reference parameters behind it.
    int n = 0;
    for (Param& p : params)
      if (isRef(p.def->type)) n += int(p.elements.size());
    return n;
  }
  RefTargetHandle GetReference(int i) override {
    Element* e = refElement(i);
    return e ? e->constant.ref : nullptr;
  }
  void SetReference(int i, RefTargetHandle target) override {
    Param* p = nullptr;
    Element* e = refElement(i, &p);
    if (!e) return;
    SClass_ID want = refSuperClass(p->def->type);
    if (target && want && target->SuperClassID() != want) return;  // not a value this parameter takes
    // Just stores the pointer: registering with the target is ReplaceReference's part, so changing
    // a reference goes through that call and not through this one.
    e->constant.ref = target;
  }
  int NumSubs() override { return NumRefs(); }
  Animatable* SubAnim(int i) override { return GetReference(i); }

  RefResult NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) override {
    // A referenced map or material changed: the change is this block's.
    for (Param& p : params)
      for (size_t k = 0; k < p.elements.size(); k++)
        if (isRef(p.def->type) && p.elements[k].constant.ref == target) {
          lastId = p.def->ID;
          lastTab = int(k);
        }
    return REF_SUCCEED;
  }

  void RefAdded(ReferenceMaker* maker) override {
    // A block without an owner, such as a clone, adopts the first maker whose ClassID and super
    // class match the descriptor's class. Other makers that reference the block do not become its
    // owner.
    if (!owner && desc->cd && maker->ClassID() == desc->cd->ClassID() && maker->SuperClassID() == desc->cd->SuperClassID())
      owner = maker;
  }
  void RefDeleted(ReferenceMaker* maker) override {
    // The owner is a plain pointer, so it is cleared as soon as the owner lets go of the block.
    if (owner == maker) owner = nullptr;
  }

  ReferenceTarget* Clone(RemapDir& remap) override {
    // The copy starts without an owner; RefAdded sets it once the cloned owner takes the block as
    // its reference.
    auto* copy = new ParamBlock2(desc, nullptr);
    for (size_t i = 0; i < params.size(); i++) {
      copy->params[i].elements = params[i].elements;
      if (!isRef(params[i].def->type)) continue;
      // The copied pointers are cleared because the copy never registered with those targets.
      // ReplaceReference below then makes each reference properly, from null.
      for (Element& e : copy->params[i].elements) e.constant.ref = nullptr;
    }
    // Table lengths were copied above, so an index names the same parameter and tab in both
    // blocks.
    for (int i = 0, n = NumRefs(); i < n; i++) {
      ReferenceTarget* from = GetReference(i);
      Param* p = nullptr;
      refElement(i, &p);
      // Nodes are shared by the copies; maps and materials are copied.
      ReferenceTarget* to = base(p->def->type) == TYPE_INODE ? from : remap.CloneRef(from);
      copy->ReplaceReference(i, to);
    }
    BaseClone(this, copy, remap);
    return copy;
  }

  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

private:
  ParamBlockDesc2* desc;
  ReferenceMaker* owner;
  std::vector<Param> params;
  ParamID lastId = -1;
  int lastTab = -1;
  std::vector<ParamAlias> aliases;

  Param* find(ParamID id) {
    for (Param& p : params)
      if (p.def->ID == id) return &p;
    return nullptr;
  }
  template <class Fits>
  Element* element(ParamID id, int tab, Fits fits) {
    // The one check of id, type and tab for the callers of element(); null stands for any of the
    // three failing.
    Param* p = find(id);
    if (!p || !fits(p->def->type) || tab < 0 || tab >= int(p->elements.size())) return nullptr;
    return &p->elements[size_t(tab)];
  }
  // Flattens a parameter and tab to a reference index by counting the reference elements in front.
  // With a table of 2 maps, a float, then a single map, that last map has index 0 + 2 + 0 = 2. The
  // target must be a reference parameter of this block, compared by address.
  int refIndex(const Param& target, int tab) {
    int n = 0;
    for (Param& p : params) {
      if (&p == &target) return n + tab;
      if (isRef(p.def->type)) n += int(p.elements.size());
    }
    return -1;
  }
  // The inverse of refIndex: takes off each reference parameter's length until i falls inside one.
  // In a block with a table of 2 maps followed by a single map, index 2 becomes 2 - 2 = 0, the
  // single map's only element.
  Element* refElement(int i, Param** owning = nullptr) {
    if (i < 0) return nullptr;
    for (Param& p : params) {
      if (!isRef(p.def->type)) continue;
      if (i < int(p.elements.size())) {
        if (owning) *owning = &p;
        return &p.elements[size_t(i)];
      }
      i -= int(p.elements.size());
    }
    return nullptr;
  }
  void dropRef(Param& p, int tab) { ReplaceReference(refIndex(p, tab), nullptr); }

  // The number as the parameter's accessor leaves it.
  template <class T>
  T access(const ParamDef& d, TimeValue t, int tab, T v) {
    // Without an accessor the value passes through unchanged. With one, just the field for T is
    // filled and read back; the other stays 0.
    if (!d.accessor) return v;
    PB2Value pv;
    if constexpr (std::is_same_v<T, float>) pv.f = v;
    else pv.i = v;
    d.accessor->Set(pv, owner, d.ID, tab, t);
    if constexpr (std::is_same_v<T, float>) return pv.f;
    else return pv.i;
  }

  // Inside a held step the parameter's elements before its first change in
  // the step are recorded (once: a step's later writes of the same table
  // need no copy of their own). References are not: their targets are
  // held by reference and would need the reference system's own restore.
  void hold(Param& p) {
    // Must run before the parameter is altered, as it records the elements as they stand. Nothing
    // is recorded outside a held step or when the hold's library is not loaded.
    if (isRef(p.def->type) || !&hostHold || !hostHold().Holding()) return;
    // A step number of 0 would read as already recorded, so the hold has to number its steps from
    // something else.
    if (p.heldInStep == hostHold().StepNumber()) return;
    p.heldInStep = hostHold().StepNumber();
    hostHold().Put(new ParamRestore(this, p.def->ID, p.elements));
  }

  static float clampF(const ParamDef& d, float v) {
    // std::clamp needs rangeLow not above rangeHigh, so a descriptor with a range must give its
    // bounds in that order.
    return d.hasRange ? std::clamp(v, float(d.rangeLow), float(d.rangeHigh)) : v;
  }
  static int clampI(const ParamDef& d, int v) {
    return d.hasRange ? std::clamp(v, int(d.rangeLow), int(d.rangeHigh)) : v;
  }

  // Sets a number: the constant, or (animatable) the key at t.
  template <class Fits, class Put>
  BOOL setNumber(ParamID id, TimeValue t, int tab, Fits fits, Put put) {
    Param* p = find(id);
    if (!p || !fits(p->def->type) || tab < 0 || tab >= int(p->elements.size())) return FALSE;
    hold(*p);
    Element& e = p->elements[size_t(tab)];
    if (p->def->flags & P_ANIMATABLE) {
      // Finds the first key at or after t. If it is exactly at t it is overwritten; otherwise a
      // new key goes in front of it, which keeps the order.
      auto it = std::lower_bound(e.keys.begin(), e.keys.end(), t, [](const Key& k, TimeValue x) { return k.t < x; });
      if (it == e.keys.end() || it->t != t) it = e.keys.insert(it, Key{t, e.constant});
      put(it->v, *p->def);
      // The first key also sets the constant. Setting 1 at time 0 and then 3 at time 100 leaves
      // the constant at 1 with two keys, and from then on reads use the keys.
      if (e.keys.size() == 1) e.constant = it->v;
    } else {
      put(e.constant, *p->def);
    }
    changed(id, tab);
    return TRUE;
  }

  template <class Fits>
  BOOL getNumber(ParamID id, TimeValue t, int tab, Fits fits, Value& out, Interval& valid) {
    Element* e = element(id, tab, fits);
    if (!e) return FALSE;
    // Integers and switches are held from key to key, not blended; the flag passed here chooses
    // that.
    out = valueAt(*e, t, isInt(find(id)->def->type));
    valid &= validity(*e, t);
    return TRUE;
  }

  static Value valueAt(const Element& e, TimeValue t, bool hold) {
    if (e.keys.size() < 2) return e.constant;
    // Outside the keys the nearest end value holds. These two returns also guarantee that the
    // search below finds a key on both sides of t.
    if (t <= e.keys.front().t) return e.keys.front().v;
    if (t >= e.keys.back().t) return e.keys.back().v;
    auto hi = std::upper_bound(e.keys.begin(), e.keys.end(), t, [](TimeValue x, const Key& k) { return x < k.t; });
    auto lo = hi - 1;
    if (hold || lo->t == t) return lo->v;
    // Linear blend: with keys 10 at time 0 and 20 at time 100, t = 25 gives u = 0.25 and a value
    // of 12.5. The times are divided as doubles before rounding to float.
    float u = float(double(t - lo->t) / double(hi->t - lo->t));
    Value v = lo->v;
    v.f = lo->v.f + (hi->v.f - lo->v.f) * u;
    return v;
  }

  // Constant values hold for ever; animated ones only at t, or from the
  // last key on (up to the first key) outside the keys.
  static Interval validity(const Element& e, TimeValue t) {
    // The same cases as valueAt, and the two must change together. With keys at 0 and 100, t = 120
    // is valid from 100 on, while t = 50 is valid at 50 alone, for held integers as well.
    if (e.keys.size() < 2) return FOREVER;
    if (t <= e.keys.front().t) return Interval(TIME_NegInfinity, e.keys.front().t);
    if (t >= e.keys.back().t) return Interval(e.keys.back().t, TIME_PosInfinity);
    return Interval(t, t);
  }

  void resetParam(Param& p, int tab) {
    if (isRef(p.def->type)) {
      // References are released while the table still has its old length, since refIndex and the
      // elements are needed for it.
      for (int k = 0; k < int(p.elements.size()); k++)
        if (tab < 0 || k == tab) dropRef(p, k);
    }
    if (tab < 0 && isTab(p.def->type)) p.elements.resize(size_t(p.def->tabSize));
    // Assigning a fresh element drops the keys together with the value, so a reset parameter is no
    // longer animated.
    for (size_t k = 0; k < p.elements.size(); k++)
      if (tab < 0 || int(k) == tab) p.elements[k] = Element{defaultValue(*p.def), {}};
  }

  // Every dependent hears which parameter changed, also after one before it
  // changed another in its reaction (that nested change names its own).
  void changed(ParamID id, int tab) {
    // The dependents are collected before any is told, because a reaction may add or remove
    // dependents and would shift the list under the loop.
    std::vector<ReferenceMaker*> told;
    for (int i = 0; i < NumDependents(); i++) told.push_back(GetDependent(i));
    for (ReferenceMaker* d : told) {
      lastId = id;
      lastTab = tab;
      PartID part = PART_ALL;
      // REF_STOP keeps the change from travelling on through that dependent, but the remaining
      // ones are still told. A dependent that is itself a target passes the change to its own
      // dependents.
      if (d->NotifyRefChanged(FOREVER, this, part, REFMSG_CHANGE) != REF_STOP && d->IsRefTarget())
        static_cast<ReferenceTarget*>(d)->NotifyDependents(FOREVER, part, REFMSG_CHANGE);
    }
    // Set once more after the loop, because a nested change in the last reaction would leave its
    // own id, and because a block with no dependents skips the loop.
    lastId = id;
    lastTab = tab;
  }

  // Saving: one chunk per parameter: id (i16), type (u16), element count
  // (u32), then per element its key count (u32, 0 for a constant), the
  // constant and the keys (time i32, value). References are saved by the
  // file as the block's references.
  bool writeValue(ISave* s, int type, const Value& v);
  bool readValue(ILoad* l, int type, Value& v);
};

void ParamRestore::Restore(int) { block->restoreElements(id, before, &after); }
void ParamRestore::Redo() { block->restoreElements(id, after, nullptr); }
const void* ParamRestore::Owner() const { return block; }

// Writes the bytes as they lie in memory, so callers cast to a fixed-width type first where the
// saved width matters. A short write counts as failure.
template <class T>
bool put(ISave* s, const T& v) {
  ULONG n = 0;
  return s->Write(&v, sizeof v, &n) == IO_OK && n == sizeof v;
}
template <class T>
bool get(ILoad* l, T& v) {
  ULONG n = 0;
  return l->Read(&v, sizeof v, &n) == IO_OK && n == sizeof v;
}

bool ParamBlock2::writeValue(ISave* s, int type, const Value& v) {
  if (isFloat(type)) return put(s, v.f.r);
  if (isInt(type)) return put(s, int32_t(v.i));
  if (isTriple(type)) return put(s, v.f.r) && put(s, v.f.g) && put(s, v.f.b);
  if (isColor4(type)) return put(s, v.f.r) && put(s, v.f.g) && put(s, v.f.b) && put(s, v.f.a);
  if (isString(type)) {
    ULONG n = 0;
    // A text is saved as its length and then its bytes, without a terminator; "abc" takes 4 + 3
    // bytes.
    return put(s, uint32_t(v.s.size())) && s->Write(v.s.data(), ULONG(v.s.size()), &n) == IO_OK;
  }
  // A reference type writes no value here, yet its element still gets its key count, so the number
  // of elements is kept in the file.
  return true;
}

bool ParamBlock2::readValue(ILoad* l, int type, Value& v) {
  if (isFloat(type)) return get(l, v.f.r);
  if (isInt(type)) return get(l, v.i);
  if (isTriple(type)) return get(l, v.f.r) && get(l, v.f.g) && get(l, v.f.b);
  if (isColor4(type)) return get(l, v.f.r) && get(l, v.f.g) && get(l, v.f.b) && get(l, v.f.a);
  if (isString(type)) {
    uint32_t n = 0;
    if (!get(l, n)) return false;
    if (n > l->CurChunkLength()) return false;  // never more than the chunk holds
    std::string s(n, '\0');
    ULONG got = 0;
    if (l->Read(s.data(), n, &got) != IO_OK || got != n) return false;
    // Moved in after a complete read, so a failed one leaves the old text in place.
    v.s = std::move(s);
  }
  return true;
}

IOResult ParamBlock2::Save(ISave* isave) {
  for (Param& p : params) {
    // Transient parameters leave no chunk; after loading they have whatever the block already
    // held.
    if (p.def->flags & P_TRANSIENT) continue;
    isave->BeginChunk(paramChunk);
    bool ok = put(isave, int16_t(p.def->ID)) && put(isave, uint16_t(p.def->type)) &&
              put(isave, uint32_t(p.elements.size()));
    for (Element& e : p.elements) {
      ok = ok && put(isave, uint32_t(e.keys.size())) && writeValue(isave, p.def->type, e.constant);
      for (Key& k : e.keys) ok = ok && put(isave, int32_t(k.t)) && writeValue(isave, p.def->type, k.v);
    }
    // The chunk is closed even after a failed write, so that the chunks stay paired, and the error
    // is returned afterwards.
    isave->EndChunk();
    if (!ok) return IO_ERROR;
  }
  return IO_OK;
}

IOResult ParamBlock2::Load(ILoad* iload) {
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == paramChunk) {
      int16_t id;
      uint16_t type;
      uint32_t count;
      if (!get(iload, id) || !get(iload, type) || !get(iload, count)) return IO_ERROR;
      Param* p = find(id);
      // A parameter this version does not have is skipped; one of another
      // type, or a table count the chunk cannot hold, is an error.
      if (p) {
        // An element takes at least 4 bytes, its key count, so a 40-byte chunk can hold no more
        // than 10. The test comes before the allocation, which keeps a damaged count from asking
        // for a huge table.
        if (type != p->def->type || (!isTab(type) && count != 1) || count > iload->CurChunkLength() / 4)
          return IO_ERROR;
        // Existing references are released before assign overwrites their elements.
        if (isRef(type))
          for (int k = 0; k < int(p->elements.size()); k++) dropRef(*p, k);
        p->elements.assign(count, Element{defaultValue(*p->def), {}});
        for (Element& e : p->elements) {
          uint32_t nkeys;
          // The same bound for keys: each has a 4-byte time, so a larger count than a quarter of
          // the chunk cannot be true.
          if (!get(iload, nkeys) || nkeys > iload->CurChunkLength() / 4) return IO_ERROR;
          if (!readValue(iload, type, e.constant)) return IO_ERROR;
          for (uint32_t k = 0; k < nkeys; k++) {
            Key key{0, {}};
            if (!get(iload, key.t) || !readValue(iload, type, key.v)) return IO_ERROR;
            if (!e.keys.empty() && key.t <= e.keys.back().t) return IO_ERROR;  // keys ascend
            e.keys.push_back(std::move(key));
          }
          // Keys on a parameter that cannot be animated make the file invalid, since setNumber
          // would never have created them.
          if (nkeys && !(p->def->flags & P_ANIMATABLE)) return IO_ERROR;
          // Values out of range come back clamped, as a set would leave them.
          auto clampValue = [&](Value& v) {
            if (isFloat(type)) v.f.r = clampF(*p->def, v.f.r);
            if (isInt(type)) v.i = clampI(*p->def, v.i);
            v.ref = nullptr;
          };
          clampValue(e.constant);
          for (Key& k : e.keys) clampValue(k.v);
        }
      }
    }
    // Closing also ends the chunks that were not read, those with an unknown chunk id or parameter
    // id.
    if ((r = iload->CloseChunk()) != IO_OK) return r;
  }
  // IO_END is the normal end of the chunks and counts as success; another result from OpenChunk is
  // passed on.
  return r == IO_END ? IO_OK : r;
}

}  // namespace

// A null descriptor gives null, as the constructor reads the descriptor at once.
IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) {
  return desc ? new ParamBlock2(desc, owner) : nullptr;
}

// These shortcuts drop both the validity and the success flag: a failed read gives the initial
// value, here 0, which looks the same as a stored 0. Call GetValue where the difference matters.
float IParamBlock2::GetFloat(ParamID id, TimeValue t, int tab) {
  float v = 0;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
int IParamBlock2::GetInt(ParamID id, TimeValue t, int tab) {
  int v = 0;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
Color IParamBlock2::GetColor(ParamID id, TimeValue t, int tab) {
  Color v;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
AColor IParamBlock2::GetAColor(ParamID id, TimeValue t, int tab) {
  AColor v;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
Point3 IParamBlock2::GetPoint3(ParamID id, TimeValue t, int tab) {
  Point3 v;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
// Null means the read failed; a text parameter that is empty gives an empty string instead.
const MCHAR* IParamBlock2::GetStr(ParamID id, TimeValue t, int tab) {
  const MCHAR* v = nullptr;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
ReferenceTarget* IParamBlock2::GetReferenceTarget(ParamID id, TimeValue t, int tab) {
  ReferenceTarget* v = nullptr;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
Texmap* IParamBlock2::GetTexmap(ParamID id, TimeValue t, int tab) {
  ReferenceTarget* r = GetReferenceTarget(id, t, tab);
  // The super class is checked before the cast because a parameter of a general reference type can
  // hold any target. One that is not a map gives null, as an empty element does.
  return r && r->SuperClassID() == TEXMAP_CLASS_ID ? static_cast<Texmap*>(r) : nullptr;
}
Mtl* IParamBlock2::GetMtl(ParamID id, TimeValue t, int tab) {
  ReferenceTarget* r = GetReferenceTarget(id, t, tab);
  return r && r->SuperClassID() == MATERIAL_CLASS_ID ? static_cast<Mtl*>(r) : nullptr;
}
INode* IParamBlock2::GetINode(ParamID id, TimeValue t, int tab) {
  ReferenceTarget* r = GetReferenceTarget(id, t, tab);
  return r && r->SuperClassID() == BASENODE_CLASS_ID ? static_cast<INode*>(r) : nullptr;
}

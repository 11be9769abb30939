// A parameter block: the values of one ParamBlockDesc2 for one object, typed
// get and set by parameter id at a time (tables by index), each set clamped
// to the parameter's range, animatable parameters keyed at the times they
// are set (linear between keys for floats, colours and points; ints hold),
// validity intervals, and a REFMSG_CHANGE to the dependents after every
// change, with LastNotifyParamID naming the parameter. Texture maps,
// materials, nodes and other targets are the block's references, in
// parameter order. Made by CreateParameterBlock2; deleted with DeleteMe when
// its owner drops it. Single-threaded.
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Mtl.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/sdk/Point3.h"
#include "platform/host/sdk/Texmap.h"

// A script name of one parameter (and table element, -1 for the whole).
struct ParamAlias {
  std::string alias;
  ParamID ID = -1;
  int tabIndex = -1;
};

class IParamBlock2 : public ReferenceTarget {
public:
  virtual BlockID ID() = 0;
  virtual ParamBlockDesc2* GetDesc() = 0;
  // The object the block belongs to (the first maker of the descriptor's
  // class that references it), or null.
  virtual ReferenceMaker* GetOwner() = 0;
  virtual int NumParams() = 0;
  virtual ParamID IndextoID(int index) = 0;
  virtual int IDtoIndex(ParamID id) = 0;
  virtual int GetParameterType(ParamID id) = 0;

  // Tables: the element count; SetCount drops the references of removed
  // elements, new ones take the default.
  virtual int Count(ParamID id) = 0;
  virtual BOOL SetCount(ParamID id, int n) = 0;

  // False (nothing changed) for an unknown id, a type that does not fit or a
  // table index out of range.
  virtual BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0) = 0;
  virtual BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0) = 0;
  virtual BOOL SetValue(ParamID id, TimeValue t, const Color& v, int tabIndex = 0) = 0;
  virtual BOOL SetValue(ParamID id, TimeValue t, const AColor& v, int tabIndex = 0) = 0;
  virtual BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0) = 0;
  virtual BOOL SetValue(ParamID id, TimeValue t, const MCHAR* v, int tabIndex = 0) = 0;
  virtual BOOL SetValue(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex = 0) = 0;
  BOOL SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex = 0) { return SetValue(id, t, static_cast<ReferenceTarget*>(v), tabIndex); }
  BOOL SetValue(ParamID id, TimeValue t, Mtl* v, int tabIndex = 0) { return SetValue(id, t, static_cast<ReferenceTarget*>(v), tabIndex); }
  BOOL SetValue(ParamID id, TimeValue t, INode* v, int tabIndex = 0) { return SetValue(id, t, static_cast<ReferenceTarget*>(v), tabIndex); }

  // The value at t; `valid` is intersected with the value's validity.
  virtual BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex = 0) = 0;
  virtual BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex = 0) = 0;
  virtual BOOL GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int tabIndex = 0) = 0;
  virtual BOOL GetValue(ParamID id, TimeValue t, AColor& v, Interval& valid, int tabIndex = 0) = 0;
  virtual BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tabIndex = 0) = 0;
  virtual BOOL GetValue(ParamID id, TimeValue t, const MCHAR*& v, Interval& valid, int tabIndex = 0) = 0;
  virtual BOOL GetValue(ParamID id, TimeValue t, ReferenceTarget*& v, Interval& valid, int tabIndex = 0) = 0;

  float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0);
  int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Color GetColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
  AColor GetAColor(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Point3 GetPoint3(ParamID id, TimeValue t = 0, int tabIndex = 0);
  const MCHAR* GetStr(ParamID id, TimeValue t = 0, int tabIndex = 0);
  ReferenceTarget* GetReferenceTarget(ParamID id, TimeValue t = 0, int tabIndex = 0);
  // Null also when the parameter holds an object of another super class.
  Texmap* GetTexmap(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Mtl* GetMtl(ParamID id, TimeValue t = 0, int tabIndex = 0);
  INode* GetINode(ParamID id, TimeValue t = 0, int tabIndex = 0);

  // The parameter (and table index) of the last change the block reported.
  virtual ParamID LastNotifyParamID() = 0;
  virtual ParamID LastNotifyParamID(int& tabIndex) = 0;
  // The intersection of every value's validity at t.
  virtual void GetValidity(TimeValue t, Interval& valid) = 0;
  // Whether the parameter has keys at more than one time.
  virtual BOOL IsAnimated(ParamID id, int tabIndex = 0) = 0;
  // Script names of a block object (not saved, not cloned): a later
  // definition of a name replaces the earlier; null for an unknown name.
  virtual void DefineParamAlias(const MCHAR* alias, ParamID id, int tabIndex = -1) = 0;
  virtual ParamAlias* FindParamAlias(const MCHAR* alias) = 0;
  // Every parameter (or one) back to its default, tables to their size.
  virtual void ResetAll(BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE) = 0;
  virtual void Reset(ParamID id, int tabIndex = -1, BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE) = 0;
};

// A new block of `desc` with every default; `owner` (may be null) is only
// recorded, the owner still has to reference it.
IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);

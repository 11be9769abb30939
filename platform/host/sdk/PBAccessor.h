// A parameter's accessor (the p_accessor entry of a block descriptor's
// list): told of every number set on the parameter before the block keeps
// it, and free to change the value (keeping a pair of parameters ordered,
// say). One object per descriptor entry, owned by the library; main thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/Interval.h"

class ReferenceMaker;

// The value being set: floats in f, integers and switches in i.
struct PB2Value {
  float f = 0;
  int i = 0;
};

class PBAccessor {
public:
  virtual ~PBAccessor() = default;
  // `owner` is the block's owner; the block keeps v as it is on return.
  virtual void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t) {}
};

// A value passed to or answered by a published function: an integer, a
// float, a bool, a string, a node, a table of nodes, or nothing
// (`undefined`, type TYPE_VOID). Plain value; it holds its string and its
// node table itself and never owns the nodes.
#pragma once
#include "platform/host/sdk/ParamTypes.h"

#include <string>
#include <vector>

class INode;

constexpr ParamType2 TYPE_VOID = ParamType2(-1);

class FPValue {
public:
  FPValue() = default;
  static FPValue Int(int v) { return make(TYPE_INT, [&](FPValue& x) { x.i = v; }); }
  static FPValue Float(float v) { return make(TYPE_FLOAT, [&](FPValue& x) { x.f = v; }); }
  static FPValue Bool(bool v) { return make(TYPE_BOOL, [&](FPValue& x) { x.i = v ? 1 : 0; }); }
  static FPValue String(const std::string& v) { return make(TYPE_STRING, [&](FPValue& x) { x.s = v; }); }
  static FPValue Node(INode* v) { return make(TYPE_INODE, [&](FPValue& x) { x.n = v; }); }
  static FPValue Nodes(std::vector<INode*> v) { return make(TYPE_INODE_TAB, [&](FPValue& x) { x.nodes = std::move(v); }); }
  bool isUndefined() const { return type == TYPE_VOID; }

  ParamType2 type = TYPE_VOID;
  int i = 0;  // TYPE_INT, TYPE_BOOL
  float f = 0.0f;
  std::string s;
  INode* n = nullptr;
  std::vector<INode*> nodes;

private:
  template <class Fill>
  static FPValue make(ParamType2 t, Fill fill) {
    FPValue v;
    v.type = t;
    fill(v);
    return v;
  }
};

using FPParams = std::vector<FPValue>;

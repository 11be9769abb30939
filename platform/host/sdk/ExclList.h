// The host's node list of a light or a map: the nodes it names and a flags
// word, whose bit NT_INCLUDE makes it an include list (the other bits are
// the host's, kept as they are). The list keeps its nodes by handle and
// finds them in the host's scene (GetCOREInterface) when asked, so that a
// node deleted from the scene drops out: operator[] answers null for it.
// Saved as the flags, a count and the handles; a merge maps the handles
// of merged nodes to their new nodes. Main thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"

#include <vector>

class INode;
class ISave;
class ILoad;
class RemapDir;
class NameTab;
class Interface;

constexpr ULONG NT_INCLUDE = 0x1, NT_AFFECT_ILLUM = 0x2, NT_AFFECT_SHADOWCAST = 0x4;

// The node-handle message of a merge: its part argument carries the
// merge's RemapDir (old node to new node).
constexpr RefMessage REFMSG_NODE_HANDLE_CHANGED = 563;

class ExclList {
public:
  int Count() const { return int(handles.size()); }
  // Entry i's node, or null when the scene has no such node (any more).
  INode* operator[](int i) const;
  // Sizes the list (new entries name no node).
  void SetCount(int n);
  void Set(int i, INode* node);
  // Appends the node unless the list has it; its index.
  int AddNode(INode* node);
  void RemoveNode(int i);
  BOOL TestFlag(ULONG f) const { return (flags & f) ? TRUE : FALSE; }
  void SetFlag(ULONG f, BOOL on = TRUE) { flags = on ? (flags | f) : (flags & ~f); }
  ULONG Flags() const { return flags; }
  IOResult Save(ISave* isave) const;
  // IO_ERROR for a count the open chunk cannot hold.
  IOResult Load(ILoad* iload);
  // Each node that `remap` maps to another node is replaced by that node.
  void OnMerge(RemapDir& remap);

private:
  static constexpr ULONG noNode = 0xFFFFFFFFu;
  ULONG flags = NT_AFFECT_ILLUM | NT_AFFECT_SHADOWCAST;
  std::vector<ULONG> handles;
};

// The scene's nodes of the names (the first node of each name, searched
// from the root depth first), appended to `list`; a name without a node is
// left out. What Interface::ConvertNameTabToExclList does.
void convertNameTabToExclList(Interface& core, const NameTab* names, ExclList* list);

/*
 * Keeps node lists as handles and name lists as strings, and reads and writes both as chunk data.
 * Handles become nodes only when an entry is asked for, through the core interface, so callers
 * must expect null entries. Both loaders check the stored count against the chunk length and fill
 * a local vector first, so a failed load leaves the old contents in place.
 */
#include "platform/host/sdk/ExclList.h"

#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/NameTab.h"
#include "platform/host/sdk/RemapDir.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

INode* ExclList::operator[](int i) const {
  if (i < 0 || i >= Count() || handles[size_t(i)] == noNode) return nullptr;
  Interface* core = GetCOREInterface();
  return core ? core->GetINodeByHandle(handles[size_t(i)]) : nullptr;
}

// Shrinking drops entries from the end, and a negative size counts as zero.
void ExclList::SetCount(int n) { handles.resize(size_t(std::max(n, 0)), noNode); }

void ExclList::Set(int i, INode* node) {
  if (i >= 0 && i < Count()) handles[size_t(i)] = node ? node->GetHandle() : noNode;
}

// Handles are compared, not nodes. A null node is looked up as noNode, so it yields the index of
// the first empty entry, or appends one if there is none.
int ExclList::AddNode(INode* node) {
  const ULONG h = node ? node->GetHandle() : noNode;
  auto it = std::find(handles.begin(), handles.end(), h);
  if (it != handles.end()) return int(it - handles.begin());
  handles.push_back(h);
  return Count() - 1;
}

void ExclList::RemoveNode(int i) {
  if (i >= 0 && i < Count()) handles.erase(handles.begin() + i);
}

IOResult ExclList::Save(ISave* isave) const {
  ULONG n = 0;
  const uint32_t head[2] = {uint32_t(flags), uint32_t(handles.size())};
  IOResult r = isave->Write(head, sizeof head, &n);
  for (ULONG h : handles) {
    if (r != IO_OK) break;
    const uint32_t v = uint32_t(h);
    r = isave->Write(&v, sizeof v, &n);
  }
  return r;
}

IOResult ExclList::Load(ILoad* iload) {
  uint32_t head[2] = {0, 0};
  ULONG n = 0;
  if (iload->CurChunkLength() < sizeof head || iload->Read(head, sizeof head, &n) != IO_OK) return IO_ERROR;
  // The count is bounded before the vector is allocated. A 20-byte chunk leaves 12 bytes after the
  // 8-byte head, so at most 3 handles are accepted.
  if (head[1] > (iload->CurChunkLength() - sizeof head) / sizeof(uint32_t)) return IO_ERROR;
  std::vector<uint32_t> read(head[1]);
  if (!read.empty() && iload->Read(read.data(), ULONG(read.size() * sizeof(uint32_t)), &n) != IO_OK) return IO_ERROR;
  flags = head[0];
  handles.assign(read.begin(), read.end());
  return IO_OK;
}

void ExclList::OnMerge(RemapDir& remap) {
  for (int i = 0; i < Count(); i++) {
    INode* old = (*this)[i];
    // Entries whose node is gone or has no mapping keep their handle.
    ReferenceTarget* to = old ? remap.FindMapping(old) : nullptr;
    if (to && to->SuperClassID() == BASENODE_CLASS_ID) Set(i, static_cast<INode*>(to));
  }
}

namespace {
// A node is tested before its children, so a parent wins over a descendant of the same name. The
// root is never matched itself, but its children are searched.
INode* findByName(INode* n, const char* name) {
  if (!n) return nullptr;
  if (!n->IsRootNode() && std::strcmp(n->GetName(), name) == 0) return n;
  for (int i = 0; i < n->NumberOfChildren(); i++)
    if (INode* found = findByName(n->GetChildNode(i), name)) return found;
  return nullptr;
}
}  // namespace

void convertNameTabToExclList(Interface& core, const NameTab* names, ExclList* list) {
  if (!names || !list) return;
  for (int i = 0; i < names->Count(); i++)
    if (INode* n = findByName(core.GetRootNode(), (*names)[i])) list->AddNode(n);
}

IOResult NameTab::Save(ISave* isave) const {
  ULONG n = 0;
  const uint32_t count = uint32_t(names.size());
  IOResult r = isave->Write(&count, sizeof count, &n);
  for (const std::string& s : names)
    if (r == IO_OK) r = isave->Write(s.c_str(), ULONG(s.size() + 1), &n);
  return r;
}

IOResult NameTab::Load(ILoad* iload) {
  uint32_t count = 0;
  ULONG n = 0;
  const ULONG length = iload->CurChunkLength();
  if (length < sizeof count || iload->Read(&count, sizeof count, &n) != IO_OK) return IO_ERROR;
  const ULONG rest = length - ULONG(sizeof count);
  if (count > rest) return IO_ERROR;  // every name takes at least its end byte
  std::vector<char> bytes(rest);
  if (rest && iload->Read(bytes.data(), rest, &n) != IO_OK) return IO_ERROR;
  std::vector<std::string> read;
  size_t at = 0;
  for (uint32_t i = 0; i < count; i++) {
    // The search stops at the end of the buffer, so a name without its end byte fails the load.
    // For count 2 and the bytes "a", 0, "bc", 0, the names start at offsets 0 and 2, and at ends
    // at 5.
    const void* end = std::memchr(bytes.data() + at, 0, bytes.size() - at);
    if (!end) return IO_ERROR;
    const size_t len = size_t(static_cast<const char*>(end) - (bytes.data() + at));
    read.emplace_back(bytes.data() + at, len);
    at += len + 1;
  }
  names = std::move(read);
  return IO_OK;
}

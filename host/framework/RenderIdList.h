// RenderIdList: a host node list as the renderer tests objects against it,
// the sorted render ids of the listed nodes (groups stand for their nested
// members; null and render-hidden nodes are left out; duplicates stay)
// with the list's include flag as the invert flag. It is the shared BRDF
// library's ObjectIDList, whose contains() answers excludes: an empty list
// excludes nothing; in exclude mode a listed id is excluded, in include
// mode an id that is not listed. Built on the main thread (a map's Update),
// read by every render thread afterwards.
#pragma once
#include "platform/host/sdk/ExclList.h"
#include "shading/brdflib/DirtSampler.h"

class INode;

namespace hostkit {

using RenderIdList = TUtils::ObjectIDList;

// The list's nodes into `table`, replacing what it held.
void buildRenderIdList(const ExclList& list, RenderIdList& table);
// Appends the render id of `node`, or those of its members when it is a
// group head (recursively); nothing for a null or render-hidden node.
void appendNodeRenderIds(RenderIdList& table, INode* node);
// Whether the table excludes an object of that render id.
inline bool excludes(const RenderIdList& table, int id) { return table.contains(id); }

}  // namespace hostkit

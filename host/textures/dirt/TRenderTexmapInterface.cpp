/*
 * Publishes a texture map's two node lists to host scripts and answers the script calls.
 * Constructing a map registers the shared mixin description with its class descriptor, and
 * GetInterface then hands out the map itself as that mixin. A script call arrives in _dispatch_fn,
 * which works out list, mode and direction from the function id and goes on to msGetList or
 * msSetList.
 */
#include "host/textures/dirt/TRenderTexmapInterface.h"

#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/INode.h"

#include <new>

namespace {

// The library's one description of the mixin; its owner is the class
// descriptor of the first map made.
FPInterfaceDesc& mixinDesc() {
  static FPInterfaceDesc d = [] {
    FPInterfaceDesc desc(teskDirtInterfaceID(), "TeskDirt", nullptr, FP_MIXIN);
    desc.AppendProperty(fn_getExcludeList, fn_setExcludeList, "excludeList", TYPE_INODE_TAB);
    desc.AppendProperty(fn_getIncludeList, fn_setIncludeList, "includeList", TYPE_INODE_TAB);
    desc.AppendProperty(fn_getResultAffectExcludeList, fn_setResultAffectExcludeList, "resultAffectExcludeList",
                        TYPE_INODE_TAB);
    desc.AppendProperty(fn_getResultAffectIncludeList, fn_setResultAffectIncludeList, "resultAffectIncludeList",
                        TYPE_INODE_TAB);
    return desc;
  }();
  return d;
}

}  // namespace

TRenderTexmapInterface::TRenderTexmapInterface(ClassDesc& cd) {
  if (!cd.GetInterface(teskDirtInterfaceID())) {
    mixinDesc().cd = &cd;
    cd.AddInterface(&mixinDesc());
  }
}

TRenderTexmapInterface::~TRenderTexmapInterface() = default;

FPInterfaceDesc* TRenderTexmapInterface::GetDesc() { return &mixinDesc(); }

BaseInterface* TRenderTexmapInterface::GetInterface(Interface_ID id) {
  if (id == teskDirtInterfaceID()) return static_cast<FPMixinInterface*>(this);
  return SkeletonTexmap<>::GetInterface(id);
}

INodeTab* TRenderTexmapInterface::msGetList(ExclList& list, int include) {
  if ((include != 0) != (list.TestFlag(NT_INCLUDE) != 0)) return nullptr;
  auto* nodes = new (std::nothrow) INodeTab;
  if (!nodes) return nullptr;
  // Empty slots are skipped, so a list of A, null, B answers a table of two nodes.
  for (int i = 0; i < list.Count(); i++)
    if (INode* n = list[i]) nodes->push_back(n);
  return nodes;
}

int TRenderTexmapInterface::msSetList(ExclList& list, INodeTab* nodes, int include) {
  if (!nodes) return 0;
  // The size comes first so that each index set below exists; an empty table empties the list but
  // still switches its mode.
  list.SetCount(int(nodes->size()));
  list.SetFlag(NT_INCLUDE, include ? TRUE : FALSE);
  for (size_t i = 0; i < nodes->size(); i++) list.Set(int(i), (*nodes)[i]);
  return 1;
}

FPStatus TRenderTexmapInterface::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
  if (fid < fn_getExcludeList || fid > fn_setResultAffectIncludeList) return FPS_NO_SUCH_FUNCTION;
  // Ids 0 to 3 address the exclude list, 4 to 7 the result-affect list. Id 7, for example, takes
  // the second list; its view is 7 / 2 = 3, so include is 1, and being odd it is a setter.
  ExclList& list = fid < fn_getResultAffectExcludeList ? excludeList : resultAffectList;
  const int include = (fid / 2) % 2;  // views 1 and 3 are the include views
  if (fid % 2 == 0) {
    INodeTab* nodes = msGetList(list, include);
    result = nodes ? FPValue::Nodes(*nodes) : FPValue();
    delete nodes;
  } else if (p && !p->empty() && (*p)[0].type == TYPE_INODE_TAB) {
    msSetList(list, &(*p)[0].nodes, include);
  }
  return FPS_OK;
}

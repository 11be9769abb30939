/*
 * Publishes a light's exclusion list to scripts and translates between the list's flags and the
 * script-side kinds and types. A script call enters through dispatchListFunction, which checks the
 * argument and passes it to the ms methods, and these work on the one exclusionList. The
 * constructor joins the shared description to the class descriptor, so scripts can find the
 * functions there.
 */
#include "platform/host/trender/TRenderLightInterface.h"

#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/INode.h"

#include <new>

namespace TUtils {

namespace {

// Shifted down by one, the two effect flags read as types 1 to 3; type 2 shifted up gives 4, the
// shadow casting flag.
constexpr ULONG kEffectBits = NT_AFFECT_ILLUM | NT_AFFECT_SHADOWCAST;
constexpr int kEffectShift = 1;

FPInterfaceDesc& mixinDesc() {
  // Built on the first call and shared from then on; it stays mutable because the constructor
  // fills in its cd.
  static FPInterfaceDesc d = [] {
    FPInterfaceDesc desc(renderLightInterfaceID(), "TRenderLightInterface", nullptr, FP_MIXIN);
    desc.AppendFunction(fn_getExcludeList, "getExcludeList", TYPE_INODE_TAB);
    desc.AppendFunction(fn_setExcludeList, "setExcludeList", TYPE_VOID, {{"nodes", TYPE_INODE_TAB}});
    desc.AppendFunction(fn_getIncludeList, "getIncludeList", TYPE_INODE_TAB);
    desc.AppendFunction(fn_setIncludeList, "setIncludeList", TYPE_VOID, {{"nodes", TYPE_INODE_TAB}});
    desc.AppendFunction(fn_getIncludeExcludeType, "getIncludeExcludeType", TYPE_INT);
    desc.AppendFunction(fn_setIncludeExcludeType, "setIncludeExcludeType", TYPE_VOID, {{"type", TYPE_INT}});
    return desc;
  }();
  return d;
}

}  // namespace

TRenderLightInterface::TRenderLightInterface(ClassDesc& cd) {
  // Each light runs this, so the test keeps a second light of the same class from adding the
  // description again.
  if (!cd.GetInterface(renderLightInterfaceID())) {
    if (!mixinDesc().cd) mixinDesc().cd = &cd;
    cd.AddInterface(&mixinDesc());
  }
}

TRenderLightInterface::~TRenderLightInterface() = default;

FPInterfaceDesc* TRenderLightInterface::GetDesc() { return &mixinDesc(); }

BaseInterface* TRenderLightInterface::GetInterface(Interface_ID id) {
  if (id == renderLightInterfaceID()) return static_cast<FPMixinInterface*>(this);
  return GenLight::GetInterface(id);
}

INodeTab* TRenderLightInterface::msGetExcludeList(int kind) {
  // Any kind but listInclude counts as exclude. A list of the other kind answers null, while an
  // empty list of the right kind answers an empty table.
  if ((kind == listInclude) != (exclusionList.TestFlag(NT_INCLUDE) != 0)) return nullptr;
  auto* nodes = new (std::nothrow) INodeTab;
  if (!nodes) return nullptr;
  for (int i = 0; i < exclusionList.Count(); i++)
    if (INode* n = exclusionList[i]) nodes->push_back(n);
  return nodes;
}

// Replaces the nodes and the include flag but leaves the effect flags alone, so the type survives
// a change of list.
void TRenderLightInterface::msSetExcludeList(INodeTab* nodes, int kind) {
  if (!nodes) return;
  exclusionList.SetCount(int(nodes->size()));
  for (size_t i = 0; i < nodes->size(); i++) exclusionList.Set(int(i), (*nodes)[i]);
  exclusionList.SetFlag(NT_INCLUDE, kind == listInclude ? TRUE : FALSE);
}

int TRenderLightInterface::msGetIncludeExcludeType() {
  return int((exclusionList.Flags() & kEffectBits) >> kEffectShift);
}

void TRenderLightInterface::msSetIncludeExcludeType(int type) {
  // Type 0 is refused too, so this call can't switch both effects off.
  if (type < 1 || type > 3) return;
  const ULONG bits = ULONG(type) << kEffectShift;
  exclusionList.SetFlag(NT_AFFECT_ILLUM, (bits & NT_AFFECT_ILLUM) ? TRUE : FALSE);
  exclusionList.SetFlag(NT_AFFECT_SHADOWCAST, (bits & NT_AFFECT_SHADOWCAST) ? TRUE : FALSE);
}

FPStatus TRenderLightInterface::dispatchListFunction(FunctionID fid, FPValue& result, FPParams* p) {
  const bool hasArg = p && !p->empty();
  switch (fid) {
    case fn_getExcludeList:
    case fn_getIncludeList: {
      INodeTab* nodes = msGetExcludeList(fid == fn_getIncludeList ? listInclude : listExclude);
      // A list of the other kind gives scripts an empty value, still with FPS_OK.
      result = nodes ? FPValue::Nodes(*nodes) : FPValue();
      delete nodes;
      return FPS_OK;
    }
    case fn_setExcludeList:
    case fn_setIncludeList:
      // A missing or wrongly typed argument is ignored, and the call still reports FPS_OK.
      if (hasArg && (*p)[0].type == TYPE_INODE_TAB)
        msSetExcludeList(&(*p)[0].nodes, fid == fn_setIncludeList ? listInclude : listExclude);
      return FPS_OK;
    case fn_getIncludeExcludeType: result = FPValue::Int(msGetIncludeExcludeType()); return FPS_OK;
    case fn_setIncludeExcludeType:
      if (hasArg && (*p)[0].type == TYPE_INT) msSetIncludeExcludeType((*p)[0].i);
      return FPS_OK;
    default: return FPS_NO_SUCH_FUNCTION;
  }
}

}  // namespace TUtils

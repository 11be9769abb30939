// TRenderTexmapInterface: the texture-map base class that teskdirt2011
// exports. It gives a host map two node lists, the exclude list and the
// result-affect list (ExclList, flags 6 when new: an empty exclude list),
// and publishes them to scripts through the mixin "TeskDirt" (0x09017bc9,
// 0x723d20ea) as four node-table properties, two views of each list:
// excludeList / includeList and resultAffectExcludeList /
// resultAffectIncludeList. A view's getter answers the nodes only while the
// list is in its mode (else undefined); its setter replaces the nodes and
// switches the list to its mode (no table: nothing changes, still success).
//
// The class and its members are the library's only exports beside the host
// entry points. Ownership: the lists are the map's; msGetList's table is
// the caller's. Main thread (the render threads read only what the
// subclass built from the lists at Update).
#pragma once
#include "host/framework/SkeletonTexmap.h"
#include "platform/host/sdk/ExclList.h"
#include "platform/host/sdk/FPInterface.h"

#include <vector>

#define TRENDERTEXMAP_API __attribute__((visibility("default")))

inline Interface_ID teskDirtInterfaceID() { return Interface_ID(0x09017bc9, 0x723d20ea); }

// The mixin's function ids: getter and setter of each view.
enum TRenderTexmapFunction : FunctionID {
  fn_getExcludeList = 0,
  fn_setExcludeList = 1,
  fn_getIncludeList = 2,
  fn_setIncludeList = 3,
  fn_getResultAffectExcludeList = 4,
  fn_setResultAffectExcludeList = 5,
  fn_getResultAffectIncludeList = 6,
  fn_setResultAffectIncludeList = 7,
};

using INodeTab = std::vector<INode*>;

class TRENDERTEXMAP_API TRenderTexmapInterface : public hostkit::SkeletonTexmap<>, public FPMixinInterface {
public:
  // Publishes the mixin's description with `cd` unless it has it already.
  explicit TRenderTexmapInterface(ClassDesc& cd);
  ~TRenderTexmapInterface() override;

  FPInterfaceDesc* GetDesc() override;
  using SkeletonTexmap<>::GetInterface;
  BaseInterface* GetInterface(Interface_ID id) override;

  // The list's nodes in order when its mode is the asked one (include
  // non-zero: include), else null; a new table the caller owns.
  INodeTab* msGetList(ExclList& list, int include);
  // 0 and nothing changed without a table; else the nodes in order, the
  // include flag as asked, and 1.
  int msSetList(ExclList& list, INodeTab* nodes, int include);

  ExclList excludeList;
  ExclList resultAffectList;

protected:
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

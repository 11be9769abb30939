// TRenderLightInterface: the base of the renderer's host lights (the IES
// light, the sun): a GenLight that keeps the light's node exclusion list
// (an ExclList; new: an exclude list that affects illumination and shadow
// casting) and publishes it to scripts through the mixin (0x013F63DE,
// 0x4E1E7D3B) with four list operations. The list kinds are 0 (the
// exclude view) and 1 (the include view); the include/exclude type is the
// list's effect: 1 illumination, 2 shadow casting, 3 both.
//
// The mixin's description is one per process, owned here; each class that
// derives joins it to its descriptor's interfaces (scripts find functions
// there), so the first class descriptor becomes its owner.
//
// Ownership: the list is the light's; the node tables msGetExcludeList
// answers are the caller's. Main thread.
#pragma once
#include "platform/host/sdk/ExclList.h"
#include "platform/host/sdk/FPInterface.h"
#include "platform/host/sdk/GenLight.h"

#include <vector>

class ClassDesc;

namespace TUtils {

inline Interface_ID renderLightInterfaceID() { return Interface_ID(0x013F63DE, 0x4E1E7D3B); }

// The mixin's function ids, in the order of its description.
enum TRenderLightFunction : FunctionID {
  fn_getExcludeList = 0,
  fn_setExcludeList = 1,
  fn_getIncludeList = 2,
  fn_setIncludeList = 3,
  fn_getIncludeExcludeType = 4,
  fn_setIncludeExcludeType = 5,
};

// The list kinds of msGetExcludeList and msSetExcludeList.
enum LightListKind : int { listExclude = 0, listInclude = 1 };

using INodeTab = std::vector<INode*>;

class TRenderLightInterface : public GenLight, public FPMixinInterface {
public:
  // Joins the mixin's description to `cd` unless it has it already.
  explicit TRenderLightInterface(ClassDesc& cd);
  ~TRenderLightInterface() override;

  FPInterfaceDesc* GetDesc() override;
  // The mixin for its id, else the light object's answer.
  using GenLight::GetInterface;
  BaseInterface* GetInterface(Interface_ID id) override;

  ExclList* GetExclList() override { return &exclusionList; }
  ExclList& GetExclusionList() override { return exclusionList; }
  void SetExclusionList(ExclList& list) override { exclusionList = list; }
  BOOL Include() override { return exclusionList.TestFlag(NT_INCLUDE); }

  // The list's nodes in order when it is of `kind`, else null; a new table
  // the caller deletes.
  INodeTab* msGetExcludeList(int kind);
  // The list becomes `nodes` (in order) and of `kind`; nothing without a table.
  void msSetExcludeList(INodeTab* nodes, int kind);
  int msGetIncludeExcludeType();
  // Types outside 1..3 are refused (the list keeps its type).
  void msSetIncludeExcludeType(int type);

  // The dispatch of the six functions (the lights' _dispatch_fn): function
  // ids 0 to 5, FPS_OK; any other id FPS_NO_SUCH_FUNCTION.
  FPStatus dispatchListFunction(FunctionID fid, FPValue& result, FPParams* p);

protected:
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override {
    return dispatchListFunction(fid, result, p);
  }

  ExclList exclusionList;
};

}  // namespace TUtils

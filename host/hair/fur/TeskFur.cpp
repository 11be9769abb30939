/*
 * Ties a fur object to the host: it keeps the three parameter blocks as references, lends itself
 * to the shared rollout procedures while it is edited, and reacts to block changes. The class
 * descriptor makes the blocks during construction. A later change arrives at NotifyRefChanged,
 * which updates the rollout if it shows this object and marks the preview as out of date.
 */
#include "host/hair/fur/TeskFur.h"

#include "host/hair/fur/TeskFurDialog.h"
#include "host/hair/fur/TeskFurStrings.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/RemapDir.h"

namespace {

bool isBlock(RefTargetHandle t) { return !t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID; }

// The host's current time (0 without a host).
TimeValue hostTime() { return GetCOREInterface() ? GetCOREInterface()->GetTime() : 0; }

}  // namespace

TeskFur::TeskFur() {
  validity.SetEmpty();
  classDesc()->MakeAutoParamBlocks(this);
}

TeskFur::~TeskFur() {
  // The procedures and the panel keep no object that is gone.
  if (furDlgProc().fur == this) furDlgProc().fur = nullptr;
  if (furViewportDlgProc().fur == this) furViewportDlgProc().fur = nullptr;
  sampleTimes.reset();
  sampleMeshInfos.reset();
  preview.freeHairs();
  meshInfo.freeMem();
}

Class_ID TeskFur::ClassID() { return teskFurClassID(); }

RefTargetHandle TeskFur::GetReference(int i) {
  switch (i) {
    case fur_params: return paramsBlock;
    case fur_maps: return mapsBlock;
    case fur_display: return displayBlock;
    default: return nullptr;
  }
}

void TeskFur::SetReference(int i, RefTargetHandle target) {
  // The cast below is unchecked, so any other kind of target is dropped here; null passes, because
  // that is how a reference is cleared.
  if (!isBlock(target)) return;
  auto* block = static_cast<IParamBlock2*>(target);
  switch (i) {
    case fur_params: paramsBlock = block; break;
    case fur_maps: mapsBlock = block; break;
    case fur_display: displayBlock = block; break;
    default: break;
  }
}

CStr TeskFur::SubAnimName(int i) {
  static const int titles[kFurBlockCount] = {ids_Parameters, ids_Maps, ids_Viewport_display};
  const char* s = i >= 0 && i < kFurBlockCount ? furString(titles[i]) : nullptr;
  return CStr(s ? s : "");
}

IParamBlock2* TeskFur::GetParamBlock(int i) { return static_cast<IParamBlock2*>(GetReference(i)); }

IParamBlock2* TeskFur::GetParamBlockByID(BlockID id) {
  for (int i = 0; i < kFurBlockCount; i++)
    if (IParamBlock2* b = GetParamBlock(i); b && b->ID() == id) return b;
  return nullptr;
}

ReferenceTarget* TeskFur::Clone(RemapDir& remap) {
  auto* copy = new TeskFur;
  BaseClone(this, copy, remap);
  // The new object already holds default blocks from its constructor, and these are replaced by
  // clones of this object's.
  for (int i = 0; i < kFurBlockCount; i++) copy->ReplaceReference(i, remap.CloneRef(GetReference(i)));
  return copy;
}

RefResult TeskFur::NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) {
  if (message != REFMSG_CHANGE || !target) return REF_SUCCEED;
  if (target == paramsBlock) {
    ParamBlockDesc2* desc = paramsBlock->GetDesc();
    IParamMap2* map = classDesc()->GetParamMap(desc);
    // The descriptor's map is shared by all fur objects, so the rules run only when the rollout is
    // showing this object's block.
    if (map && map->GetParamBlock() == paramsBlock) {
      switch (paramsBlock->LastNotifyParamID()) {
        case fp_lod_on:
        case fp_distribution:
        case fp_placement:
        case fp_generateWcoord: applyFurEnablingRules(map, hostTime()); break;
        default: break;
      }
    }
    classDesc()->InvalidateUI(desc);
    preview.invalidate();
  } else if (target == mapsBlock || target == displayBlock) {
    preview.invalidate();
  }
  return REF_SUCCEED;
}

void* TeskFur::GetInterface(ULONG id) {
  // The cast moves the pointer to the second base's subobject; the void* return would otherwise
  // carry the wrong address.
  if (id == TUtils::I_TRENDEROBJECT) return static_cast<TUtils::TRenderObject*>(this);
  return GeomObject::GetInterface(id);
}

void TeskFur::ReleaseInterface(ULONG id, void* i) {
  if (id != TUtils::I_TRENDEROBJECT) GeomObject::ReleaseInterface(id, i);
}

void TeskFur::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  // The panel and the procedures are set before the descriptor opens the rollouts, so dialog
  // messages sent meanwhile already find this object.
  furEditPanel() = ip;
  furDlgProc().SetThing(this);
  furViewportDlgProc().SetThing(this);
  classDesc()->BeginEditParams(ip, this, flags, prev);
}

void TeskFur::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  // Closing goes the other way round: the rollouts go first, while the procedures still have their
  // object.
  classDesc()->EndEditParams(ip, this, flags, next);
  furDlgProc().fur = nullptr;
  furViewportDlgProc().fur = nullptr;
  furEditPanel() = nullptr;
}


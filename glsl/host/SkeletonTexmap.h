// SkeletonTexmap: the host shell of the GLSL texture map (Base Texmap,
// IsTexmap 1) and material (Base Mtl, IsTexmap 0), on the kit's plain
// shell (its interfaces and chunk 0x4000). It joins the host's
// protocol (references, sub-animatables and parameter blocks in one
// numbering: 0 the main block, 1 + i tweak block i; sub-texture-maps; the
// chunks 0x4000 (MtlBase) and 0x4001 (version, tweak-block count, node
// index); clones; change messages; validity; render brackets), the engine
// MtlGLSL and the shader management of MtlTweaks. Final supplies the class
// descriptor and the block descriptors (classDesc, mainDesc, tweakDescOf).
// Host objects live on the host heap and are used from the main thread;
// the render set-up that `prepared` and `setupLock` guard runs on the
// render threads: `prepared` is tested before and after taking the lock and
// only changed under it, so a thread that sees it set sees the set-up done.
#pragma once
#include "glsl/host/GLSLRenderSetup.h"
#include "glsl/host/MtlTweaks.h"
#include "host/framework/SkeletonTexmap.h"
#include "glsl/host/SkelTexParamDlg.h"
#include "glsl/host/engine/MtlGLSL.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/sdk/PostLoadCallback.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/trender/InitPBlockDesc.h"

#include "framework/base/CriticalSection.h"
#include "textures/framework/PerThreadCache.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdarg>

constexpr USHORT kShellDataChunk = 0x4001;
constexpr int32_t kShellDataVersion = 2;
constexpr int kTweakTableStep = 100;

// Whether a saved tweak-block count can stand: each block is an object of
// the file of its own (beside the shell and its main block), and the block
// table must be able to grow to it.
inline bool tweakBlockCountFits(int32_t n, ULONG fileObjects) {
  return n >= 0 && n <= INT_MAX - kTweakTableStep && uint64_t(n) + 2 <= fileObjects;
}

template <class Base, int IsTexmap, class Final>
class SkeletonTexmap : public hostkit::SkeletonTexmap<Base>, public PostLoadCallback, public TUtils::MtlGLSL,
                       public MtlTweaks {
  using Shell = hostkit::SkeletonTexmap<Base>;

public:
  SkeletonTexmap() {
    static bool described = false;  // per class: each Final has its own
    if (!described) described = initPBlockDesc(Final::mainDesc());
    hostLog = &hostProgressLog;
    Final::classDesc()->MakeAutoParamBlocks(this);
  }
  ~SkeletonTexmap() override {
    // An object deleted while shown leaves the dialog idle, not pointing at it.
    if (getSkelTexParamDlg().shows(static_cast<ReferenceTarget*>(this))) getSkelTexParamDlg().DeleteThis();
    deleteTweakBlocks();
    closeMetaSLProject();
  }

  SClass_ID SuperClassID() override { return IsTexmap ? TEXMAP_CLASS_ID : MATERIAL_CLASS_ID; }
  Class_ID ClassID() override { return Final::classDesc()->ClassID(); }
  void GetClassName(CStr& s) override { s = CStr(Final::classDesc()->ClassName()); }
  using Shell::GetInterface;

  // References, sub-animatables and parameter blocks.
  int NumRefs() override { return 1 + tweakBlocks.count(); }
  int NumSubs() override { return NumRefs(); }
  int NumParamBlocks() override { return NumRefs(); }
  RefTargetHandle GetReference(int i) override { return block(i); }
  Animatable* SubAnim(int i) override { return block(i); }
  IParamBlock2* GetParamBlock(int i) override { return block(i); }
  void SetReference(int i, RefTargetHandle t) override {
    if (t && t->SuperClassID() != PARAMETER_BLOCK2_CLASS_ID) return;
    auto* b = static_cast<IParamBlock2*>(t);
    if (i == 0) mainBlock = b;
    else if (i >= 1 && i <= tweakBlocks.count()) tweakBlocks[i - 1] = b;
  }
  CStr SubAnimName(int i) override { return CStr(i == 0 ? "TeskGLSL Parameters" : "TeskGLSL Tweaks"); }
  IParamBlock2* GetParamBlockByID(BlockID id) override {
    if (mainBlock && mainBlock->ID() == id) return mainBlock;
    for (int i = 0; i < tweakBlocks.count(); i++)
      if (tweakBlocks[i] && tweakBlocks[i]->ID() == id) return tweakBlocks[i];
    return nullptr;
  }

  // Sub-texture-maps: entry i of texmapTweaks, or slot i of the block whose
  // button was pressed.
  int NumSubTexmaps() override { return std::max(maxTweaksPerBlock(), texmapTweaks.count()); }
  Texmap* GetSubTexmap(int i) override {
    ParamID id;
    IParamBlock2* b = routeSubTexmap(i, id);
    return b ? b->GetTexmap(id) : nullptr;
  }
  void SetSubTexmap(int i, Texmap* map) override {
    ParamID id;
    if (IParamBlock2* b = routeSubTexmap(i, id)) b->SetValue(id, 0, map);
  }
  CStr GetSubTexmapSlotName(int i) override {
    noteSubTexmapIndex(i);
    if (pressedBlock == -1) {
      if (i < 0 || i >= texmapTweaks.count()) return CStr("");
      const TexmapTweakRef r = texmapTweaks[i];
      return CStr(entryName(r.group, r.entry));
    }
    return CStr(entryName(pressedBlock, i));
  }

  // Saving and loading.
  IOResult Save(ISave* isave) override {
    IOResult r = Shell::Save(isave);
    if (r != IO_OK) return r;
    const int32_t data[3] = {dataVersion, tweakBlocks.count(), selectedNode ? selectedNodeIndex : -1};
    ULONG n = 0;
    isave->BeginChunk(kShellDataChunk);
    r = isave->Write(data, sizeof data, &n);
    isave->EndChunk();
    return r;
  }
  IOResult Load(ILoad* iload) override {
    restoring = true;
    const IOResult r = Shell::Load(iload);
    if (r == IO_OK) iload->RegisterPostLoadCallback(this);
    return r;
  }
  void proc(ILoad*) override { postLoad(); }

  ReferenceTarget* Clone(RemapDir& remap) override {
    auto* copy = new Final;
    this->cloneShellInto(copy, remap, mainBlock);
    copy->restoring = true;
    copy->selectedNodeIndex = -1;
    if (copy->mainBlock) {
      const char* file = copy->mainBlock->GetStr(glsl_shader_file);
      if (file && *file) static_cast<SkeletonTexmap*>(copy)->cloneShader(false);
      else if (copy->mainBlock->GetMtl(glsl_material)) static_cast<SkeletonTexmap*>(copy)->cloneShader(true);
    }
    copy->restoring = false;
    for (int i = 0; i < tweakBlocks.count() && i < int(copy->tweakGroups.size()); i++) {
      copy->tweakGroups[size_t(i)].readFromBlock(tweakBlocks[i]);
      copy->ReplaceReference(i + 1, remap.CloneRef(tweakBlocks[i]));
    }
    copy->ivalid = NEVER;
    return copy;
  }

  RefResult NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) override {
    if (message != REFMSG_CHANGE) return REF_SUCCEED;
    ivalid = NEVER;
    if (!target) return REF_SUCCEED;
    if (target == mainBlock) {
      if (notificationsOff) return REF_SUCCEED;
      const ParamID id = mainBlock->LastNotifyParamID();
      const bool load = (id == glsl_shader_file || id == glsl_material) && !restoring;
      if (id == glsl_shader_file && !restoring) loadShaderFile(false);
      else if (id == glsl_material && !restoring) loadShaderFromMaterial(false);
      else if (id == glsl_shader_node) selectShaderNode();
      else if (id == glsl_clamp_result && mainMap) updateClampControl(mainMap);
      if ((load || id == glsl_shader_node) && getSkelTexParamDlg().shows(static_cast<ReferenceTarget*>(this))) getSkelTexParamDlg().refreshThing(this);
      Final::classDesc()->InvalidateUI(Final::mainDesc(), id, -1);
      return REF_SUCCEED;
    }
    for (int i = 0; i < tweakBlocks.count(); i++)
      if (target == tweakBlocks[i]) {
        const ParamID changed = tweakBlocks[i]->LastNotifyParamID();
        if (changed % 10 == kSlotTexmap) showTweakTexmapName(i, changed);
        Final::classDesc()->InvalidateUI(currentTweakDesc(), changed, -1);
        break;
      }
    return REF_SUCCEED;
  }

  // Validity and reset.
  void Update(TimeValue t, Interval& valid) override {
    ivalid = Interval(t, t + 1);
    if (IsTexmap) {
      TUtils::PlainCriticalSectionGuard hold(setupLock);
      prepared = 0;
      resultCache.freeMem();
      releaseMachines();
    }
    valid &= ivalid;
  }
  Interval Validity(TimeValue t) override {
    Interval scratch = FOREVER;
    Update(t, scratch);
    return ivalid;
  }
  void Reset() override {
    ivalid = NEVER;
    Final::classDesc()->Reset(this, TRUE, TRUE);
  }

  int RenderBegin(TimeValue, ULONG flags) override {
    resetPrepared();
    inMaterialEditor = (flags & 1) != 0;
    clampColour = mainBlock && mainBlock->GetInt(glsl_clamp_result) != 0;
    clampLimit = mainBlock ? mainBlock->GetFloat(glsl_clamping_limit) : 1.0f;
    timeLimitMs = mainBlock ? uint32_t(std::max(0, mainBlock->GetInt(glsl_time_limit))) : kDefaultTimeLimitMs;
    return 1;
  }
  int RenderEnd(TimeValue) override {
    resetPrepared();
    return 1;
  }
  void resetPrepared() {
    TUtils::PlainCriticalSectionGuard hold(setupLock);
    prepared = 0;
  }

  // MtlTweaks' hooks.
  TUtils::MtlGLSL& engine() override { return *this; }
  ReferenceMaker& maker() override { return *this; }
  ParamBlockDesc2* tweakDesc(bool glsl) override { return Final::tweakDescOf(glsl); }
  void setMessage(const char* format, ...) override {
    va_list args;
    va_start(args, format);
    messages.vprintf(format, args);
    va_end(args);
    if (getSkelTexParamDlg().shows(static_cast<ReferenceTarget*>(this))) getSkelTexParamDlg().showMessages(messages.data());
  }
  void clearMessage() override {
    messages = CStr("");
    if (getSkelTexParamDlg().shows(static_cast<ReferenceTarget*>(this))) getSkelTexParamDlg().hideMessages();
  }
  ParamDlg* CreateParamDlg(HostWindow* editorWindow, IMtlParams* imp) override {
    return createGLSLParamDlg(this, editorWindow, imp);
  }
  CStr objectFullName() override { return this->GetFullName(); }
  void deleteTweakBlocks() override {
    // The rollouts bound to the blocks go first.
    if (getSkelTexParamDlg().shows(static_cast<ReferenceTarget*>(this))) getSkelTexParamDlg().destroyTweakRollouts();
    for (int i = 0; i < tweakBlocks.count(); i++)
      if (IParamBlock2* b = tweakBlocks[i]) b->DeleteMe();
    tweakBlocks.setCount(0);
  }

  Interval ivalid = NEVER;
  std::atomic<int32_t> prepared{0};        // the texture map's render set-up is done
  TUtils::PlainCriticalSection setupLock;  // guards the texture map's render set-up
  TUtils::PerThreadCache<TUtils::TexCacheEntry> resultCache;  // the texture map's results by thread
  bool inMaterialEditor = false;

protected:
  IOResult loadChunk(ILoad* iload, USHORT id) override { return id == kShellDataChunk ? loadData(iload) : IO_OK; }

private:
  IParamBlock2* block(int i) {
    if (i == 0) return mainBlock;
    return i >= 1 && i <= tweakBlocks.count() ? tweakBlocks[i - 1] : nullptr;
  }
  const char* entryName(int group, int entry) {
    if (group < 0 || group >= int(tweakGroups.size())) return "";
    const std::vector<TweakEntry>& e = tweakGroups[size_t(group)].entries;
    return entry >= 0 && entry < int(e.size()) ? e[size_t(entry)].name.c_str() : "";
  }
  IParamBlock2* routeSubTexmap(int i, ParamID& id) {
    noteSubTexmapIndex(i);
    int g = pressedBlock, slot = i;
    if (g == -1) {
      if (i < 0 || i >= texmapTweaks.count()) return nullptr;
      g = texmapTweaks[i].group;
      slot = texmapTweaks[i].entry;
    }
    if (g < 0 || g >= tweakBlocks.count() || slot < 0) return nullptr;
    id = ParamID(tweakParamId(slot, kSlotTexmap));
    return tweakBlocks[g];
  }
  IOResult loadData(ILoad* iload) {
    int32_t data[3];
    ULONG n = 0;
    if (iload->Read(data, sizeof data, &n) != IO_OK || n != sizeof data) return IO_ERROR;
    // The count comes from the file: one the file cannot hold is refused.
    if (!tweakBlockCountFits(data[1], iload->FileObjectCount())) return IO_ERROR;
    dataVersion = data[0];
    tweakBlocks.setCount(data[1]);
    for (int i = 0; i < data[1]; i++) tweakBlocks[i] = nullptr;
    selectedNodeIndex = data[2];
    return IO_OK;
  }
  // Clone step: the shader loaded once, then fresh blocks for its groups.
  void cloneShader(bool fromMaterial) {
    if (fromMaterial) loadShaderFromMaterial(true);
    else loadShaderFile(true);
    deleteTweakBlocks();
    const int n = int(tweakGroups.size());
    tweakBlocks.setCount(n);
    for (int i = 0; i < n; i++) tweakBlocks[i] = nullptr;
    for (int i = 0; i < n; i++) this->ReplaceReference(i + 1, CreateParameterBlock2(currentTweakDesc(), this));
  }
};

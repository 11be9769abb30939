// The base of the renderer's host render elements: a host render element
// (MaxRenderElement) whose state lives in a parameter block of the standard
// element parameters and three renderer options, joined to the renderer's
// two sides. TeskRenderElementBase is what the renderer for the host drives
// (found through I_TESK_RENDER_ELEMENT_BASE): attach to a render, read the
// options, frame starts, detach. The RegionChannelCallback part (the
// core's, found through EXT_REGION_CHANNEL_CALLBACK) owns one colour render
// channel: the render clears, accumulates, scales, colour-maps and reads
// out the channel's pixel values through it. A concrete element derives
// TeskRenderElement, gives its class descriptor and block title, builds
// its block with TeskRenderElementParams and answers getChannelId.
//
// Ownership: the element owns its block (reference 0); the render owns the
// table the element's callback joins. Threads: host operations and the
// TeskRenderElementBase calls on the main thread, outside a frame's
// rendering; the channel operations from every render thread at once,
// reading only members that readOptions and frameBegin write.
#pragma once
#include "framework/base/CharString.h"
#include "platform/core/RegionChannelCallback.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/RenderElement.h"
#include "platform/host/trender/ControlIdCounter.h"
#include "platform/host/trender/TRenderApi.h"
#include "platform/host/trender/TRenderer.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace TUtils {

// GetInterface of an element: its renderer side, and the element itself.
constexpr ULONG I_TESK_RENDER_ELEMENT_BASE = 0x42DB2D43;
constexpr ULONG I_TESK_RENDER_ELEMENT = 0x66B073EA;

// The channel name of an element without a name.
inline constexpr const char* kUnknownChannelName = "<Unknown>";

// The parameters of an element's block (block 0).
enum TeskRenderElementParam : ParamID {
  re_enabled = 0,
  re_filterOn = 1,
  re_atmosphereOn = 2,
  re_shadowOn = 3,
  re_elementName = 4,
  re_bitmap = 5,
  re_colorMapping = 8,
  re_teskFrameBuffer = 9,
  re_multiplier = 21,
};

// The standard element parameters (0 to 5, no controls) appended to an
// element's block, in their order: the rows every element's block opens with.
inline void addElementBaseParams(ParamBlockDesc2& b) {
  b.AddParam(re_enabled, "enabled", TYPE_BOOL, 0, 0, p_default, TRUE, p_end);
  b.AddParam(re_filterOn, "filterOn", TYPE_BOOL, 0, 0, p_default, TRUE, p_end);
  b.AddParam(re_atmosphereOn, "atmosphereOn", TYPE_BOOL, 0, 0, p_default, TRUE, p_end);
  b.AddParam(re_shadowOn, "shadowOn", TYPE_BOOL, 0, 0, p_default, TRUE, p_end);
  b.AddParam(re_elementName, "elementName", TYPE_STRING, 0, 0, p_default, "", p_end);
  b.AddParam(re_bitmap, "bitmap", TYPE_BITMAP, 0, 0, p_end);
}

// An element's block: the standard element parameters and the three options
// with controls (two check boxes and a spinner, four identifiers from the
// library's counter), owned by the element's class descriptor.
class TeskRenderElementParams : public ParamBlockDesc2 {
public:
  static constexpr int kControlIds = 4;
  TeskRenderElementParams(ClassDesc2* cd, const MCHAR* title, ControlIdCounter& ids)
      : TeskRenderElementParams(cd, title, ids.take(kControlIds)) {}

private:
  TeskRenderElementParams(ClassDesc2* cd, const MCHAR* title, int c)
      : ParamBlockDesc2(0, title, 0, cd, P_AUTO_CONSTRUCT, 0, p_end) {
    addElementBaseParams(*this);
    AddParam(re_teskFrameBuffer, "teskFrameBuffer", TYPE_BOOL, 0, 0, p_default, TRUE,
             p_ui, TYPE_SINGLECHEKBOX, c, p_end);
    AddParam(re_colorMapping, "color_mapping", TYPE_BOOL, 0, 0, p_default, TRUE, p_ui, TYPE_SINGLECHEKBOX, c + 1, p_end);
    AddParam(re_multiplier, "multiplier", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, -1e9, 1e9,
             p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, c + 2, c + 3, SPIN_AUTOSCALE, p_end);
  }
};

// What the renderer for the host drives; the names beside are those the
// render elements' other callers use.
class TeskRenderElementBase {
public:
  // Joins the render: the element's callback appended to the renderer's
  // table, its index kept (setupChannels).
  virtual void attachToRenderer(TRenderer* renderer) = 0;
  virtual BOOL isEnabled() = 0;
  // Colour mapping, filter switch and channel name from the block (updateParams).
  virtual void readOptions() = 0;
  // The render's end.
  virtual void detachFromRenderer() = 0;
  // The multiplier at the frame's time.
  virtual void frameBegin(const TRenderFrame& frame) = 0;
  virtual void unusedOperation() = 0;
  virtual void markBusy() = 0;
  virtual void clearBusy() = 0;

protected:
  ~TeskRenderElementBase() = default;
};

// The host-side channel callback part: names the interface and keeps the
// element's output bitmap for the renderer.
class TeskRegionChannelCallback : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_REGION_CHANNEL_CALLBACK; }
  // The colour's three components, and n as the fourth word.
  virtual void packValue(const void* in, void* out, int n) {
    std::memcpy(out, in, 3 * sizeof(float));
    std::memcpy(static_cast<char*>(out) + 3 * sizeof(float), &n, sizeof n);
  }
  virtual Bitmap* getBitmap() = 0;
};

template <class HostBase>
class TeskColorElement : public HostBase,
                         public TeskRenderElementBase,
                         public TeskRegionChannelCallback,
                         public RegionChannelCallback {
public:
  TeskColorElement(ClassDesc2* cd, const MCHAR* title) : classDesc(cd), title(title) {
    if (classDesc) {
      classDesc->MakeAutoParamBlocks(this);
      SetElementName(classDesc->ClassName());
    }
    busy = attached = 0;
    spare0 = spare1 = 0;
  }

  // Host identity, from the class descriptor.
  Class_ID ClassID() override { return classDesc ? classDesc->ClassID() : Class_ID(); }
  void GetClassName(CStr& s) override { s = CStr(classDesc ? classDesc->ClassName() : ""); }
  virtual CStr GetName() { return CStr(classDesc ? classDesc->ClassName() : ""); }

  using HostBase::GetInterface;
  void* GetInterface(ULONG id) override {
    if (id == I_TESK_RENDER_ELEMENT_BASE) return static_cast<TeskRenderElementBase*>(this);
    if (id == I_TESK_RENDER_ELEMENT || id == I_MAXRENDERELEMENT) return static_cast<HostBase*>(this);
    return HostBase::GetInterface(id);
  }
  // The RegionChannelCallback part's interfaces: the channel callback part alone.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_REGION_CHANNEL_CALLBACK ? static_cast<TeskRegionChannelCallback*>(this) : nullptr;
  }

  int NumSubs() override { return 1; }
  Animatable* SubAnim(int i) override { return i == 0 ? pblock : nullptr; }
  CStr SubAnimName(int i) override { return CStr(i == 0 && title ? title : ""); }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int) override { return pblock; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  void SetReference(int i, RefTargetHandle target) override {
    if (i == 0 && (!target || target->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID))
      pblock = static_cast<IParamBlock2*>(target);
  }
  RefResult NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) override {
    if (message == REFMSG_CHANGE && target == pblock && pblock && paramMap) paramMap->Invalidate(pblock->LastNotifyParamID());
    return REF_SUCCEED;
  }

  ReferenceTarget* Clone(RemapDir& remap) override {
    Animatable* made = classDesc ? classDesc->Create(FALSE) : nullptr;
    if (!made) return nullptr;
    auto* copy = static_cast<TeskColorElement*>(static_cast<HostBase*>(made));
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    this->BaseClone(this, copy, remap);
    return copy;
  }

  // The effect's name is the element name in the file.
  IOResult Save(ISave* isave) override {
    this->name = CStr(ElementName());
    return HostBase::Save(isave);
  }
  IOResult Load(ILoad* iload) override { return HostBase::Load(iload); }

  void SetEnabled(BOOL enabled) override { setBool(re_enabled, enabled); }
  BOOL IsEnabled() override { return getBool(re_enabled, TRUE); }
  void SetFilterEnabled(BOOL on) override { setBool(re_filterOn, on); }
  BOOL IsFilterEnabled() override { return getBool(re_filterOn, TRUE); }
  BOOL BlendOnMultipass() override { return TRUE; }
  BOOL AtmosphereApplied() override { return getBool(re_atmosphereOn, TRUE); }
  BOOL ShadowsApplied() override { return getBool(re_shadowOn, TRUE); }
  void SetElementName(const MCHAR* newName) override {
    if (pblock) pblock->SetValue(re_elementName, 0, newName);
  }
  void SetElementName(MCHAR* newName) override { SetElementName(static_cast<const MCHAR*>(newName)); }
  const MCHAR* ElementName() override {
    const MCHAR* s = pblock ? pblock->GetStr(re_elementName) : nullptr;
    return s ? s : "";
  }
  void SetPBBitmap(PBBitmap*& bitmap) override {
    if (!pblock) return;
    pblock->SetValue(re_bitmap, 0, bitmap ? bitmap->fileName.data() : "");
    if (attached) outputBitmap = outputBitmapObject();
  }
  // The element's record of the bitmap parameter over the whole time range.
  void GetPBBitmap(PBBitmap*& bitmap) override {
    const MCHAR* file = pblock ? pblock->GetStr(re_bitmap) : nullptr;
    outputRecord.fileName = CStr(file ? file : "");
    bitmap = outputRecord.fileName.isNull() ? nullptr : &outputRecord;
  }
  IRenderElementParamDlg* CreateParamDialog(IRendParams*) override { return nullptr; }
  BOOL SetDlgThing(IRenderElementParamDlg*) override { return FALSE; }
  void RenderElementBegin(TimeValue) override {}
  void RenderElementEnd(TimeValue) override {}

  // The host bitmap of the output record, or null.
  Bitmap* outputBitmapObject() {
    PBBitmap* record = nullptr;
    GetPBBitmap(record);
    return record ? record->bm : nullptr;
  }

  // TeskRenderElementBase.
  void attachToRenderer(TRenderer* renderer) override {
    if (!joinRender(renderer)) return;
    channelIndex = renderer->channelCallbacks.append(static_cast<RegionChannelCallback*>(this));
  }
  // The base's part of joining a render without its own channel: the
  // output bitmap, the renderer and its stamp kept, the element active.
  // False without a renderer.
  bool joinRender(TRenderer* renderer) {
    outputBitmap = outputBitmapObject();
    if (!renderer) return false;
    rendererValue = renderer->renderStamp;
    attachedRenderer = renderer;
    attached = 1;
    return true;
  }
  BOOL isEnabled() override { return IsEnabled(); }
  void readOptions() override {
    colorMapping = hasParam(re_colorMapping) ? pblock->GetInt(re_colorMapping) : 0;
    filterOn = hasParam(re_filterOn) ? pblock->GetInt(re_filterOn) : 1;
    busy = 0;
    const MCHAR* elementName = ElementName();
    channelNameText = *elementName ? elementName : kUnknownChannelName;
  }
  void detachFromRenderer() override {
    busy = attached = 0;
    attachedRenderer = nullptr;
  }
  void frameBegin(const TRenderFrame& frame) override {
    frameValue = frame.frameNumber;
    busy = 0;
    // The render context's time truncated toward zero to a host time.
    const TimeValue t = TimeValue(std::trunc(frame.time));
    multiplier = hasParam(re_multiplier) ? pblock->GetFloat(re_multiplier, t) : 1.0f;
  }
  void unusedOperation() override {}
  void markBusy() override { busy = 1; }
  void clearBusy() override { busy = 0; }

  // TeskRegionChannelCallback.
  PluginBase* getPlugin() override { return static_cast<RegionChannelCallback*>(this); }
  Bitmap* getBitmap() override { return outputBitmap; }

  // RegionChannelCallback: colours of three floats. A value is as long as
  // its format and channel type make it (a bumped-normal value is six
  // floats), and clearing zeroes all of it.
  int valueBytes() { return channelValueBytes(valueKind(), getChannelId()); }
  void clear(void* buffer, int n) override {
    if (buffer && n > 0) std::memset(buffer, 0, size_t(n) * size_t(valueBytes()));
  }
  int getZero(void* out) override {
    if (out) std::memset(out, 0, size_t(valueBytes()));
    return 0;
  }
  void addScaled(void* acc, const void* value) override { addWeighted(acc, value, multiplier); }
  void addWeighted(void* acc, const void* value, float weight) override {
    float* a = static_cast<float*>(acc);
    const float* v = static_cast<const float*>(value);
    for (int k = 0; k < 3; k++) a[k] += v[k] * weight;
  }
  void multiply(void* acc, float factor) override {
    float* a = static_cast<float*>(acc);
    for (int k = 0; k < 3; k++) a[k] *= factor;
  }
  // Weights per component, whatever the mode.
  void addWeightedColor(void* acc, const void* value, const Color& w, int) override {
    float* a = static_cast<float*>(acc);
    const float* v = static_cast<const float*>(value);
    a[0] += v[0] * w.r, a[1] += v[1] * w.g, a[2] += v[2] * w.b;
  }
  void scaleWeighted(void* acc, const Color& w, int) override {
    float* a = static_cast<float*>(acc);
    a[0] *= w.r, a[1] *= w.g, a[2] *= w.b;
  }
  void reserved() override {}
  void mapColor(void* colour, int, ColorMapper* mapper, int x, void* data) override {
    if (!colorMapping || !mapper || !colour) return;
    float* c = static_cast<float*>(colour);
    Color mapped;
    mapper->map(mapped, Color(c[0], c[1], c[2]), x, data);
    c[0] = mapped.r, c[1] = mapped.g, c[2] = mapped.b;
  }
  // A sum of weight 0 (no sample reached the pixel) reads black.
  void readPixel(int, int, void* out, const ChannelBuffer* unfiltered, const ChannelBuffer* filtered, int,
                 int pixel) override {
    if (!out) return;
    float* o = static_cast<float*>(out);
    if (!filterOn) {
      if (!unfiltered || !unfiltered->values) return;
      const float* v = static_cast<const float*>(unfiltered->values) + 3 * size_t(pixel);
      const float k = unfiltered->weight != 0 ? 1.0f / unfiltered->weight : 0.0f;
      for (int i = 0; i < 3; i++) o[i] = v[i] * k;
      return;
    }
    if (!filtered || !filtered->values) return;
    std::memcpy(o, static_cast<const float*>(filtered->values) + 3 * size_t(pixel), 3 * sizeof(float));
  }
  int valueKind() override { return channelValueColor; }
  const char* channelName() override { return channelNameText.isEmpty() ? kUnknownChannelName : channelNameText.ptr(); }
  int channelType() override { return 0; }
  void getZero4(void* out) override { std::memset(out, 0, 4 * sizeof(uint32_t)); }

  IParamBlock2* pblock = nullptr;
  Bitmap* outputBitmap = nullptr;
  int attached = 0;
  int rendererValue = 0;
  int filterOn = 1;
  int frameValue = 0;
  int busy = 0;
  int colorMapping = 0;
  float multiplier = 1.0f;
  uint64_t spare0 = 0, spare1 = 0;  // the renderer for the host's
  CharString channelNameText;  // the channel name handed to the renderer
  ClassDesc2* classDesc;
  const MCHAR* title;
  int channelIndex = -1;              // the callback's place in the renderer's table while attached
  TRenderer* attachedRenderer = nullptr;  // the render joined, while attached
  IParamMap2* paramMap = nullptr;     // the element's rollout while its dialog is open
  PBBitmap outputRecord;              // what GetPBBitmap answers

private:
  bool hasParam(ParamID id) { return pblock && pblock->GetDesc() && pblock->GetDesc()->GetParamDef(id); }
  void setBool(ParamID id, BOOL v) {
    if (pblock) pblock->SetValue(id, 0, int(v ? TRUE : FALSE));
  }
  BOOL getBool(ParamID id, BOOL missing) { return hasParam(id) ? pblock->GetInt(id) : missing; }
};

// The element every renderer element derives: the host's output-bitmap
// object, and the four operations the renderer for the host exports.
class TRENDER_API TeskRenderElement : public TeskColorElement<MaxRenderElement> {
public:
  TeskRenderElement(ClassDesc2* cd, const MCHAR* title) : TeskColorElement<MaxRenderElement>(cd, title) {}
  BOOL isEnabled() override;
  BOOL IsEnabled() override;
  void SetEnabled(BOOL enabled) override;
  // One generated rollout of the block's controls in the render dialog.
  IRenderElementParamDlg* CreateParamDialog(IRendParams* ip) override;
  // The host bitmap of the output record, or null.
  Bitmap* GetRenderBitmap() { return outputBitmapObject(); }
  virtual void unusedElementOperation() {}
};

}  // namespace TUtils

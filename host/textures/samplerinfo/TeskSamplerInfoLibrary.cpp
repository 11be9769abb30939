// tesksamplerinfo2011: the class descriptors of the sampler-info map (0)
// and the sampler-info render element (1), their blocks (which share their
// rows, the element's with one more type), the map's rollout, the strings
// and the library's entry points.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/framework/SkelTexParamDlg.h"
#include "host/textures/samplerinfo/TeskSamplerInfoElement.h"
#include "host/textures/samplerinfo/TeskSamplerInfoTex.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/ParamDlg.h"
#include "platform/host/trender/ControlIdCounter.h"
#include "platform/host/trender/InitPBlockDesc.h"
#include "platform/host/trender/Pb2TemplateGenerator.h"

#include <cstdint>
#include <new>

namespace {

constexpr int kIconStrip = 112, kIconMask = 113;
const char* const kElementTitle = "TeskSamplerInfo parameters";
const char* const kMapRolloutTitle = "TeskSamplerInfoTex Parameters";
constexpr int kRolloutWidth = 217;
constexpr int kCategory = 4000;

class SkeletonTexmapClassDesc : public hostkit::MtlClassDesc {
public:
  SkeletonTexmapClassDesc()
      : MtlClassDesc({"TeskSamplerInfoTex", Class_ID(0x61881068, 0x398f5bf8), TEXMAP_CLASS_ID, "",
                      "TeskSamplerInfoTex"},
                     hostkit::RendererAcceptance::teskOnly, {kIconStrip, kIconMask}) {}
  Animatable* Create(BOOL) override { return new (std::nothrow) TeskSamplerInfoTex; }
};

class TeskSamplerInfoElement_ClassDesc : public hostkit::HostClassDesc {
public:
  TeskSamplerInfoElement_ClassDesc()
      : HostClassDesc({"TeskSamplerInfo", Class_ID(0x05762738, 0x23b06ec0), RENDER_ELEMENT_CLASS_ID, "",
                       "TeskSamplerInfo"}) {}
  Animatable* Create(BOOL) override;
};

// Declaration order matters from here to the end of the namespace, since the objects of one source
// file are initialised from top to bottom. The descriptors come first because the class table and
// both parameter blocks keep pointers to them. The table's order also fixes the indices that
// LibClassDesc answers to.
SkeletonTexmapClassDesc mapDesc;
TeskSamplerInfoElement_ClassDesc elementDesc;
const hostkit::ClassTable classes{&mapDesc, &elementDesc};

// The lists' strings: the types (the element's list has all six, the
// map's the first five), the UVW modes, the frames and the encodings.
constexpr int kTypeTexts[6] = {101, 102, 103, 104, 105, 106};
constexpr int kUVWModeTexts[3] = {111, 112, 113};
constexpr int kFrameTexts[4] = {121, 122, 123, 124};
constexpr int kOutputTexts[2] = {131, 132};
constexpr int kMapTypes = 5, kElementTypes = 6;

// The rows both blocks share, in the order the rollouts show them; their
// eleven controls from `c` up.
constexpr int kSharedControls = 11;
// Adds the eight common parameters and hands out control ids from c upwards. A list box or pick
// button takes one id and a spinner takes two, one for its edit field and one for its arrows: 1 +
// 2 + 2 + 2 + 1 + 1 + 1 + 1 = 11, so with c = 100 the last id is 110. A new row has to raise
// kSharedControls by the ids it uses, or the next block's range would overlap this one.
void addSharedRows(ParamBlockDesc2& b, int types, int c) {
  // The texts form an open-ended argument list whose length has to equal the count given before
  // them, hence one call for six types and one for five. The upper limit follows the same count: 5
  // for the element, 4 for the map.
  if (types == kElementTypes)
    b.AddParam(si_type, "type", TYPE_INT, 0, 0, p_default, 0, p_range, 0, types - 1, p_ui, TYPE_INTLISTBOX, c, types,
               kTypeTexts[0], kTypeTexts[1], kTypeTexts[2], kTypeTexts[3], kTypeTexts[4], kTypeTexts[5], p_end);
  else
    b.AddParam(si_type, "type", TYPE_INT, 0, 0, p_default, 0, p_range, 0, types - 1, p_ui, TYPE_INTLISTBOX, c, types,
               kTypeTexts[0], kTypeTexts[1], kTypeTexts[2], kTypeTexts[3], kTypeTexts[4], p_end);
  b.AddParam(si_point_multiplier, "point_multiplier", TYPE_FLOAT, 0, 0, p_default, 1.0, p_range, 0.0, 1e9,
             p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, c + 1, c + 2, SPIN_AUTOSCALE, p_end);
  // The lower limit keeps the index above zero.
  b.AddParam(si_refract_ior, "refract_ior", TYPE_FLOAT, 0, 0, p_default, 1.6, p_range, 0.0001, 100.0,
             p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, c + 3, c + 4, 0.1, p_end);
  b.AddParam(si_uvw_channel, "uvw_channel", TYPE_INT, 0, 0, p_default, 1, p_range, 0, 99,
             p_ui, TYPE_SPINNER, EDITTYPE_INT, c + 5, c + 6, 1.0, p_end);
  b.AddParam(si_uvw_mode, "uvw_mode", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 2, p_ui, TYPE_INTLISTBOX, c + 7, 3,
             kUVWModeTexts[0], kUVWModeTexts[1], kUVWModeTexts[2], p_end);
  b.AddParam(si_coord_system, "coord_system", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 3,
             p_ui, TYPE_INTLISTBOX, c + 8, 4, kFrameTexts[0], kFrameTexts[1], kFrameTexts[2], kFrameTexts[3], p_end);
  // There is no default node; until one is picked, the Relative frame uses the identity.
  b.AddParam(si_relative_node, "relative_node", TYPE_INODE, 0, 0, p_ui, TYPE_PICKNODEBUTTON, c + 9, p_end);
  b.AddParam(si_output, "output", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 1, p_ui, TYPE_INTLISTBOX, c + 10, 2,
             kOutputTexts[0], kOutputTexts[1], p_end);
}

// The library's running control counter: the map's block, then the element's.
constinit ControlIdCounter controlIds(100);
// The map's range is taken before the element's, so the two blocks never share a control id.
const int mapControls = controlIds.take(kSharedControls);
// The extra id belongs to the frame buffer check box, which the map does not have.
const int elementControls = controlIds.take(1 + kSharedControls);

// The dialog ids are zero and the procedure null because SamplerInfoParamDlg generates the
// template from the block and supplies its own procedure when the rollout opens.
ParamBlockDesc2 mapParams(0, "TeskSamplerInfoTex parameters", 0, &mapDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0, 0, 0, 0,
                          nullptr, p_end);
ParamBlockDesc2 elementParams(0, kElementTitle, 0, &elementDesc, P_AUTO_CONSTRUCT, 0, p_end);

// The element gets the base's parameters first, then the check box on its first id, then the
// shared rows from the following id.
void addBlockRows() {
  addSharedRows(mapParams, kMapTypes, mapControls);
  TUtils::addElementBaseParams(elementParams);
  elementParams.AddParam(TUtils::re_teskFrameBuffer, "teskFrameBuffer", TYPE_BOOL, 0, 0, p_default, TRUE,
                         p_ui, TYPE_SINGLECHEKBOX, elementControls, p_end);
  addSharedRows(elementParams, kElementTypes, elementControls + 1);
}
// The initialiser exists for its side effect: it fills both blocks while the library loads, after
// the descriptors and id ranges above are ready and before the host can ask for an object.
const bool rowsAdded = (addBlockRows(), true);

// The renderer for the host prepares each block before its class's first object.
bool mapBlockPrepared = false, elementBlockPrepared = false;

Animatable* TeskSamplerInfoElement_ClassDesc::Create(BOOL) {
  if (!elementBlockPrepared) {
    // Set before the call, so that a nested creation would not prepare the block a second time.
    elementBlockPrepared = true;
    initPBlockDesc(&elementParams);
  }
  return new (std::nothrow) TeskSamplerInfoElement(this, kElementTitle);
}

// The shell's procedure, which applies the enabling rule when the rollout opens.
class SamplerInfoDlgProc : public hostkit::SkelTexDlgProc {
public:
  using SkelTexDlgProc::SkelTexDlgProc;
  INT_PTR DlgProc(TimeValue t, IParamMap2* pm, HWND, UINT msg, WPARAM, LPARAM) override {
    // Here map is the texture being edited, while pm is the parameter map of the rollout that is
    // opening.
    if (msg == WM_INITDIALOG && map) applySamplerInfoEnableRule(pm, static_cast<TeskSamplerInfoTex*>(map)->pblock, t);
    return FALSE;
  }
  void DeleteThis() override {}  // a member of its dialog
};

// Connects the open rollout with the texture it shows. While the dialog lives, the shown texture's
// rollout member points at this parameter map, which is how its change notices reach the controls;
// the constructor, SetThing and DeleteThis keep that link up to date.
class SamplerInfoParamDlg : public ParamDlg {
public:
  SamplerInfoParamDlg(TeskSamplerInfoTex* m, HostWindow* editor, IMtlParams* imp) : thing(m), proc(m) {
    DLGTEMPLATE* t = Pb2TemplateGenerator::GenerateTemplate(m->pblock, kMapRolloutTitle, kRolloutWidth);
    map = CreateMParamMap2(0, m->pblock, imp, hostkit::moduleHandle(), editor, nullptr, nullptr, t, kMapRolloutTitle, 0,
                           &proc, nullptr, kCategory);
    // The generated template is needed only while the parameter map is being built.
    Pb2TemplateGenerator::ReleaseDlgTemplate(t);
    thing->rollout = map;
  }
  Class_ID ClassID() override { return mapDesc.ClassID(); }
  void SetThing(ReferenceTarget* m) override {
    // The class check is what makes the cast below valid; a null, unchanged or foreign object
    // leaves the dialog as it is.
    if (!m || m == thing || m->ClassID() != ClassID()) return;
    // The old texture is unlinked before thing changes; otherwise its later notices would go on
    // refreshing a rollout that shows another texture.
    thing->rollout = nullptr;
    thing = static_cast<TeskSamplerInfoTex*>(m);
    proc.SetThing(m);
    if (map) map->SetParamBlock(thing->pblock);
    thing->rollout = map;
  }
  ReferenceTarget* GetThing() override { return thing; }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override {
    if (map) map->Invalidate();
  }
  void DeleteThis() override {
    // The link is cut before the map is destroyed, so that the texture keeps no pointer to a dead
    // rollout.
    if (thing) thing->rollout = nullptr;
    if (map) DestroyMParamMap2(map);
    delete this;
  }
  void ActivateDlg(BOOL) override {}

private:
  // Private, so the dialog has to live on the heap and end through DeleteThis.
  ~SamplerInfoParamDlg() override = default;
  TeskSamplerInfoTex* thing;
  SamplerInfoDlgProc proc;
  IParamMap2* map = nullptr;
};

// The browser icons (inactive, active, disabled).
constexpr uint32_t kIconColours[3] = {0x3070a0, 0x50a0e0, 0xa0a0a0};

// Registers the icons and the list texts under the ids named in the parameter rows. Each array
// follows the order of its enum, because the position in the list is the stored value: "Camera"
// stands at index 2, which is frameCamera. The sixth type text is used by the element's list
// alone.
void registerResources() {
  const HINSTANCE self = hostkit::moduleBase();
  hostkit::registerFlatBrowserIcons(self, {kIconStrip, kIconMask}, kIconColours);
  const char* const types[6] = {"Point", "Normal vector", "Reflection vector", "Refraction vector", "UVW coordinates",
                                "Normal vector with bump mapping"};
  for (int i = 0; i < 6; i++) hostRegisterStringResource(self, kTypeTexts[i], types[i]);
  const char* const modes[3] = {"Normal", "Clamp", "Tile"};
  for (int i = 0; i < 3; i++) hostRegisterStringResource(self, kUVWModeTexts[i], modes[i]);
  const char* const frames[4] = {"World", "Object", "Camera", "Relative"};
  for (int i = 0; i < 4; i++) hostRegisterStringResource(self, kFrameTexts[i], frames[i]);
  hostRegisterStringResource(self, kOutputTexts[0], "Vector (signed)");
  hostRegisterStringResource(self, kOutputTexts[1], "Color (unsigned)");
}
const bool resourcesRegistered = (registerResources(), true);

}  // namespace

ClassDesc2* TeskSamplerInfoTex::classDesc() {
  // The texture's constructor comes through here before it builds its block, so the descriptor is
  // prepared by the time the first block is made.
  if (!mapBlockPrepared) {
    mapBlockPrepared = true;
    initPBlockDesc(&mapParams);
  }
  return &mapDesc;
}

ParamDlg* TeskSamplerInfoTex::CreateParamDlg(HostWindow* editor, IMtlParams* imp) {
  // Without a block or a material editor interface there is nothing to show, and the host gets
  // null, as it does when the allocation fails.
  return pblock && imp ? new (std::nothrow) SamplerInfoParamDlg(this, editor, imp) : nullptr;
}

HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "TeskSamplerInfoTex plugin"; }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }

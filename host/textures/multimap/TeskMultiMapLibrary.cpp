// teskmultimap2011: the multi-sub texture map, its block, its scripting
// mixin's description and the library's entry points.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/textures/multimap/MultiMapDialog.h"
#include "host/textures/multimap/TeskMultiMap.h"
#include "platform/host/sdk/HostResources.h"

#include <new>

namespace {

using TeskMultiMapClassDesc = hostkit::ClassDescOf<TeskMultiMap, hostkit::MtlClassDesc>;

// The parameter block's description below takes this object's address in its constructor. Objects
// in one source file are constructed in the order they are written, so this one has to stay above
// it.
TeskMultiMapClassDesc multiMapDesc(
    {"TeskMultiSubTex", Class_ID(0x6caa340d, 0x6e0214f5), TEXMAP_CLASS_ID, "", "TeskMultiSubTex"},
    hostkit::RendererAcceptance::anyRenderer, {0, 0});
const hostkit::ClassTable classes{&multiMapDesc};

// The library's strings: the ID sources, the older slots' colour names and the default colour's.
constexpr int kFaceIdText = 104, kObjectIdText = 105, kDefaultColorText = 126;
constexpr int kDialog = kMultiMapDialog, kTitleText = 0;
// Slots 1 to 20 use string IDs 106 to 125, exactly the gap between kObjectIdText and
// kDefaultColorText. One more slot would collide with the latter.
int slotColorText(int k) { return 105 + k; }

// The block's description receives these defaults by address, so they must be objects that outlive
// the constructor call, not temporaries.
const Color kGrey(0.5f, 0.5f, 0.5f), kWhite(1.0f, 1.0f, 1.0f);

// The block: the default's parameters (with controls of dialog 103), the
// row tables, and the older layout's slots (transient).
class MultiMapParams : public ParamBlockDesc2 {
public:
  MultiMapParams()
      : ParamBlockDesc2(0, "TeskMultiTex parameters", 0, &multiMapDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, kDialog,
                        kTitleText, 0, 0, nullptr,
          mm_from_id, "from_id", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 1,
            p_ui, TYPE_INTLISTBOX, 1001, 2, kFaceIdText, kObjectIdText, p_end,
          mm_default_color, "default_color", TYPE_RGBA, P_ANIMATABLE, kDefaultColorText, p_default, &kGrey,
            p_ui, TYPE_COLORSWATCH, 1002, p_end,
          mm_default_texmap, "default_texmap", TYPE_TEXMAP, 0, 0, p_subtexno, 0, p_ui, TYPE_TEXMAPBUTTON, 1005, p_end,
          mm_default_texmap_on, "default_texmap_on", TYPE_BOOL, 0, 0, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, 1006, p_end,
          mm_default_texmap_mult, "default_texmap_mult", TYPE_FLOAT, 0, 0, p_default, 100.0, p_range, 0.0, 100.0,
            p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1003, 1004, SPIN_AUTOSCALE, p_end,
          mm_texmap_on, "texmap_on", TYPE_BOOL_TAB, kMultiMapNewRows, 0, 0, p_default, 1, p_end,
          mm_texmap_id, "texmap_id", TYPE_INT_TAB, kMultiMapNewRows, 0, 0, p_default, 0, p_range, 0, kMultiMapMaxId, p_end,
          mm_texmap_color, "texmap_color", TYPE_RGBA_TAB, kMultiMapNewRows, P_ANIMATABLE, 0, p_default, &kWhite, p_end,
          mm_texmap, "texmap", TYPE_TEXMAP_TAB, kMultiMapNewRows, 0, 0, p_subtexno, 0, p_end,
          mm_texmap_mapOn, "texmap_mapOn", TYPE_BOOL_TAB, kMultiMapNewRows, 0, 0, p_default, 1, p_end,
          mm_texmap_mult, "texmap_mult", TYPE_FLOAT_TAB, kMultiMapNewRows, 0, 0, p_default, 100.0, p_range, 0.0, 100.0,
            p_end,
          p_end) {
    // The older slots are added in the body because slotGreys is constructed only after the base
    // class. They remain declared so that older scenes have parameters to load into and proc can
    // read them; being transient, they are not saved again.
    for (int k = 1; k <= kMultiMapLegacySlots; k++) {
      // The greys run from 0.95 for slot 1 down to 0 for slot 20. AddParam is given the address of
      // the array element, so the colours are kept in a member instead of a local variable.
      const float grey = 1.0f - 0.05f * float(k);
      slotGreys[k - 1] = Color(grey, grey, grey);
      // The default ID equals the slot number, and the range of 0 to 255 lies within that of the
      // rows' IDs, so conversion cannot push an ID out of range.
      AddParam(legacySlotParam(k, 0), "", TYPE_INT, P_TRANSIENT, 0, p_default, k, p_range, 0, 255, p_end);
      AddParam(legacySlotParam(k, 1), "", TYPE_RGBA, P_ANIMATABLE | P_TRANSIENT, slotColorText(k), p_default,
               &slotGreys[k - 1], p_end);
      AddParam(legacySlotParam(k, 2), "", TYPE_TEXMAP, P_TRANSIENT, 0, p_subtexno, k, p_end);
      AddParam(legacySlotParam(k, 3), "", TYPE_BOOL, P_TRANSIENT, 0, p_default, 1, p_end);
      AddParam(legacySlotParam(k, 4), "", TYPE_FLOAT, P_TRANSIENT, 0, p_default, 100.0, p_range, 0.0, 100.0, p_end);
    }
  }

private:
  Color slotGreys[kMultiMapLegacySlots];
};
MultiMapParams multiMapParams;

FPInterfaceDesc mixinDesc = [] {
  FPInterfaceDesc d(teskMultiMapInterfaceID(), "teskMultiMapDesc", nullptr, FP_MIXIN);
  d.AppendFunction(mm_addSubtex, "addSubtex", TYPE_VOID, {{"count", TYPE_INT}});
  // Variable arguments are declared without names or types, so TeskMultiMap::deleteSubtex has to
  // check their number and types itself. The function IDs here must agree with the cases in
  // _dispatch_fn, which carries out the calls.
  d.AppendFunction(mm_deleteSubtex, "deleteSubtex", TYPE_VOID, {}, FP_VAR_ARGS);
  d.AppendFunction(mm_deleteUnused, "deleteUnused", TYPE_VOID);
  d.AppendProperty(mm_getTexmapNum, mm_getTexmapNum, "texmap_num", TYPE_INT);
  return d;
}();

void registerResources() {
  const HINSTANCE self = hostkit::moduleBase();
  hostRegisterStringResource(self, kFaceIdText, "Face material ID");
  hostRegisterStringResource(self, kObjectIdText, "Object ID");
  hostRegisterStringResource(self, kDefaultColorText, "default_color");
  for (int k = 1; k <= kMultiMapLegacySlots; k++) {
    char name[16];
    std::snprintf(name, sizeof name, "color%d", k);
    // The number in the name follows the slot and the ID comes from slotColorText, the same
    // function the block's description uses, so the two stay in step.
    hostRegisterStringResource(self, slotColorText(k), name);
  }
  multiMapDesc.AddInterface(&mixinDesc);
  registerMultiMapDialog(self);
}
// Initialising this constant runs the registration while the library's static objects are being
// set up. It must stay below multiMapDesc and mixinDesc, which registerResources uses and which
// have to be constructed by then.
const bool resourcesRegistered = (registerResources(), true);

}  // namespace

// Defined here and not beside the other methods because the two descriptions are visible only
// within this source file.
ClassDesc2* TeskMultiMap::classDesc() { return &multiMapDesc; }
FPInterfaceDesc* TeskMultiMapFPInterface::GetDesc() { return &mixinDesc; }

HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "TeskMultiSubTex plugin"; }
// The count and LibClassDesc read the same table, so a class added to it is reported by both.
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }

// hostkittest2011: the kit's test host library, entering the host as every
// host library of the renderer does: a map compatible with every renderer
// (icons 101 and 102 of its own bitmaps) and a Tesk-only map (icons 105 and
// 106, whose mask the library lacks), three maps of shading-point frames,
// string resource 1, and the mixin of the maps.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/framework/tests/kittest/KitTestMap.h"

#include <vector>

namespace {

// Describes one map class. Create hands the descriptor itself to the new KitTestMap, which takes
// its class id and name from it, so a descriptor must outlive its maps; this is how one C++ class
// serves five host classes. When memory runs out Create returns null instead of throwing.
class KitMapDesc : public hostkit::MtlClassDesc {
public:
  KitMapDesc(const hostkit::ClassRow& row, hostkit::RendererAcceptance a, hostkit::BrowserIcons icons,
             KitOutput output = KitOutput::ids)
      : MtlClassDesc(row, a, icons), output(output) {}
  Animatable* Create(BOOL) override { return new (std::nothrow) KitTestMap(this, output); }

private:
  KitOutput output;
};

KitMapDesc anyMapDesc({"KitAnyMap", Class_ID(0x6b175e02, 0x3c2d0002), TEXMAP_CLASS_ID, "", "KitAnyMapInternal"},
                      hostkit::RendererAcceptance::anyRenderer, {101, 102});
KitMapDesc teskMapDesc({"KitTeskMap", Class_ID(0x6b175e03, 0x3c2d0003), TEXMAP_CLASS_ID, "", "SkeletonTexmap", false},
                       hostkit::RendererAcceptance::teskOnly, {105, 106});
KitMapDesc worldPointDesc({"KitWorldPointMap", Class_ID(0x6b175e04, 0x3c2d0004), TEXMAP_CLASS_ID, "", "KitWorldPointMap"},
                          hostkit::RendererAcceptance::anyRenderer, {101, 102}, KitOutput::worldPoint);
KitMapDesc objectPointDesc({"KitObjectPointMap", Class_ID(0x6b175e05, 0x3c2d0005), TEXMAP_CLASS_ID, "", "KitObjectPointMap"},
                           hostkit::RendererAcceptance::anyRenderer, {101, 102}, KitOutput::objectPoint);
KitMapDesc cameraDesc({"KitCameraDistanceMap", Class_ID(0x6b175e06, 0x3c2d0006), TEXMAP_CLASS_ID, "", "KitCameraDistanceMap"},
                      hostkit::RendererAcceptance::anyRenderer, {101, 102}, KitOutput::cameraDistance);
// The order here is the index LibClassDesc takes: 0 gives anyMapDesc, 4 gives cameraDesc.
const hostkit::ClassTable classes{&anyMapDesc, &teskMapDesc, &worldPointDesc, &objectPointDesc, &cameraDesc};

// The mixin's description, once for both classes' objects.
FPInterfaceDesc mixinDesc = [] {
  FPInterfaceDesc d(kitTestMixinID(), "KitTestMixin", nullptr, FP_MIXIN);
  // The order of the parameters fixes the indices _dispatch_fn reads: "value" is (*p)[0], a float,
  // and "times" is (*p)[1], an integer. Change both together.
  d.AppendFunction(kit_scaled, "scaled", TYPE_FLOAT, {{"value", TYPE_FLOAT}, {"times", TYPE_INT}});
  d.AppendFunction(kit_pick, "pick", TYPE_INT, {{"nodes", TYPE_INODE_TAB}});
  d.AppendFunction(kit_picked, "picked", TYPE_INODE_TAB);
  d.AppendFunction(kit_nothing, "nothing", TYPE_VOID);
  d.AppendProperty(kit_get_strength, kit_set_strength, "strength", TYPE_FLOAT);
  // FP_NO_FUNCTION in the setter's place makes the property read-only.
  d.AppendProperty(kit_get_label, FP_NO_FUNCTION, "label", TYPE_STRING);
  return d;
}();

// 3 icons of 11 × 11: inactive, active, disabled.
std::vector<uint32_t> iconStrip(uint32_t colour) { return std::vector<uint32_t>(33 * 11, colour); }

void registerResources() {
  const HINSTANCE self = hostkit::moduleBase();
  // Static, so the pixels live on after the function returns, whether or not the host keeps the
  // pointers. Each strip has 33 × 11 = 363 pixels.
  static const std::vector<uint32_t> strip = iconStrip(0x3070c0), mask = iconStrip(0), other = iconStrip(0xc07030);
  hostRegisterBitmapResource(self, 101, 33, 11, strip.data());
  hostRegisterBitmapResource(self, 102, 33, 11, mask.data());
  hostRegisterBitmapResource(self, 105, 33, 11, other.data());
  hostRegisterStringResource(self, 1, "KitTest");
  anyMapDesc.AddInterface(&mixinDesc);
  teskMapDesc.AddInterface(&mixinDesc);
}
// Runs the registration while the library's statics are initialised. It must stay below the
// descriptors and mixinDesc: statics of one file are built from top to bottom, and
// registerResources uses them all.
const int registered = (registerResources(), 0);

// Holds the text LibDescription returns a pointer to, so it can't be a local of that function.
char description[256];

}  // namespace

FPInterfaceDesc* KitTestMap::GetDesc() { return &mixinDesc; }

FPStatus KitTestMap::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
  switch (fid) {
    case kit_scaled: result = FPValue::Float((*p)[0].f * float((*p)[1].i)); break;
    case kit_pick:
      // Replaces the nodes kept earlier rather than adding to them, so an empty table clears them.
      picked = (*p)[0].nodes;
      result = FPValue::Int(int(picked.size()));
      break;
    case kit_picked: result = FPValue::Nodes(picked); break;
    case kit_nothing: result = FPValue(); break;
    case kit_get_strength: result = FPValue::Float(strength); break;
    case kit_set_strength: strength = (*p)[0].f; break;
    // The name comes from the object's descriptor, so the two classes with the mixin answer
    // "KitAnyMap" and "KitTeskMap" from the same code.
    case kit_get_label: result = FPValue::String(desc->ClassName()); break;
    default: return FPS_NO_SUCH_FUNCTION;
  }
  return FPS_OK;
}

// The description from string resource 1, as a library with a string table does.
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() {
  // Null is returned without a module handle or when the string can't be loaded. A text longer
  // than the buffer is cut to 255 characters and the closing zero.
  if (!hostkit::moduleHandle() || !LoadStringA(hostkit::moduleHandle(), 1, description, sizeof description)) return nullptr;
  return description;
}
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }
HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }

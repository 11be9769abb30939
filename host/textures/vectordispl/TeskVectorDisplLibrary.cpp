// teskvectordispl2011: the class descriptors of the vector-displacement bake
// material and the normal map, their blocks, their browser icons and the
// library's entry points.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/textures/vectordispl/TeskNormalMap.h"
#include "host/textures/vectordispl/TeskVectorDisplBake.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/LibraryCalls.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/trender/ControlIdCounter.h"

#include <cstdint>
#include <new>
#include <vector>

namespace {

// The bake keeps the skeleton shell's descriptor name.
using SkeletonTexmapClassDesc = hostkit::ClassDescOf<TeskVectorDisplBake, hostkit::MtlClassDesc>;

using TeskNormalMapClassDesc = hostkit::ClassDescOf<TeskNormalMap, hostkit::MtlClassDesc>;

// The pair 105, 106 names this class's icon strip and mask, the same two ids that kIcons registers
// below, so a change to one needs the other. The descriptor stands above its parameter block
// because statics in one file are built from top to bottom and the block is handed its address.
SkeletonTexmapClassDesc bakeDesc(
    {"TeskVectorDisplBake", Class_ID(0x637e4a5a, 0x50613d28), MATERIAL_CLASS_ID, "", "TeskVectorDisplBake"},
    hostkit::RendererAcceptance::teskOnly, {105, 106});
TeskNormalMapClassDesc normalMapDesc(
    {"TeskNormalMap", Class_ID(0x71fa6e51, 0x72057c2f), TEXMAP_CLASS_ID, "", "TeskNormalMap"},
    hostkit::RendererAcceptance::teskOnly, {107, 108});
// The order here is the index LibClassDesc takes: 0 is the bake, 1 the normal map.
const hostkit::ClassTable classes{&bakeDesc, &normalMapDesc};

// Each class's descriptor code numbers its rollout's controls from 100.
constexpr int kFirstControl = 100;
// Being constinit, the counter already holds 100 when the dynamic initialisers below take from it.
constinit ControlIdCounter bakeControls(kFirstControl);
constinit ControlIdCounter normalMapControls(kFirstControl);
// The order of these calls fixes the control ids. The button takes 100; a spinner takes two, its
// edit box and then the arrows, so the channel has 101 and 102, the amount 103 and 104, the shift
// 105 and 106.
const int kTargetButton = bakeControls.take(1), kChannelSpinner = bakeControls.take(2),
          kAmountSpinner = bakeControls.take(2), kShiftSpinner = bakeControls.take(2);
const int kNormalMapButton = normalMapControls.take(1), kNormalChannelSpinner = normalMapControls.take(2);

// World distances either way.
constexpr double kWorldLimit = 1000000.0;

// Rows follow the order of this table, not the parameter ids, so target_geometry (id 1) comes
// before map_channel (id 0). Code reaches a parameter by its id; moving an entry changes the
// rollout and the dump, not the lookups.
ParamBlockDesc2 bakeParams(0, "TeskVectorDisplBake Parameters", 0, &bakeDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0, 0,
  0, 0, nullptr,
  vdb_target_geometry, "target_geometry", TYPE_INODE, 0, 0, p_ui, TYPE_PICKNODEBUTTON, kTargetButton, p_end,
  vdb_map_channel, "map_channel", TYPE_INT, 0, 0, p_default, 1, p_range, 0, 100,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, kChannelSpinner, kChannelSpinner + 1, 1.0, p_end,
  vdb_displacement_amount, "displacement_amount", TYPE_WORLD, 0, 0, p_default, 1.0, p_range, -kWorldLimit,
    kWorldLimit, p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, kAmountSpinner, kAmountSpinner + 1, 1.0, p_end,
  vdb_displacement_shift, "displacement_shift", TYPE_WORLD, 0, 0, p_default, -0.5, p_range, -kWorldLimit,
    kWorldLimit, p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, kShiftSpinner, kShiftSpinner + 1, 1.0, p_end,
  p_end);

// p_subtexno 0 ties the button to the map's sub-texture slot 0.
ParamBlockDesc2 normalMapParams(0, "TeskNormalMap Parameters", 0, &normalMapDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0,
  0, 0, 0, nullptr,
  nmap_normal_map, "normal_map", TYPE_TEXMAP, 0, 0, p_ui, TYPE_TEXMAPBUTTON, kNormalMapButton, p_subtexno, 0, p_end,
  nmap_map_channel, "map_channel", TYPE_INT, 0, 0, p_default, 1, p_range, 0, 100,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, kNormalChannelSpinner, kNormalChannelSpinner + 1, 1.0, p_end,
  p_end);

// The browser icons: per class a strip of three 11 x 11 icons (inactive,
// active, disabled) and its mask (all shown).
constexpr int kIconSize = 11;
struct IconPair {
  int strip, mask;
  uint32_t inactive, active;
};
constexpr IconPair kIcons[] = {{105, 106, 0x808080, 0x8080ff}, {107, 108, 0x8080ff, 0xa0a0ff}};
constexpr uint32_t kDisabledIcon = 0xa0a0a0;

// Paints both classes' strips and hands them to the host with one shared mask. The pixels are in
// static vectors, so the pointers passed on stay valid after the function returns.
void registerResources() {
  const HINSTANCE self = hostkit::moduleBase();
  static std::vector<uint32_t> strips[2];
  static std::vector<uint32_t> mask(3 * kIconSize * kIconSize, 0);
  for (int k = 0; k < 2; k++) {
    strips[k].resize(3 * kIconSize * kIconSize);
    for (size_t i = 0; i < strips[k].size(); i++) {
      const int x = int(i % (3 * kIconSize));
      // The column alone picks the colour: 0 to 10 inactive, 11 to 21 active, 22 to 32 disabled.
      // Pixel 40 is column 7 of the second row, so inactive.
      strips[k][i] = x < kIconSize ? kIcons[k].inactive : x < 2 * kIconSize ? kIcons[k].active : kDisabledIcon;
    }
    hostRegisterBitmapResource(self, kIcons[k].strip, 3 * kIconSize, kIconSize, strips[k].data());
    hostRegisterBitmapResource(self, kIcons[k].mask, 3 * kIconSize, kIconSize, mask.data());
  }
}
// The comma expression runs the registration while the library's statics are initialised, ahead of
// any call to the entry points below.
const bool resourcesRegistered = (registerResources(), true);

// Asks the system not to call DllMain when threads start or end.
void onAttach(HINSTANCE handle) { DisableThreadLibraryCalls(handle); }

}  // namespace

// Defined here because the descriptors are local to this file's unnamed namespace.
ClassDesc2* TeskVectorDisplBake::classDesc() { return &bakeDesc; }
ClassDesc2* TeskNormalMap::classDesc() { return &normalMapDesc; }

HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) {
  return hostkit::libraryMain(h, reason, {.onProcessAttach = onAttach});
}
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "TeskVectorDisplBake and TeskNormalMap plugins"; }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }

// hairsystemfake2011.so: the fake host hair system as a host library a
// scene file loads: its render effect FakeHairEffect (helpers, mode), its
// world-space modifier FakeHairModifier (use_material, material, flag_a,
// color_a, flag_b, color_b) and its hair object FakeHairObject, and the
// published interface with ExportDRA, registered while the library is
// loaded. Not a deliverable.
#include "platform/host/outside/hairsystem/FakeHairSystem.h"

namespace {

fakehair::FakeHairSystem hairSystem;

}  // namespace

HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "Fake host hair system"; }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return 3; }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) {
  switch (i) {
    case 0: return fakehair::hairEffectDesc();
    case 1: return fakehair::hairModifierDesc();
    case 2: return fakehair::hairObjectDesc();
    default: return nullptr;
  }
}
HOST_PLUGIN_EXPORT ULONG LibVersion() { return VERSION_3DSMAX; }

// teskhairfarmmod2011: the Hair Farm bridge's entry points.
#include "host/framework/HostLibrary.h"
#include "host/hair/hairfarm/TeskHairFarm.h"

namespace {

// Answers the host's class queries from one table holding the modifier and its render-only
// geometry, so the count and the lookup by index stay in step.
const hostkit::ClassTable classes{TeskHairFarmMod::classDesc(), TeskHairFarmGeom::classDesc()};

}  // namespace

HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "HairFarm for Tesk"; }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
// Follows the table's order: 0 is the modifier, 1 the geometry.
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }

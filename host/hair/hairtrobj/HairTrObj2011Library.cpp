// HairTrObj2011: the host hair loader's entry points. The library must be
// loaded at host start-up (CanAutoDefer 0), so that its notifications are
// in place before the first render.
#include "host/framework/HostLibrary.h"
#include "host/hair/hairtrobj/HairTrObject.h"
#include "host/hair/hairtrobj/HairTrRenderNotify.h"
#include "host/hair/hairtrobj/HairTrStrings.h"

namespace {

const bool stringsRegistered = (hairtr::registerStrings(), true);
hairtr::HairTrRenderNotify renderNotify;

}  // namespace

HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) {
  return hostkit::libraryMain(h, reason, {.keepHandleOnlyOnAttach = true, .initialiseControls = false});
}
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() {
  const char* s = hairtr::loadResString(hairtr::s_libDescription);
  return s ? s : "Hair for Tesk";
}
HOST_PLUGIN_EXPORT int LibNumberClasses() { return 1; }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return i == 0 ? hairtr::getHairTrObjectDesc() : nullptr; }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }
HOST_PLUGIN_EXPORT int CanAutoDefer() { return 0; }

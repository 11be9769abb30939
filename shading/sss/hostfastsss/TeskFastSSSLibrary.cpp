// teskfastsss2011: the class descriptor of the material TeskFastSSS, its
// block (from the library's running control-identifier counter), its icons
// and the entry points.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "platform/host/trender/InitPBlockDesc.h"
#include "shading/sss/hostfastsss/FastSSSParamBlock.h"
#include "shading/sss/hostfastsss/SkeletonTexmap.h"

#include <cstdint>

namespace {

using fastsss::SkeletonTexmap;

// The browser icons: the strip and its mask.
constexpr hostkit::BrowserIcons kIcons{106, 107};
constexpr uint32_t kIconColours[3] = {0xc06050, 0xe09080, 0xa0a0a0};

using SkeletonTexmapClassDesc = hostkit::ClassDescOf<SkeletonTexmap, hostkit::MtlClassDesc>;

SkeletonTexmapClassDesc mtlDesc({"TeskFastSSS", Class_ID(0x5C007C6F, 0x10CD7B63), MATERIAL_CLASS_ID, "", "SkeletonTexmap"},
                                hostkit::RendererAcceptance::teskOnly, kIcons);
const hostkit::ClassTable classes{&mtlDesc};

constinit ControlIdCounter controlIds(kFastSSSFirstControlId);
FastSSSParamBlockDesc mtlParams(&mtlDesc, controlIds);

const bool resourcesRegistered = (hostkit::registerFlatBrowserIcons(hostkit::moduleBase(), kIcons, kIconColours), true);

}  // namespace

namespace fastsss {

ClassDesc2* SkeletonTexmap::classDesc() {
  // The renderer for the host prepares the block before the first one is made.
  static const bool prepared = initPBlockDesc(&mtlParams);
  (void)prepared;
  return &mtlDesc;
}

}  // namespace fastsss

HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "TeskFastSSS plugin"; }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }

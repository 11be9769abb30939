// teskfastsss22011: the class descriptors of the material TeskFastSSS2 and
// the render element TeskSSS2, their blocks (drawn from one running
// control-identifier counter), the library's strings and icons, and the
// entry points.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "platform/host/trender/InitPBlockDesc.h"
#include "shading/sss/hostfastsss2/FastSSS2ParamBlock.h"
#include "shading/sss/hostfastsss2/SkeletonTexmap.h"
#include "shading/sss/hostfastsss2/TeskFastSSS2Element.h"

#include <cstdint>
#include <new>

namespace {

using fastsss2::SkeletonTexmap;
using fastsss2::TeskFastSSS2Element;

// The browser icons: the strip and its mask.
constexpr hostkit::BrowserIcons kIcons{101, 102};
constexpr uint32_t kIconColours[3] = {0xc08070, 0xe0a090, 0xa0a0a0};
constexpr const char* kElementTitle = "TeskSSS2 parameters";

using SkeletonTexmapClassDesc = hostkit::ClassDescOf<SkeletonTexmap, hostkit::MtlClassDesc>;
using ElementClassDesc = hostkit::ClassDescOf<TeskFastSSS2Element>;

SkeletonTexmapClassDesc mtlDesc({"TeskFastSSS2", Class_ID(0x3F2C5FAA, 0x750008BC), MATERIAL_CLASS_ID, "", "TeskFastSSS2"},
                                hostkit::RendererAcceptance::teskOnly, kIcons);
ElementClassDesc elementDesc({"TeskSSS2", Class_ID(0x627E5AE7, 0x6CC059E7), RENDER_ELEMENT_CLASS_ID, "", "TeskSSS2"});
const hostkit::ClassTable classes{&mtlDesc, &elementDesc};

// Both blocks take their identifiers from the library's counter, the
// material's first.
constinit ControlIdCounter controlIds(kFastSSS2FirstRunningControlId);
FastSSS2ParamBlockDesc mtlParams(&mtlDesc, controlIds);
TUtils::TeskRenderElementParams elementParams(&elementDesc, kElementTitle, controlIds);

void registerResources() {
  const HINSTANCE self = hostkit::moduleBase();
  hostkit::registerFlatBrowserIcons(self, kIcons, kIconColours);
  registerFastSSS2Strings(self);
}
const bool resourcesRegistered = (registerResources(), true);

}  // namespace

namespace fastsss2 {

ClassDesc2* SkeletonTexmap::classDesc() {
  // The renderer for the host prepares the block before the first one is made.
  static const bool prepared = initPBlockDesc(&mtlParams);
  (void)prepared;
  return &mtlDesc;
}

TeskFastSSS2Element::TeskFastSSS2Element() : TeskRenderElement(&elementDesc, kElementTitle) {}

ClassDesc2* TeskFastSSS2Element::classDesc() { return &elementDesc; }

}  // namespace fastsss2

HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "TeskFastSSS2 plugin"; }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }

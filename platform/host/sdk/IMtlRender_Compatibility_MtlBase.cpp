#include "platform/host/sdk/IMtlRender_Compatibility_MtlBase.h"

#include "platform/host/sdk/ClassDesc2.h"

// The descriptor is not complete while its bases are being built: the
// interface joins it later, in init.
IMtlRender_Compatibility_MtlBase::IMtlRender_Compatibility_MtlBase()
    : FPStaticInterface(mtlRenderCompatibilityInterfaceID(), "", nullptr, FP_MIXIN) {}

void IMtlRender_Compatibility_MtlBase::init(ClassDesc& classDesc) {
  internal_name = "IMtlRender_Compability_MtlBase";
  LoadDescriptor(this, classDesc);
}

void LoadDescriptor(FPInterfaceDesc* desc, ClassDesc& classDesc) {
  desc->cd = &classDesc;
  if (!classDesc.GetInterface(desc->ID)) classDesc.AddInterface(desc);
}

bool IMtlRender_Compatibility_MtlBase::IsCompatible(ClassDesc& mtlClassDesc, ClassDesc& rendererClassDesc) {
  auto* i = static_cast<IMtlRender_Compatibility_MtlBase*>(mtlClassDesc.GetInterface(mtlRenderCompatibilityInterfaceID()));
  return !i || i->IsCompatibleWithRenderer(rendererClassDesc);
}

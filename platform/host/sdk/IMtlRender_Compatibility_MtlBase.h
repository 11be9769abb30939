// The host's renderer-compatibility interface of a material or texture-map
// class: which renderers the class accepts, and the icons the material
// browser shows for it. A descriptor derives it and calls init once while
// it is built; init publishes the interface in the descriptor's list
// (LoadDescriptor). The host asks through IsCompatible, which answers true
// for a class without the interface. Main thread.
#pragma once
#include "platform/host/sdk/FPInterface.h"
#include "platform/host/sdk/HostResources.h"

inline Interface_ID mtlRenderCompatibilityInterfaceID() { return Interface_ID(0x5537445B, 0x70A97E02); }

class IMtlRender_Compatibility_MtlBase : public FPStaticInterface {
public:
  IMtlRender_Compatibility_MtlBase();
  // Publishes the interface for `classDesc`.
  void init(ClassDesc& classDesc);
  virtual bool IsCompatibleWithRenderer(ClassDesc& rendererClassDesc) = 0;
  // The browser's icons: an image list and the indices of its inactive,
  // active and disabled icons; false keeps the host's own.
  virtual bool GetCustomMtlBrowserIcon(HIMAGELIST& list, int& inactive, int& active, int& disabled) { return false; }

  // The host's question about a class: its interface's answer, true without one.
  static bool IsCompatible(ClassDesc& mtlClassDesc, ClassDesc& rendererClassDesc);
};

// The host's registration of a published interface with its class.
void LoadDescriptor(FPInterfaceDesc* desc, ClassDesc& classDesc);

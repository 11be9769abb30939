// EXT_RT_MODE (2010220801): the core's answer whether the frame renders in
// its interactive real-time mode, where plug-ins drop their costly extras
// (traced occlusion). Asked of the renderer's sequence data; a core that
// attaches no such part renders the final way (tesk-render attaches none).
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"

namespace TUtils {

constexpr PluginInterfaceId EXT_RT_MODE = 2010220801;

class RTModeInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_RT_MODE; }
  const char* getName() override { return "EXT_RT_MODE"; }
  // Non-zero while the frame renders interactively.
  virtual int isRTMode() = 0;
};

}  // namespace TUtils

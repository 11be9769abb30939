// The texture part a texture plug-in answers for EXT_TEXTURE, as far as the
// core stores it (for example in the background map). Evaluation operations
// are declared where textures are evaluated.
#pragma once
#include "framework/InterfaceIds.h"
#include "platform/core/TeskCore.h"

namespace TUtils {

class TESK_CORE_API TextureInterface : public PluginInterface {
public:
  ~TextureInterface() override;
  PluginInterfaceId getId() override { return EXT_TEXTURE; }
  const char* getName() override { return "EXT_TEXTURE"; }
};

}  // namespace TUtils

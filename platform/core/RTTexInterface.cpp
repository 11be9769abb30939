#include "framework/base/PluginBase.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

namespace {
// Writers call back into the dispatch for their inputs; a scene whose
// textures reference each other in a ring would recurse without end.
thread_local int sourceNesting = 0;
}  // namespace

int RTTexInterface::getRTTexInterfaceSource(PluginInterface* texture, const char* output, const char* varName,
                                            const char* target, ShaderSource& source, OCLData* data) {
  if (!texture) return 0;
  PluginBase* owner = texture->getPlugin();
  auto* rt = owner ? static_cast<RTTexInterface*>(owner->getInterface(EXT_RTTEX)) : nullptr;
  if (!rt || sourceNesting >= maxSourceNesting) return 0;
  sourceNesting++;
  const int written = rt->writeRTSource(output, varName, target, source, data);
  sourceNesting--;
  return written;
}

}  // namespace TUtils

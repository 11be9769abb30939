/*
 * Follows the chain from the output options to the image writer, its plug-in and the requested
 * interface, and returns null at the first missing link; without sdata.progress that null is the
 * only sign of failure.
 */
#include "raycast/settings/ImageWriterLookup.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

PluginInterface* findImageWriterInterface(TeskSequenceData& sdata, const char* settingsClass, const char* format,
                                          PluginInterfaceId id) {
  auto* options = static_cast<OutputOptionsRecord*>(sdata.getInterface(EXT_SDATA_OUTPUT_OPTIONS));
  if (!options) {
    if (sdata.progress) sdata.progress->warning("[%s] Cannot get EXT_SDATA_OUTPUT_OPTIONS interface.\n", settingsClass);
    return nullptr;
  }
  if (!options->imageWriter) {
    if (sdata.progress) sdata.progress->warning("[%s] No image writer specified.\n", settingsClass);
    return nullptr;
  }
  PluginBase* writer = options->imageWriter->getPlugin();
  // A writer that has no plug-in also ends up null here, so it shares the warning for an
  // unsupported format.
  PluginInterface* found = writer ? writer->getInterface(id) : nullptr;
  if (!found && sdata.progress)
    sdata.progress->warning("[%s] Image writer does not support %s settings.\n", settingsClass, format);
  return found;
}

}  // namespace TUtils

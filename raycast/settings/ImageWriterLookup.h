// How the image-format settings find their options interface on the scene's
// image writer: through the output options' writer and its plug-in.
#pragma once
#include "framework/base/PluginBase.h"

namespace TUtils {

class TeskSequenceData;

// The writer's interface `id`, or null after reporting, as "[<settingsClass>] ...",
// that the output options, the writer or the interface for `format` is missing.
PluginInterface* findImageWriterInterface(TeskSequenceData& sdata, const char* settingsClass, const char* format,
                                          PluginInterfaceId id);

}  // namespace TUtils

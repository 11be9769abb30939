// The image writer of the settings tests (in tesk_SettingsTestPlugins): it
// answers the writer interfaces named in its `formats` parameter
// ("elements exr png jpeg tiff sgi tga") and records every call as a line,
// which the tests read through TestWriterLog.
#pragma once
#include "framework/base/PluginBase.h"
#include "platform/core/TeskImageWriter.h"

#include <string>
#include <vector>

namespace TUtils {

constexpr PluginInterfaceId EXT_TEST_WRITER_LOG = 2026121790;

class TestWriterLog : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_TEST_WRITER_LOG; }
  virtual const std::vector<std::string>& calls() = 0;
  virtual const EXRCameraHeader& lastHeader() = 0;
  virtual const CharString* lastExtraAttributes() = 0;
};

}  // namespace TUtils

// The real-time description of a material (EXT_RTMTL) for the core's
// real-time renderer: a plain-text material description ("MaterialDescriptor")
// or fragments of OpenCL source, written into a ShaderSource. The first two
// operations are the core's own; of the four after the writer the core keeps
// the defaults. Also the empty shading context the writers evaluate constant
// textures at (no ray, no hit, shade stamp 0: no per-thread cache is used).
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"
#include "framework/base/TeskCoreApi.h"
#include "platform/core/TeskContext.h"

namespace TUtils {

class OCLData;
class ShaderSource;

// The modes of a material's writeRTSource (compared exactly): its description
// text, or the OpenCL fragment the first argument names.
inline constexpr const char* rtMtlModeMaterialDescriptor = "MaterialDescriptor";
inline constexpr const char* rtMtlModeOpenCL = "OpenCL";

class TESK_CORE_API RTMtlInterface : public PluginInterface {
public:
  ~RTMtlInterface() override;
  PluginInterfaceId getId() override { return EXT_RTMTL; }
  const char* getName() override { return "EXT_RTMTL"; }
  virtual int getRTMtlFlags() { return 0; }
  virtual void resetRTMtl() {}
  // Writes `what` (a fragment's name; any with `mode` "MaterialDescriptor")
  // for the result variable `resultName` into `source`; 1 when written, 0
  // when the material has nothing for it.
  virtual int writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                            OCLData* extra) {
    return 0;
  }
  virtual int getRTMtlCount() { return 0; }
  virtual int getRTMtlIndex() { return -1; }
  virtual int getRTMtlOptions() { return 0; }
  virtual int getRTMtlState() { return 0; }
};

// A shading context with nothing to shade: textures evaluated at it answer
// their constant value.
class TESK_CORE_API EmptyShadingContext : public TeskContext {
public:
  EmptyShadingContext() { mtlresult.clear(); volresult.clear(); }
  ~EmptyShadingContext() override;
};

}  // namespace TUtils

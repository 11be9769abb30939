// EXT_QUERY_SHADA_DATA: a render instance that builds its shade data for
// given motion samples and answers the shade data of a time, so that another
// plug-in (a mesh light shading its own instance of a mesh) can reach them.
// Set-up runs on the core's set-up path; getShadeDataAt only reads.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "platform/core/TeskRaycaster.h"

namespace TUtils {

class TeskShadeData;

class QueryShadeDataInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_QUERY_SHADA_DATA; }
  const char* getName() override { return "EXT_QUERY_SHADA_DATA"; }
  virtual void prepareShadeData(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                                int count) = 0;
  virtual TeskShadeData* getShadeDataAt(double time) = 0;
};

}  // namespace TUtils

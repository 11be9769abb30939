// The host a descriptor is registered with: the core itself, or a tool such as
// the parameter lister. Header-only, so a tool can be a host without linking the core.
#pragma once
#include "framework/base/PluginBase.h"

class PluginDesc;

class PluginHost : public PluginBase {};

namespace TUtils {

class TeskParameterListDesc;

class TeskPluginHost : public PluginHost {
public:
  // A descriptor announces itself before its parameters are registered.
  virtual int registerPluginDesc(PluginDesc* desc) = 0;
  virtual int unregisterPluginDesc(PluginDesc* desc) = 0;
  // Told by the core's parameter registration, with the description it registered.
  virtual int parametersRegistered(PluginDesc* desc, TeskParameterListDesc* params) = 0;
};

}  // namespace TUtils

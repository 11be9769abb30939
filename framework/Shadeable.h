// Something the core can shade at a hit: the root of shade data classes.
#pragma once
#include "framework/base/PluginBase.h"

namespace TUtils {

class TeskContext;

class Shadeable : public PluginBase {
public:
  virtual void shade(TeskContext& context) = 0;
  // The name of the scene object the hit belongs to, or null.
  virtual const char* getSourcePluginName() { return nullptr; }
};

}  // namespace TUtils

// Something the core can shade at a hit: the root of shade data classes.
#pragma once
#include "framework/base/PluginBase.h"

namespace TUtils {

class TeskContext;

class Shadeable : public PluginBase {
public:
  virtual void shade(TeskContext& context) = 0;
  // Whether shading the hit for a shadow ray certainly answers opaque black
  // (transparency 0, alpha 1, nothing shown), known without shading it.
  virtual bool opaqueToShadows(TeskContext& context) { return false; }
  // The name of the scene object the hit belongs to, or null.
  virtual const char* getSourcePluginName() { return nullptr; }
};

}  // namespace TUtils

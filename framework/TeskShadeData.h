// The core's base of the shade data a hit names: asked for roles by
// identifier (getInterface) from all render threads.
#pragma once
#include "framework/base/PluginBase.h"

namespace TUtils {

class Shadeable;

class TeskShadeData : public PluginBase {
public:
  // What shades the hit (the object's material, else its BSDFs), or null when
  // this shade data cannot shade: the core asks once per hit, so the answer
  // is a plain call rather than a type test across libraries.
  virtual Shadeable* getShadeable() { return nullptr; }
};

}  // namespace TUtils

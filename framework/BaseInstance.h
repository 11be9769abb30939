// The per-node render instance that a geometry plug-in makes for the core.
// Destroyed through its virtual destructor by the plug-in that made it.
#pragma once

namespace TUtils {

class BaseInstance {
public:
  virtual ~BaseInstance() = default;
};

}  // namespace TUtils

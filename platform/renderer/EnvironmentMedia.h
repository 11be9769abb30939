// The scene's environment volumes as one medium: the outermost of every
// camera ray's volume stack, so that every ray that travels outside objects
// with media of their own (camera, reflection, refraction, GI and shadow
// rays alike) gets the environment volumes over its segments, from its start
// to its hit, or to its far end when it leaves the scene.
//
// Threads: read-only while tracing; shadeVolume runs on all render threads.
#pragma once
#include "platform/core/TeskVolume.h"

#include <vector>

namespace TUtils {

class EnvironmentMedia final : public TeskVolume {
public:
  std::vector<TeskVolume*> volumes;  // in the order the scene added them
  // Each volume's effect on the segment, composited front to back in list order.
  int shadeVolume(TeskContext& context) override;
};

}  // namespace TUtils

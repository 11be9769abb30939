/*
 * Defines the virtual destructors of the camera and geometry interfaces out of line.
 */
#include "platform/core/TeskCamera.h"

namespace TUtils {

TeskCamera::~TeskCamera() = default;
TeskCameraSampler::~TeskCameraSampler() = default;
GeometryManager::~GeometryManager() = default;

}  // namespace TUtils

// What the particle child generation reads of the frame for camera-facing
// disks and streaks: the field of view, the image width and the camera
// position at each end of a top primitive's time range (with motion blur on,
// the position the sequence's camera sampler reports for the frame's camera
// position at the end's relative time). Read once when a top is set up.
#pragma once
#include "geometry/particles/ParticleChildGeneration.h"

namespace TUtils {

class TeskRenderer;

// Fills fov, width, start.camera and, for a moving setup (its relative times
// already set), end.camera.
void readParticleCamera(TeskRenderer& renderer, ParticleTopSetup& setup, bool moving);

}  // namespace TUtils

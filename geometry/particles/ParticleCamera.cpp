/*
 * Copies the frame's view values into a particle setup and, with motion blur, samples the camera
 * at both ends.
 */
#include "geometry/particles/ParticleCamera.h"

#include "platform/core/TeskCamera.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

void readParticleCamera(TeskRenderer& renderer, ParticleTopSetup& setup, bool moving) {
  const TeskFrameData& frame = renderer.getFrameData();
  const TeskSequenceData& sequence = renderer.getSequenceData();
  setup.fov = frame.fov;
  setup.width = frame.output.imgWidth;
  const TracePoint c = frame.cameraView.position;
  // Both ends get the frame's own camera first, so the early return below leaves them filled.
  setup.start.camera = setup.end.camera = c;
  if (!moving || !sequence.motionBlur.on || !sequence.cameraSampler) return;
  setup.start.camera = sequence.cameraSampler->transformPoint(c, setup.relTimeStart);
  setup.end.camera = sequence.cameraSampler->transformPoint(c, setup.relTimeEnd);
}

}  // namespace TUtils

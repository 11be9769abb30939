// The leaf walk that turns each leaf of a keyframe's sample-0 partition into
// a StaticNurbsPartitionPrimitive of the keyframe and registers it with the
// ray server as on-demand geometry (its static or moving part, per the
// keyframe). Lives for one walk on the frame set-up thread.
#pragma once
#include "geometry/nurbs/DomainPartition.h"

namespace TUtils {

class RayServerInterface;
class StaticNurbsInstanceKeyframe;

class PartitionSaverCallback : public PartitionCallback {
public:
  PartitionSaverCallback(RayServerInterface* rayServer, StaticNurbsInstanceKeyframe& keyframe)
      : rayServer(rayServer), keyframe(keyframe) {}
  void leaf(DomainNode* node) override;

  RayServerInterface* rayServer;
  StaticNurbsInstanceKeyframe& keyframe;
  // The ray server's answer for the last leaf.
  int answer = 0;
};

}  // namespace TUtils

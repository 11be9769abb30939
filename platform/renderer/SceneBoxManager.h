// The core's geometry manager for the cameras: the box around everything the
// frame's ray server holds, taken once the server is built (the orthographic
// camera starts its rays outside it). Written by the frame's thread before the
// regions render, read by every render thread after; empty (all zero) before.
#pragma once
#include "platform/core/TeskCamera.h"
#include "platform/core/TeskRayServer.h"

namespace TUtils {

class SceneBoxManager : public GeometryManager {
public:
  void takeBoxOf(RayServerInterface& server) {
    StaticBox b;
    server.getBBox(&b);
    for (int a = 0; a < 3; a++) {
      box[a] = b.isEmpty() ? 0.0f : b.pmin[a];
      box[a + 3] = b.isEmpty() ? 0.0f : b.pmax[a];
    }
  }
  void getSceneBox(float out[6]) override {
    for (int i = 0; i < 6; i++) out[i] = box[i];
  }

private:
  float box[6] = {0, 0, 0, 0, 0, 0};
};

}  // namespace TUtils

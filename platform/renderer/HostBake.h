// The host Tesk renderer's bake through the render loop: a bake road
// (setHostBakeRoad) that renders each of a job's bake elements as one frame
// of the loop, one pixel a texel of the baked node's mesh. The node's mesh
// is seen straight down its object z axis by an orthographic view of the
// mesh's x and y extent, so that pixel (x, y) is texel (x, y) of a uv
// layout spanning that extent from 0 to 1, row 0 at the high y edge (a flat
// grid, as the light meter's measuring plane is), on a white
// diffuse surface with the mesh's vertex normals: the physical scale times
// a pixel's mean is the illuminance there in lux. The scene is the scene file's own plug-ins (its
// host nodes are the live scene's; its environment, views and output
// settings are the bake's), the live scene's lights that are on (lent
// HostLight entries at their nodes' transforms) and, when the renderer's
// environment GI and its map are on, that map as the environment's GI
// texture (a lent HostTexmap). The total-light element renders with the
// renderer's GI depth (none with GI off), the direct-light element without
// GI or environment; a pixel takes the square of the GI subdivs in samples
// (subdivs up to 1000), every one through the pixel's centre. Main thread (the loop's threads inside).
#pragma once
#include "platform/host/HostTeskRenderer.h"

#include <string>

namespace TUtils {

struct RenderLoopBake {
  std::string sceneFile;      // the scene's own plug-ins; empty: none
  std::string pluginFolders;  // the render loop's plug-in folders, ';'-separated
  int threads = 0;            // <= 0: one per processor
  int maxSamples = 0;         // a test's bound on a pixel's samples (<= 0: none)
};

// The road (its plug-in manager opened at its first bake, closed with the last copy).
HostBakeRoad renderLoopBakeRoad(const RenderLoopBake& how);

}  // namespace TUtils

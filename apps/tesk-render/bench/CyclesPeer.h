// bench_render's peer yardstick: Blender's Cycles rendering a scene file
// through cycles_scene.py beside this file (see there for how it matches
// tesk-render's set-up). Blender is run, never linked.
#pragma once
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/TempFolder.h"

#include <string>

namespace TUtils {

struct PeerRender {
  std::string failure;  // why there is no render; empty when there is
  double seconds = 0;   // the render call alone, as the script measures it
  Image image;
};

// Renders `scene` on `threads` CPU threads, its files in `dir`.
PeerRender renderWithCycles(const std::string& scene, int threads, const TempFolder& dir);

}  // namespace TUtils

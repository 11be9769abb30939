// The stand-in core's render loop: one frame of a loaded scene. It runs
// renderBegin, the settings' sequence set-up, frameBegin on every plug-in
// and the settings' frame set-up; makes every node's render instance and
// compiles it into the frame's DefaultRayServer; hands the image's regions
// (in the order of SettingsRegionsGenerator, else top to bottom) to one job
// per thread of the thread manager; then clears the geometry and runs
// frameEnd and renderEnd.
//
// Shading, until camera, material and light plug-ins exist: a pinhole camera
// (the scene's view, SettingsCamera's field of view), a grey diffuse material
// on every surface, and SettingsEnvironment's colours as the light of a path
// tracer (cosine-weighted bounces). Every sample draws from a random stream
// of its own pixel, so one seed gives the same image whatever the threads.
#pragma once
#include "platform/render/ImageFile.h"

#include <string>

namespace TUtils {

class Scene;

struct RenderOptions {
  int threads = 0;     // <= 0: one per processor
  bool quiet = false;  // no progress line
  std::string output;  // replaces the scene's output file when not empty
};

struct RenderResult {
  Image image;
  Image depth;  // distance to the first hit through each pixel's centre (0 and alpha 0: none)
  std::string outputPath;
  int samples = 0;
  int threads = 0;
  double seconds = 0;  // of the tracing, the ray server's build included
};

// Renders one frame at time 0; false with a message naming the file, plug-in
// and parameter at fault (every plug-in call that began is ended then).
bool renderScene(Scene& scene, const RenderOptions& options, RenderResult& result, std::string& error);

}  // namespace TUtils

// The stand-in core's render loop: the frames of a loaded scene in one
// render (begin the render; per frame: begin frame, compile scene, the
// irradiance pre-passes (IrradiancePrepass.h), render regions, end frame;
// end the render). It runs the settings' and views' sequence set-up and
// renderBegin on every plug-in once; per frame their frame set-up and
// frameBegin on every plug-in; makes every node's render instance and
// compiles it into the frame's main ray server (relative to the frame's
// scene offset), then has every other plug-in with a GeomGenInterface part
// (visible lights) add its own geometry; hands the image's regions (in the
// order of SettingsRegionsGenerator, else top to bottom) to one job per
// render thread; then clears the geometry (removeGeometry of those
// plug-ins) and runs frameEnd; after the last frame renderEnd. The
// sequence data's thread manager (set before renderBegin) has as many
// threads as the render; plug-ins size per-thread state from it. A global
// light manager that a settings plug-in installs gets its brackets around
// these (platform/renderer/README.md): with its export flag 1 a frame is
// its work and makes no image; with 0 camera hits are its colour query B
// times the hit's diffuse colour.
//
// Camera: the sequence data's camera slot, or the core's camera of
// SettingsCamera's type (createCameraSampler), set up for the frame from the
// view a RenderView wrote, else from the scene's "camera" block; with motion
// blur each sample has a time in the shutter, and the camera-sampler slot
// moves the camera ray along the animated camera. Shading: every hit is
// shaded through its material's BSDF (a grey diffuse where the node has no
// material) by the core's services of RenderContext, a path tracer whose
// only light is SettingsEnvironment's environment,
// sampled with multiple importance sampling against the BSDFs' own rays.
// Every sample draws from a random stream of its own pixel, so one seed
// gives the same image whatever the threads. A pixel is the mean of its own
// samples, or, when a filter plug-in handed the sequence data an image
// filter, the filtered sum of the samples around it (FilteredImage.h).
// Render channels the scene asks for are collected from each camera ray's
// shading (its channel writer) and are the mean of the pixel's own samples
// (ChannelImages.h), unfiltered. Each camera sample is shaded through the
// intersection-shader chain of the scene's host render elements, which feed
// the renderer's channel table (ElementChannels.h); each channel of the
// table is written beside the output.
#pragma once
#include "platform/imagefile/ImageFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace TUtils {

class Scene;
class TeskContext;

// A test's view of every camera sample: called on the render thread that
// shaded it, after its shading, with its context (hit, result, surface
// properties) still as the shading left it.
class CameraSampleRecorder {
public:
  virtual void record(int x, int y, int sample, const TeskContext& context) = 0;

protected:
  ~CameraSampleRecorder() = default;
};

// The frame's main ray server: the core's own on Embree, or the ray-server
// library's default server (its kd-trees), which tests compare with Embree.
enum class RayServerKind { embree, defaultServer };

struct RenderOptions {
  int threads = 0;     // <= 0: one per processor
  bool quiet = false;  // no progress line
  std::string output;  // replaces the scene's output file when not empty
  bool depth = false;  // trace the depth pass (RenderResult::depth); without it the pass stays empty
  RayServerKind rayServer = RayServerKind::embree;
  // The frames: with frameRange firstFrame..lastFrame, else `frame` when
  // frameGiven, else the scene's "frame"; each at the time of its number.
  // The render's brackets (renderBegin, renderEnd) enclose them all.
  bool frameGiven = false;
  int frame = 0;
  bool frameRange = false;
  int firstFrame = 0, lastFrame = 0;
  // Called after each frame that made an image (null: none); false stops
  // the render with its error.
  std::function<bool(int frame, const struct RenderResult& result, std::string& error)> frameDone;
  // Test hooks, not on the command line: the core's default material and
  // the number of diffuse bounces along a path (below 0: the scene's own,
  // SettingsDMCGI's depth, 3 without one; a bake sets its own).
  float defaultAlbedo = 0.6f;
  bool defaultPowerHeuristic = true;
  int giDepth = -1;
  // The bytes on-demand geometry may take; below 0 the raycaster settings'
  // dynMemLimit (megabytes; 0 or less: no limit) decides.
  int64_t dynamicMemoryBytes = -1;
  // Sees every camera sample (null: none); it must take calls from every
  // render thread at once.
  CameraSampleRecorder* sampleRecorder = nullptr;
};

struct RenderResult {
  // False for a frame whose global light manager exports (its export flag
  // 1): the manager's frame is its work, and no image is made.
  bool imageMade = false;
  int frame = 0;  // the number of the frame the result is of
  Image image;
  Image depth;  // with RenderOptions::depth: distance to the first hit through each pixel's centre (0 and alpha 0: none)
  // The scene's render channels (its "channels", in that order): each pixel
  // the mean of what its camera samples' shading wrote to the channel.
  std::vector<int> channelIds;
  std::vector<Image> channels;
  // The host render elements' images (HostRenderElement), each under the
  // element's name as a file name part (elementImagePath).
  std::vector<std::string> elementFiles;
  std::vector<Image> elements;
  std::string outputPath;
  // What the settings asked of the files through the core's image writer.
  ImageWriteOptions writeOptions;
  ElementFileNaming elementNaming;
  int samples = 0;
  int threads = 0;
  double seconds = 0;  // of the tracing, the ray server's build included
  // The irradiance pre-passes (their pixels, and their time, within
  // `seconds`) and the image's regions alone.
  int64_t prepassRays = 0;
  double prepassSeconds = 0, regionSeconds = 0;
  // The on-demand geometry's expansions and collapses while the regions
  // were rendered (the frame's end collapses the rest, uncounted here).
  int64_t dynamicExpansions = 0, dynamicCollapses = 0;
  // The books of on-demand geometry after the frame's end: the peak of the
  // bytes that expansions answered less what collapses answered, and what
  // is left of them (0 when every expansion was collapsed and answered).
  int64_t dynamicPeakBytes = 0, dynamicBytesLeft = 0;
  // The static and moving triangles the frame's ray server held (shared
  // geometry and the copies placed from it are not triangles of the scene).
  int64_t staticTriangles = 0, movingTriangles = 0;
};

// Renders the frames of the options; false with a message naming the file,
// plug-in and parameter at fault (every plug-in call that began is ended
// then). The result is of the last frame rendered.
bool renderScene(Scene& scene, const RenderOptions& options, RenderResult& result, std::string& error);

}  // namespace TUtils

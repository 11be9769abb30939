// The frame's irradiance pre-pass: after the scene is compiled and before
// the image, for each owner that asked for one (TeskIrradianceMap.h), its
// frame map is made, camera rays at the owner's rate are traced as rays of
// kind rayKindGlossyMap with rayFlagGI on the render threads, each hit is
// shaded as usual (a material that uses the map stores its samples through
// its look-ups), and the owner's irradianceMapDone finishes the map. Rate r
// makes an image of the frame's width and height times 2^r (at least 1x1);
// a map loaded from a file traces nothing. An abort (the progress object's
// pollAbort, polled per row) ends the pass early; the owners are still told
// (irradianceMapDone), the later ones without tracing.
//
// Each pre-pass pixel's ray draws from its own random stream (the seed and
// the pixel), so the samples are the same for any number of threads.
#pragma once
#include <cstdint>

namespace TUtils {

class ProgressCallback;
class TeskCamera;
class TeskRenderer;
class ThreadManager;
struct RenderFrame;

struct PrepassSetup {
  TeskRenderer* renderer = nullptr;
  TeskCamera* camera = nullptr;
  const RenderFrame* frame = nullptr;
  ThreadManager* threads = nullptr;  // the render threads, one job each
  ProgressCallback* progress = nullptr;
  int width = 0, height = 0;  // the frame's image
  int seed = 0;
};

// Highest and lowest pre-pass rates taken; a rate beyond them is brought to
// the nearer one, with a warning.
inline constexpr int maxPrepassRate = 3;
inline constexpr int minPrepassRate = -16;

// Runs every pre-pass of the frame; false when it was aborted. `rays`
// receives the number of pre-pass pixels traced.
bool runIrradiancePrepasses(const PrepassSetup& setup, int64_t& rays);

}  // namespace TUtils

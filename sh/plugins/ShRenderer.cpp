// The relight engine's brackets: the file, the lights, the binding.
#include "sh/plugins/ShRenderer.h"

#include "platform/core/AssetPath.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/TeskSequenceRecords.h"
#include "platform/core/ThreadManager.h"
#include "sh/ShFileNames.h"
#include "sh/ShSampleDirections.h"
#include "sh/ShWindow.h"

#include <algorithm>

namespace TUtils {

namespace {
constexpr float fourPi = 12.566371f;
constexpr float pi = 3.1415927f;
constexpr int environmentRayType = 1;
constexpr long long maxEnvironmentBytes = 1LL << 30;  // the environment directions and their basis table
}  // namespace

// The comparison with `this` prevents endless recursion when this object is itself the core's
// manager. Without another manager the answer is black.
Color ShRenderer::colorQueryA(TeskContext& rc) {
  TeskGlobalLightManager* core = renderer ? renderer->getSequenceData().coreGlobalLightManager : nullptr;
  return core && core != this ? core->colorQueryA(rc) : Color(0.0f);
}

// Reports a message whose format takes one string, and requests an abort if asked. Without a
// progress object it does neither, so callers must still return on their own.
void ShRenderer::error(bool abort, const char* format, const char* text) {
  if (!progress) return;
  progress->error(format, text);
  if (abort) progress->setAbort(1);
}

// Order matters here: state of the last render is dropped first, the scene is collected, and the
// file is read before anything is sized by its header. `light` is filled only after both file
// checks pass, so an empty `light` tells frameBegin that this bracket failed.
void ShRenderer::renderBegin(TeskRenderer* r) {
  renderer = r;
  progress = r ? r->getSequenceData().progress : nullptr;
  frameTime = 0;
  lightProjections = 0;
  nodes.clear();
  lights.clear();
  light.clear();
  file.clear();
  if (!r) return;
  // Without the units record the core's default scale holds.
  auto* units = static_cast<UnitsInfoRecord*>(r->getSequenceData().getInterface(EXT_SDATA_UNITSINFO));
  unitsScale = float(units ? units->photometricScale : UnitsInfoRecord().photometricScale);
  collectNodes();
  collectDirectionalLights();
  getSun();
  switchOffDirectionalLights();
  resolvedPath = resolveAssetPath(fileName.ptr() ? fileName.ptr() : "");
  std::string failure;
  if (!file.read(resolvedPath.c_str(), failure)) {
    error(true, "Cannot open file: \"%s\".\n", resolvedPath.c_str());
    if (progress) progress->warning("%s\n", failure.c_str());
    return;
  }
  if (shModeIsOneObject(file.header.mode)) {
    error(true, "File \"%s\" contains data for one object only. Please select a whole scene trsh file!\n",
          resolvedPath.c_str());
    return;
  }
  maxBand = file.header.bands - 1;
  numCoeffs = file.header.numCoeffs;
  numChannels = file.header.numChannels;
  ThreadManager* threads = r->getSequenceData().threadManager;
  scratchThreads = std::max(1, threads ? threads->getNumThreads() : 1);
  // One block of numCoeffs * numChannels floats per thread, at least one block, so shading threads
  // never share a block.
  scratch.assign(size_t(scratchThreads) * size_t(numCoeffs) * size_t(numChannels), 0.0f);
  envDirections.setCount(0);
  envBasis.freeMem();
  // Directions too many for memory (with their basis values, beyond a bound
  // well below the machine's) leave the environment out of the light, with a line.
  const long long wanted = (long long)subdivs * (isHemispherical ? subdivs / 2 : subdivs);
  const bool fits = wanted <= maxEnvironmentBytes / (long long)(sizeof(Vector) + sizeof(float) * size_t(numCoeffs));
  const bool made = fits && makeSampleDirections(subdivs, isHemispherical != 0, envDirections);
  // The count is tested first because element 0 of an empty table must not be addressed.
  if (envDirections.count() > 0) envBasis.evaluate(&envDirections[0], envDirections.count(), std::max(maxBand, 0));
  if ((!made || (envDirections.count() > 0 && envBasis.isEmpty())) && sampleEnvironment && progress)
    progress->warning("plugin \"%s\", parameter \"subdivs\": the %lld environment directions of %d cannot be "
                      "made; the relight leaves the environment out\n",
                      pluginName.c_str(), wanted, subdivs);
  light.assign(size_t(numCoeffs) * 3, 0.0f);
  // With light per frame, frameBegin projects at the frame's own time instead. Likewise, without a
  // single file the nodes are bound there, and the file read above serves for its sizes and its
  // mode.
  if (!precalcLightPerFrame) projectLights();
  if (useSingleTrsh) {
    bindNodes();
    if (applyFiltering) filterTransfer();
  }
}

void ShRenderer::renderEnd(TeskRenderer*) {
  scratch.clear();
  scratch.shrink_to_fit();
  disk.freeMem();
  // The nodes point into the file's arrays, so they are unbound before the file is cleared.
  // `light`, `lights` and the resolved path are kept for the getters.
  for (ShNodeRecord& n : nodes) n.coefficients = nullptr;
  file.clear();
  renderer = nullptr;
}

// Does nothing after a failed renderBegin or once an abort is requested. Otherwise it renews the
// light at the frame's time and then, unless one file serves all frames, reads and binds the file
// of this frame.
void ShRenderer::frameBegin(TeskFrameData& frame) {
  frameTime = frame.t;
  if (!renderer || light.empty() || (progress && progress->getAbort())) return;
  if (precalcLightPerFrame) {
    // The collecting methods append, so last frame's lights must go first or they would be counted
    // twice.
    lights.clear();
    collectDirectionalLights();
    getSun();
    projectLights();
  }
  if (useSingleTrsh) return;
  CharString base(fileName.ptr() ? fileName.ptr() : "");
  if (!stripFrameSuffix(base)) {
    error(true,
          "Input file \"%s\" don't have correct frame number suffix. When \"Use single trsh\" option is disabled "
          "this suffix is required!\n",
          resolvedPath.c_str());
    return;
  }
  appendFrameNumber(base, frame.frameNumber);
  readAndBind(std::string(base.ptr() ? base.ptr() : "") + ".trsh");
}

// The frame's own file in place of the last one: the nodes are unbound
// first (their arrays were the last file's), so a node the new file lacks
// shades black.
bool ShRenderer::readAndBind(const std::string& name) {
  for (ShNodeRecord& n : nodes) n.coefficients = nullptr;
  resolvedPath = resolveAssetPath(name.c_str());
  std::string failure;
  if (!file.read(resolvedPath.c_str(), failure)) {
    error(true, "Cannot open file: \"%s\".\n", resolvedPath.c_str());
    if (progress) progress->warning("%s\n", failure.c_str());
    return false;
  }
  if (shModeIsOneObject(file.header.mode)) {
    error(true, "File \"%s\" contains data for one object only. Please select a whole scene trsh file!\n",
          resolvedPath.c_str());
    return false;
  }
  // The light coefficients and the scratch were sized by the first file's bands and channels.
  if (file.header.numCoeffs != numCoeffs || file.header.numChannels != numChannels) {
    if (progress)
      progress->error("File \"%s\" has %d coefficients of %d channels, not the %d of %d the render began with.\n",
                      resolvedPath.c_str(), file.header.numCoeffs, file.header.numChannels, numCoeffs, numChannels);
    // The nodes were unbound on entry, so nothing points into the arrays dropped here.
    file.clear();
    return false;
  }
  bindNodes();
  if (applyFiltering) filterTransfer();
  return true;
}

// A record is bound only when its mesh fits the file's object: every
// point its faces name, every face its forest's roots name and every point
// its forest's leaves name must exist there, so shade never leaves the
// arrays.
void ShRenderer::bindNodes() {
  const bool perNormal = file.header.distribution == 1;
  for (ShNodeRecord& n : nodes) {
    if (!n.used || n.id == -1) continue;
    n.coefficients = nullptr;
    const int index = file.findObject(n.id);
    if (index < 0) {
      error(false, "Cannot find spherical harmonics for %s .\n", n.name.c_str());
      continue;
    }
    const ShFileObject& o = file.object(index);
    const std::vector<int>& points = perNormal ? n.faceNormals : n.faces;
    // A mesh without points gets -1 and 0, which pass the range test below; a forest with roots
    // then still fails against its face count of 0.
    const int largest = points.empty() ? -1 : *std::max_element(points.begin(), points.end());
    const int smallest = points.empty() ? 0 : *std::min_element(points.begin(), points.end());
    std::string why;
    // The tests run from cheap to deep and the first failure fills `why`. The empty branch is
    // intended: check has then written the reason itself. An empty `why` at the end means the
    // record fits.
    if (largest >= o.numFunctions || smallest < 0)
      why = "its faces name point " + std::to_string(largest) + ", the file's object has " +
            std::to_string(o.numFunctions) + " points";
    else if (!o.forest.check(o.numFunctions, why)) {
    } else
      for (int r = 0; r < o.forest.roots.count() && why.empty(); r++)
        if (o.forest.roots[r].face() < 0 || o.forest.roots[r].face() >= n.numFaces())
          why = "the file's forest cuts face " + std::to_string(o.forest.roots[r].face()) + " of a mesh of " +
                std::to_string(n.numFaces()) + " faces";
    if (!why.empty()) {
      if (progress)
        progress->error("%s does not match its spherical harmonics in \"%s\" (%s); it is not relit.\n",
                        n.name.c_str(), resolvedPath.c_str(), why.c_str());
      continue;
    }
    // Only the pointer is taken, so the coefficients remain the file's and last until its next
    // read or clear. The forest is copied into the record.
    n.coefficients = o.coefficients;
    n.numFunctions = o.numFunctions;
    n.forest.copyFrom(o.forest);
    n.distribution = file.header.distribution;
    n.numChannels = file.header.numChannels;
    n.numCoeffs = file.header.numCoeffs;
  }
}

// Both sources add into `light`, hence the zeroing. The environment must come first: its final
// weight multiplies the whole array and would scale directional lights added before it.
void ShRenderer::projectLights() {
  std::fill(light.begin(), light.end(), 0.0f);
  if (sampleEnvironment) sampleEnvironmentLight();
  if (!lights.empty() && disk.prepare(maxBand, ShDiskProjector::minRadius)) addDirectionalLights();
  lightProjections++;
}

void ShRenderer::sampleEnvironmentLight() {
  TeskContext* rc = renderer->getThreadContext(0);
  if (!rc || envBasis.isEmpty()) {
    renderer->releaseContext(rc);
    return;
  }
  const int directions = envDirections.count();
  for (int i = 0; i < directions; i++) {
    rc->clear();
    // Each direction is a ray from the origin with an empty hit set as its result, so that only
    // the environment is evaluated, not the scene's geometry.
    rc->setRay(0, 0, TraceRay(Vector(0, 0, 0), envDirections[i]), environmentRayType, 0, 0, 1e18, nullptr,
               Color(1.0f));
    IntersectionData none;
    rc->setRayResult(0, none, 0);
    renderer->traceEnvironment(*rc);
    const Color e = rc->mtlresult.color;
    const float* y = envBasis.direction(i);
    for (int k = 0; k < numCoeffs; k++) {
      light[3 * size_t(k)] += y[k] * e.r;
      light[3 * size_t(k) + 1] += y[k] * e.g;
      light[3 * size_t(k) + 2] += y[k] * e.b;
    }
  }
  renderer->releaseContext(rc);
  // Over S*S also for the half set: its S*(S/2) directions cover half the sphere.
  const float weight = fourPi / float(subdivs * subdivs);
  for (float& v : light) v *= weight;
}

void ShRenderer::addDirectionalLights() {
  for (const ShDirectionalLight& l : lights) {
    // The projection gives one value per coefficient; a light for which it gives none adds
    // nothing. The same values serve the three colour channels, scaled by each channel's colour.
    const float* c = disk.project(l.direction, l.radius);
    if (!c) continue;
    const float colour[3] = {l.color.r, l.color.g, l.color.b};
    for (int k = 0; k < numCoeffs; k++)
      for (int ch = 0; ch < 3; ch++) light[3 * size_t(k) + size_t(ch)] += pi * colour[ch] * c[k];
  }
}

// Every object of the file (those the nodes bound among them) is windowed
// once per read, in place, so two nodes of one id never filter it twice.
void ShRenderer::filterTransfer() {
  const float width = shWindowWidth(maxBand, filterStrength);
  for (int i = 0; i < file.numObjects(); i++) {
    ShFileObject& o = file.object(i);
    // Band 0, the mean, keeps its value. Band l holds the coefficients l * l to (l + 1) * (l + 1)
    // - 1, so band 2 is 4 to 8.
    for (int l = 1; l <= maxBand; l++) {
      const float w = shWindowFactor(l, width);
      for (int f = 0; f < o.numFunctions; f++)
        for (int k = l * l; k < (l + 1) * (l + 1); k++)
          for (int c = 0; c < numChannels; c++)
            o.coefficients[(size_t(f) * size_t(numCoeffs) + size_t(k)) * size_t(numChannels) + size_t(c)] *= w;
    }
  }
}

}  // namespace TUtils

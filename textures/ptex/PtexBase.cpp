/*
 * Opens a Ptex file with one filter per render thread and turns shading hits into colours. Opening
 * runs from path to shared cache, texture, filters, mesh description and channel choice, and a
 * step that fails returns early, leaving the rest unset. eval tests that state before it uses it
 * and answers white when a part is absent, while close releases whatever was made. Each evaluation
 * filters one contiguous run of channels, from which both colour and alpha are picked.
 */
#include "textures/ptex/PtexBase.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/ptex/Ptexture.h"
#include "textures/framework/PerThreadCache.h"
#include "textures/ptex/OrigMeshInterface.h"
#include "textures/ptex/PtexFaceMapping.h"
#include "textures/ptex/SharedPtexCache.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace TUtils {

float PtexBase::alphaSolid(const PtexBase&, const float*) { return 1.0f; }

// The values start at firstChannel, not at channel 0. checkChannels picks this function only after
// widening the run to include alphaChannel.
float PtexBase::alphaFromChannel(const PtexBase& base, const float* values) {
  return values[base.alphaChannel - base.firstChannel];
}

float PtexBase::alphaFromLuminance(const PtexBase& base, const float* values) {
  const int f = base.firstChannel;
  return 0.3f * values[base.redChannel - f] + 0.59f * values[base.greenChannel - f] +
         0.11f * values[base.blueChannel - f];
}

PtexBase::~PtexBase() { close(); }

void PtexBase::open(TeskRenderer* renderer) {
  if (!renderer) {
    open(nullptr, 1, 0, 0.0);
    return;
  }
  open(renderer->getSequenceData().progress, rendererThreadCount(renderer), renderer->getFrameData().frameNumber,
       renderer->getFrameData().t);
}

void PtexBase::open(ProgressCallback* log, int threads, int frameNumber, double frameTime) {
  // What a previous open left (an open without its close) goes first.
  close();
  openLog = log;
  char path[pathCapacity];
  std::memset(path, 0, sizeof(path));
  if (!useImageSequence) {
    copyString(path, fileName.ptr() ? fileName.ptr() : "", pathCapacity);
    resolvePath(path, pathCapacity, log);
  } else {
    // Added in 64 bits and clamped afterwards, since the sum of two ints may not fit an int.
    const long long frame = static_cast<long long>(imageNumber) + imageOffset;
    substituteFrameNumber(fileName.ptr(), int(std::clamp<long long>(frame, INT_MIN, INT_MAX)), path, pathCapacity, log);
  }
  // When the list fails to load or has no file for this time, path keeps the list's own name, and
  // that is what the cache is asked for.
  if (isImageFileList(path) && imageFileList.load(path, log)) {
    const long long time = static_cast<long long>(frameNumber) * imageFileList.timeMultiplier;
    if (const char* file = imageFileList.fileForFrame(int(std::clamp<long long>(time, INT_MIN, INT_MAX))))
      copyString(path, file, pathCapacity);
  }

  cache = SharedPtexCache::library().acquire(log);
  if (!cache) {
    if (log) log->warning("Ptex texture \"%s\": the Ptex reader could not make its cache\n", describeOwner());
    return;
  }
  Ptex::String error;
  texture = cache->get(path, error);
  if (!texture) {
    if (log) log->warning("Ptex texture \"%s\": parameter \"ptex_file\": %s\n", describeOwner(), error.c_str());
    return;
  }

  filterCount = std::max(threads, 1);
  // The trailing () sets every pointer to null.
  filters = new PtexFilter*[size_t(filterCount)]();
  PtexFilter::Options options(PtexFilter::FilterType(filterType), lerp != 0, sharpness);
  for (int t = 0; t < filterCount; t++) {
    filters[t] = PtexFilter::getFilter(texture, options);
    if (!filters[t]) {
      if (log)
        log->warning("Ptex texture \"%s\": no Ptex filter of type %d for \"%s\"; the texture renders white\n",
                     describeOwner(), filterType, path);
      // Gives back the filters made so far. With filters null, eval answers white; the texture and
      // the cache reference stay held until close.
      for (int i = 0; i < t; i++) filters[i]->release();
      delete[] filters;
      filters = nullptr;
      return;
    }
  }

  buildMeshDescription(frameTime);
  if (log) {
    log->detail("PTex file \"%s\" loaded.\n", path);
    if (texture->hasMipMaps()) log->message(ProgressCallback::levelProgress, "PTex file has mip-maps.\n");
    else log->warning("PTex file has no mip-maps.\n");
  }
  if (meshReady && origMesh) origMesh->prepare(reverseVertices);

  // Has to come before gammaPower is worked out, because the owner may still change gamma here.
  adjustColorSettings();
  gammaActive = std::fabs(gamma - 1.0f) > 1e-6f;
  if (gammaActive) gammaPower = 1.0f / gamma;
  checkChannels(texture->numChannels(), path);
}

// Three or more channels without alpha give 0, 1, 2, and fewer give 0, 0, 0. With an alpha
// channel, a file of one or three channels matches no branch, so the colour fields keep their
// values and checkChannels clamps them.
void PtexBase::chooseChannels(int n, int a) {
  if (a == -1) {
    const int c = n >= 3 ? 1 : 0;
    redChannel = 0;
    greenChannel = c;
    blueChannel = 2 * c;
  } else if (n == 4) {
    // The three channels that are not alpha, in rising order: alpha 1 gives 0, 2, 3.
    int others[3], k = 0;
    for (int c = 0; c < 4 && k < 3; c++)
      if (c != a) others[k++] = c;
    redChannel = others[0];
    greenChannel = others[1];
    blueChannel = others[2];
  } else if (n == 2) {
    redChannel = greenChannel = blueChannel = 1 - a;
  } else if (n > 4) {
    redChannel = 0;
    greenChannel = 1;
    blueChannel = 2;
  }
  if (autoAlpha) alphaChannel = a;
  if (alphaChannel < 0 || alphaChannel >= n) alphaChannel = -1;
}

void PtexBase::checkChannels(int n, const char* path) {
  channelsReady = false;
  if (autoColor) chooseChannels(n, texture->alphaChannel());
  // Clamps each colour channel to 0..n-1: in a two-channel file, 2 becomes 1 and -3 becomes 0.
  for (int* c : {&redChannel, &greenChannel, &blueChannel}) *c = n - 1 < *c ? n - 1 : (0 < *c ? *c : 0);
  // An alpha channel the file does not have counts as none.
  if (alphaChannel < 0 || alphaChannel >= n) alphaChannel = -1;
  const bool alphaUsed = alphaType == 1 && alphaChannel != -1;
  // The filter takes a first channel and a count, so the run also covers unused channels in
  // between. Colours 0, 1, 2 with alpha 5 filter six values; alpha widens the run only when it is
  // read.
  firstChannel = std::min({redChannel, greenChannel, blueChannel});
  lastChannel = std::max({redChannel, greenChannel, blueChannel});
  if (alphaUsed) {
    firstChannel = std::min(firstChannel, alphaChannel);
    lastChannel = std::max(lastChannel, alphaChannel);
  }
  // Type 1 without a usable alpha channel falls back to luminance, as do all types other than 0.
  alphaFunction = alphaType == 0 ? alphaSolid : alphaUsed ? alphaFromChannel : alphaFromLuminance;
  // The maxChannels limit matters because eval filters into a fixed array of that size.
  if (n < 1 || firstChannel < 0 || lastChannel >= n || lastChannel - firstChannel + 1 > maxChannels) {
    if (openLog)
      openLog->warning("Ptex texture \"%s\": the channels of \"%s\" (%d) cannot be filtered; the texture renders white\n",
                       describeOwner(), path, n);
    return;
  }
  channelsReady = true;
}

// Filters go before the texture they were made from, and the cache reference goes last. Pointers
// are nulled on the way, so this can run after a partial open or twice in a row.
void PtexBase::close() {
  if (filters) {
    for (int t = 0; t < filterCount; t++)
      if (filters[t]) filters[t]->release();
    delete[] filters;
    filters = nullptr;
  }
  if (texture) texture->release();
  texture = nullptr;
  delete origMesh;
  origMesh = nullptr;
  filterCount = 0;
  meshReady = false;
  channelsReady = false;
  imageFileList.clear();
  // Only a reference this texture holds is given back: a second close must
  // not take another texture's.
  if (cache) SharedPtexCache::library().release();
  cache = nullptr;
}

AColor PtexBase::eval(TeskContext& rc) {
  AColor white(1, 1, 1, 1);
  if (!texture || !meshReady || !origMesh || !filters || !channelsReady) return white;
  // A thread index without its own filter gets white, as borrowing another thread's filter would
  // share it between threads.
  if (rc.threadIndex < 0 || rc.threadIndex >= filterCount) return white;
  PtexFaceHit hit;
  if (!mapPtexHit(rc, *origMesh, texture->meshType() == Ptex::mt_quad, texture->numFaces(), filterType, hit))
    return white;
  float values[maxChannels];
  filters[rc.threadIndex]->eval(values, firstChannel, lastChannel - firstChannel + 1, hit.faceId, hit.u, hit.v, hit.dudx,
                                hit.dvdx, hit.dudy, hit.dvdy, width, blur);
  float rgb[3] = {values[redChannel - firstChannel], values[greenChannel - firstChannel],
                  values[blueChannel - firstChannel]};
  if (colorSpace == 1 && gammaActive) {
    // Values up to 0.001 stay as they are, which also keeps negative ones away from pow, where a
    // fractional exponent gives NaN. With gamma 2, 0.25 becomes 0.5.
    for (float& c : rgb)
      if (c > 0.001f) c = std::pow(c, gammaPower);
  } else if (colorSpace == 2) {
    // Decodes sRGB to linear: 0.5 becomes about 0.214. Negative values take the linear branch, so
    // pow gets a positive base.
    for (float& c : rgb) c = c < 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
  }
  // Alpha comes from the unconverted values, and the gain and offset below leave it alone. Gain
  // applies before offset: 0.5 with gain 0.5 and offset 0.1 gives 0.35.
  AColor result(rgb[0], rgb[1], rgb[2], alphaFunction(*this, values));
  if (colorGain) {
    const AColor g = colorGain->getTexColor(rc);
    result.color.r *= g.color.r;
    result.color.g *= g.color.g;
    result.color.b *= g.color.b;
  }
  if (colorOffset) {
    const AColor o = colorOffset->getTexColor(rc);
    result.color.r += o.color.r;
    result.color.g += o.color.g;
    result.color.b += o.color.b;
  }
  return result;
}

}  // namespace TUtils

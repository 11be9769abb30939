/*
 * Turns parameter values into the lens record the sampler works from. An evaluation fetches the
 * values for its time from a per-frame cache, scales them by the scene's units, replaces those
 * that would divide by zero, and derives image distance, aperture, shutter and exposure gain.
 * frameBegin resolves the lens file, sets up the lens and then makes a shading context per thread;
 * mapPoint uses these while rendering, and frameEnd drops them with the cache and the reports.
 * attach has to come before the first evaluation, because getParamsAt copies from the attached
 * record.
 */
#include "cameras/cameraphysical/PhysicalCamera.h"

#include "platform/core/AssetPath.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

constexpr float defaultFramesPerSecond = 30;
// Times 1.0 and 1.0000005 therefore get the same entry, while 1.0 and 1.00001 get two.
constexpr double sameTime = 0.000001;  // evaluations closer than this share a cache entry
const CameraPhysicalParams defaults;

}  // namespace

void PhysicalCameraBase::evalLensParams(double time, LensParams& params, TeskRenderer* r, float focalOverride) {
  params = LensParams{};
  params.filmWidth = 35;
  params.focalLength = params.focalLengthMm = 40;
  params.focusDistance = 200;
  params.zoom = 1;
  params.dofDisplayThreshold = 0.001f;
  params.vignetting = 1;
  // Stays at one whole frame when the type is none of the three handled below.
  params.shutterLength = 1;
  params.fNumber = 8;
  params.fov = 1.5707964f;

  CameraUnits units;
  const CameraPhysicalParams& P = getParamsAt(r, time, units);
  // Scene units per millimetre: with one metre per unit it is 0.001, so a 36 mm film becomes 0.036
  // units. A scale that is not positive leaves lengths as they are.
  const float u = units.metersScale > 0 ? 0.001f / units.metersScale : 1;
  const float e = units.secondsScale > 0 ? 1 / units.secondsScale : 1;
  float F = units.framesPerSecond;
  // Written as a negation so that a NaN rate is caught too.
  if (!(F > 0)) {
    // A negative rate would turn the shutter's length and the exposure negative.
    reportDivision(r, "frames per second (output settings)", "30", F == 0 ? wouldDivideByZero : "is not positive");
    F = defaultFramesPerSecond;
  }
  params.filmWidth = u * P.filmWidth;
  // An override is already in scene units, so it is divided by u to get the millimetres, and the
  // focal_length parameter is not looked at.
  if (focalOverride != 0) {
    params.focalLength = focalOverride;
    params.focalLengthMm = focalOverride / u;
  } else {
    // A focal length of 0 puts the image plane on the lens (image distance
    // 0): the gain and the field of view would divide by it.
    float focal = P.focalLength;
    if (focal == 0) {
      // With specify_fov the search chooses the focal length; this
      // evaluation only starts it and needs no warning.
      if (!P.specifyFov) reportDivision(r, "focal_length", "40");
      focal = defaults.focalLength;
    }
    params.focalLength = u * focal;
    params.focalLengthMm = focal;
  }
  params.zoom = P.zoomFactor;
  params.distortion = P.distortion;
  params.distortionType = P.distortionType;
  params.dofDisplayThreshold = P.dofDisplayThreshold;
  params.horizontalShift = P.horizontalShift;
  params.horizontalOffset = P.horizontalOffset;
  params.verticalOffset = P.verticalOffset;
  params.specifyFov = P.specifyFov;
  params.fov = P.fov;

  const bool byFocus = P.specifyFocus != 0;
  float g = byFocus ? P.focusDistance : P.targetDistance;
  // A focus distance equal to the focal length would put the image at infinity, and a distance of
  // 0 would make g / h below 0 / 0.
  if (g - params.focalLength == 0 || g == 0) {
    reportDivision(r, byFocus ? "focus_distance" : "target_distance", "200");
    g = byFocus ? defaults.focusDistance : defaults.targetDistance;
  }
  params.focusDistance = g;
  float fNumber = P.fNumber;
  if (fNumber == 0) {
    reportDivision(r, "f_number", "8");
    fNumber = defaults.fNumber;
  }
  // Thin lens equation, 1/f = 1/g + 1/h, solved for h. With f = 0.04 and g = 0.4 it gives 0.016 /
  // 0.36, about 0.0444.
  const float h = params.focalLength * g / (g - params.focalLength);
  params.imageDistance = h;
  params.aperture = params.focalLength / fNumber;
  params.fNumber = fNumber;

  params.verticalShift = P.lensShift;
  params.vignetting = P.vignetting;
  params.bladeCount = P.bladesEnable ? P.bladesNum : 0;
  params.bladeRotation = P.bladesRotation * 3.1415927f / 180;
  params.centerBias = P.centerBias;
  params.anisotropy = P.anisotropy;

  // Effective f-number, equal to fNumber * (1 + h / g): focusing close moves the image plane away
  // from the lens and dims the picture. At f/8 with h = 0.0444 and g = 0.4 it is about 8.89.
  const float N = fNumber * (1 + g / h) / (g / h);
  // Shutter length is counted in frames. A still camera at speed 300 and 30 frames per second is
  // open for 0.1 frame, a movie camera at 180 degrees for 0.5, and a video camera with latency 0
  // for exactly 1.
  if (P.type == shutterStill) {
    float speed = P.shutterSpeed;
    if (speed == 0) {
      reportDivision(r, "shutter_speed", "300");
      speed = defaults.shutterSpeed;
    }
    params.shutterLength = e * F / speed;
  } else if (P.type == shutterMovie) {
    params.shutterLength = P.shutterAngle / 360;
    params.shutterOffset = P.shutterOffset / 360;
  } else if (P.type == shutterVideo) {
    params.shutterLength = e * P.latency * F + 1;
  }
  float photometric = units.photometricScale;
  if (photometric == 0) {
    reportDivision(r, "photometric_scale (units settings)", "1");
    photometric = 1;
  }
  // Dividing by e * F turns frames back into exposure time, so the frame rate cancels out for a
  // still camera: speed 300 contributes 1/300 at any rate.
  const float gain = ((0.008333334f / (N * N)) * P.iso) * (params.shutterLength / (e * F)) / photometric;

  Color W = P.whiteBalance;
  if (W.r == 0 || W.g == 0 || W.b == 0) {
    reportDivision(r, "white_balance", "(1, 1, 1)");
    W = defaults.whiteBalance;
  }
  // Dividing by the mean keeps the average of the three channels at gain, so white balance shifts
  // colour only. White (1, 0.5, 1) has reciprocals 1, 2, 1 with mean 4/3, giving factors 0.75,
  // 1.5, 0.75.
  const float rr = 1 / W.r, rg = 1 / W.g, rb = 1 / W.b, mean = (rr + rg + rb) / 3;
  params.exposureGain = P.exposure ? Color(rr / mean * gain, rg / mean * gain, rb / mean * gain) : Color(1, 1, 1);
  // Found beside the scene as every plug-in file is (frameBegin resolves it before the lens is set up).
  const char* lens = !lensFilePath.empty() ? lensFilePath.c_str() : P.lensFile.ptr();
  // Points into lensFilePath or a cache entry, so the record must not be used after frameEnd has
  // cleared the cache. An empty name becomes null.
  params.lensFile = lens && lens[0] ? lens : nullptr;
  params.distortionMapper = P.distortionType == lensTexture ? static_cast<DistortionMapper*>(this) : nullptr;
}

PhysicalCamera::PhysicalCamera() = default;

// Covers a camera destroyed between frameBegin and frameEnd; the renderer that made the contexts
// must still exist then.
PhysicalCamera::~PhysicalCamera() { releaseContexts(); }

void PhysicalCamera::attach(CameraPhysicalParams* v, TeskParameterList* l, const char* n) {
  values = v;
  list = l;
  name = n;
}

// Each record the sequence lacks leaves its defaults in place, as does a null renderer.
CameraUnits PhysicalCamera::unitsOf(TeskRenderer* r) const {
  CameraUnits units;
  if (!r) return units;
  TeskSequenceData& s = r->getSequenceData();
  if (auto* u = static_cast<UnitsInfoRecord*>(s.getInterface(EXT_SDATA_UNITSINFO))) {
    units.metersScale = float(u->metersScale);
    units.photometricScale = float(u->photometricScale);
    units.secondsScale = u->secondsScale;
  }
  if (auto* o = static_cast<OutputOptionsRecord*>(s.getInterface(EXT_SDATA_OUTPUT_OPTIONS)))
    units.framesPerSecond = o->framesPerSecond;
  return units;
}

const CameraPhysicalParams& PhysicalCamera::getParamsAt(TeskRenderer* r, double time, CameraUnits& units) {
  units = unitsOf(r);
  for (const CacheEntry& e : cache)
    if (std::fabs(e.time - time) < sameTime) return e.values;
  // Starts as a copy of the attached values, which remains the answer when there is no list or it
  // refuses the redirection.
  cache.push_back(CacheEntry{time, *values});
  CacheEntry& entry = cache.back();
  if (list) {
    if (!structNamed) structNamed = list->_setParamCacheStruct(values, sizeof(*values)) != 0;
    // Points the list at the new entry for one evaluation and then back at the plug-in's record.
    // Without the way back, the next refresh would write into this entry, which frameEnd destroys.
    if (structNamed && list->_setParamCacheStruct(&entry.values, sizeof(entry.values))) {
      list->cacheParams(time);
      list->_setParamCacheStruct(values, sizeof(*values));
    }
  }
  return entry.values;
}

int PhysicalCamera::getShutterType() { return values ? values->type : 0; }

float PhysicalCamera::getTicksPerFrame() {
  const float fps = unitsOf(renderer).framesPerSecond;
  return fps > 0 ? 1 / fps : 1 / defaultFramesPerSecond;
}

float PhysicalCamera::getMetersPerUnit() { return unitsOf(renderer).metersScale; }

float PhysicalCamera::getSecondsPerTick() { return unitsOf(renderer).secondsScale; }

void PhysicalCamera::reportDivision(TeskRenderer* r, const char* parameter, const char* replacement, const char* why) {
  TeskRenderer* owner = r ? r : renderer;
  reported.report(owner ? owner->getSequenceData().progress : nullptr,
                  "CameraPhysical \"" + std::string(name ? name : "") + "\"", parameter, why, replacement);
}

// The depth-of-field and motion-blur switches go to the projection's sequence record if there is
// one, else to the renderer's; the single subdivs value feeds both effects.
void PhysicalCamera::renderBegin(TeskRenderer* r) {
  renderer = r;
  if (!values) return;
  TeskSequenceData* s = sequenceDataOverride ? sequenceDataOverride : r ? &r->getSequenceData() : nullptr;
  if (!s) return;
  s->dof.on = values->useDof;
  s->motionBlur.on = values->useMoblur;
  s->dof.subdivs = values->subdivs;
  s->motionBlur.subdivs = values->subdivs;
  s->motionBlur.subdivs2 = values->subdivs;
}

void PhysicalCamera::frameBegin(TeskRenderer* r) {
  if (!r) return;
  lensFilePath = values ? resolveAssetPath(values->lensFile.ptr()) : std::string();
  lensFileLabel = "CameraPhysical \"" + std::string(name ? name : "") + "\": parameter \"lens_file\", file \"" +
                  lensFilePath + "\"";
  // A projection set-up's own records take every write, the sequence's too.
  setupFrame(r, sequenceDataOverride ? *sequenceDataOverride : r->getSequenceData(), r->getFrameData());
  renderer = r;
  // Comes before contextOwner is set, because releasing returns contexts to the old owner and then
  // nulls the pointer.
  releaseContexts();
  ThreadManager* threads = r->getSequenceData().threadManager;
  // At least one context is made even without a thread manager, since mapPoint falls back to index
  // 0.
  const int n = std::max(1, threads ? threads->getNumThreads() : 1);
  contextOwner = r;
  contexts.reserve(size_t(n));
  for (int i = 0; i < n; i++) {
    TeskContext* c = r->newShadingContext(i);
    c->clear();
    c->setRay(0, 0, TraceRay(TracePoint(), Vector(0, 0, 0)), rayKindCamera, 0, 0, 1e18, nullptr, Color(1, 1, 1));
    // Each lookup is a point of its own: no result cache answers for it.
    c->rayFlags |= rayFlagNoResultCache;
    contexts.push_back(c);
  }
}

void PhysicalCamera::frameEnd(TeskRenderer* r) {
  TeskCamera::frameEnd(r);
  cache.clear();
  reported.clear();  // the next frame reports afresh
  releaseContexts();
}

void PhysicalCamera::releaseContexts() {
  for (TeskContext* c : contexts) contextOwner->deleteShadingContext(c);
  contexts.clear();
  contextOwner = nullptr;
}

// Returns the point unchanged when there is no texture, renderer or context. Otherwise red gives
// the new x as a share of the width and green the new y, counted from the bottom.
int PhysicalCamera::mapPoint(double x, double y, double& outX, double& outY, int width, int height) {
  outX = x;
  outY = y;
  if (!values || !values->distortionTex || !renderer || contexts.empty()) return 1;
  // The NaN test is needed because clamp passes NaN through, and 0 / 0 arises for x = 0 at width
  // 0.
  const double a = std::isnan(x / width) ? 0.000001 : std::clamp(x / width, 0.000001, 0.999999);
  const double b = std::isnan(y / height) ? 0.000001 : std::clamp(y / height, 0.000001, 0.999999);
  const float fa = float(a), fb = float(b);
  // Maps the pixel to [-1, 1] with y pointing up: in a 96 x 72 image, (48, 18) becomes (0, 0.5).
  SimpleReferencedSurface surface(2 * (fa - 0.5f), 2 * ((1 - fb) - 0.5f));
  ThreadManager* threads = renderer->getSequenceData().threadManager;
  int index = threads ? threads->getThreadIndex() : -1;
  if (index < 0 || index >= int(contexts.size())) index = 0;
  TeskContext& c = *contexts[size_t(index)];
  c.rayresult.shadeInstance = &surface;
  c.shadeStamp = 0;
  const AColor colour = values->distortionTex->getTexColor(c);
  // The surface lives on this call's stack, so the context must not keep its address.
  c.rayresult.shadeInstance = nullptr;
  // Red 0.25 and green 0.75 in a 96 x 72 image give (24, 18). Nothing is clamped, so values
  // outside 0 to 1 land outside the image.
  outX = double(float(width) * colour.color.r);
  outY = double((1 - colour.color.g) * float(height));
  return 1;
}

}  // namespace TUtils

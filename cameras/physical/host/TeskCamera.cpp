/*
 * Turns a camera's parameter block into lens, shutter and exposure values in scene units, keeps
 * dependent parameters in step, and looks up film positions through a distortion map. Edits arrive
 * in NotifyRefChanged, which writes the dependent values back under a guard flag so that its own
 * writes don't start another round. evalLensParams reads the block at a given time, readies the
 * distortion map and hands the camera itself out as mapper. mapPoint then relies on that
 * preparation and on the time it stored. Loading leaves a file version behind, which the post-load
 * step uses to bring old values up to date.
 */
#include "cameras/physical/host/TeskCamera.h"

#include "cameras/physical/host/SCTex.h"
#include "cameras/physical/host/TeskCameraDialog.h"
#include "cameras/physical/host/TeskCameraCreate.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"
#include "platform/host/sdk/AnimateSuspend.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Notify.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/Renderer.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/host/sdk/ToneOperator.h"
#include "shading/brdflib/Spectral.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.1415927f;
// The named D presets' black bodies are at their temperature times this.
constexpr float kDaylightFactor = 1.0005563f;
// The exposure constant of the f-number form (1/120) and the tone
// operator's physical scale when the host has none.
constexpr float kExposureConstant = 0.008333334f;
constexpr float kDefaultPhysicalScale = 1500;
// At 4800 ticks a second, 160 ticks make a frame of 1/30 s.
constexpr int kDefaultTicksPerFrame = 160;
// The defaults a zero guard falls back to.
constexpr float kDefaultFocusDistance = 200;
const Color kWhite(1, 1, 1);
// The border a distortion map's lookup keeps from the frame's edge.
constexpr double kBorder = 0.000001;

// The host interface can be null, so the helpers below fall back to time 0 and the default frame
// length.
Interface* host() { return GetCOREInterface(); }
TimeValue now() { return host() ? host()->GetTime() : 0; }
int ticksPerFrame() {
  const int n = host() ? host()->GetTicksPerFrame() : kDefaultTicksPerFrame;
  // The result is used as a divisor in evalLensParams, so zero or a negative count must not get
  // through.
  return n > 0 ? n : kDefaultTicksPerFrame;
}
float toFloat(double v) { return float(v); }

// The preset table, completed at the first camera: entries 3 to 7 are black
// bodies; each entry is then divided by its largest component.
struct PresetTable {
  // Entries 0 to 2 are fixed here; the later ones hold no usable colour until fill has run, so
  // readers go through presetColor.
  Color colours[wbPresets] = {kWhite, kWhite, Color(0.75f, 0.8863636f, 1.0f)};
  bool complete = false;
  void fill() {
    if (complete) return;
    const float kelvin[wbPresets] = {0, 0, 0, 7500, 6500, 5500, 5000, 6500};
    for (int i = wbD75; i < wbPresets; i++) {
      // The factor is applied here and not in temperatureColor: D65 is taken at about 6503.6 K, so
      // it differs slightly from a typed temperature of 6500.
      const TUtils::Color c = TUtils::blackBodyColor(kelvin[i] * kDaylightFactor);
      colours[i] = Color(c.r, c.g, c.b);
    }
    for (Color& c : colours) {
      const float top = std::max({c.r, c.g, c.b});
      // A black entry is left as it is, which avoids a division by zero.
      if (top > 0) c = Color(c.r / top, c.g / top, c.b / top);
    }
    complete = true;
  }
};
// One table shared by all cameras; the flag inside makes repeated fill calls cheap.
PresetTable presets;

// The physical unit of the scene's tone operator at t (1500 without one).
float physicalScale(TimeValue t) {
  // The tone operator is looked up at each call, so a change of operator takes effect at the next
  // evaluation. The validity interval it reports is dropped.
  auto* tones = static_cast<ToneOperatorInterface*>(GetCOREInterface(toneOperatorInterfaceID()));
  const ToneOperator* op = tones ? tones->GetToneOperator() : nullptr;
  Interval valid = NEVER;
  return op ? op->GetPhysicalUnit(t, valid) : kDefaultPhysicalScale;
}

// The first call of a library's cameras prepares the block's descriptor.
bool descriptorReady = false;

// A new system unit changes every length the camera hands out.
void unitsChanged(void* param, NotifyInfo*) {
  // param is the pointer given at registration, so it must be passed there as a TeskCamera*.
  auto* camera = static_cast<TeskCamera*>(param);
  camera->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  if (host()) host()->RedrawViews(now());
}

// Update at t, then the same for each sub-map, depth first (the count read again after each).
void updateSubMaps(Texmap* map, TimeValue t) {
  for (int i = 0; i < map->NumSubTexmaps(); i++) {
    Texmap* sub = map->GetSubTexmap(i);
    if (!sub) continue;
    // Each map gets a fresh interval, because Update narrows the one it is given; the result is
    // not used.
    Interval valid = FOREVER;
    sub->Update(t, valid);
    updateSubMaps(sub, t);
  }
}

}  // namespace

Color TeskCamera::presetColor(int i) {
  presets.fill();
  // An index outside the table is clamped: -1 gives entry 0 and 8 gives entry 7.
  return presets.colours[std::clamp(i, 0, wbPresets - 1)];
}

Color TeskCamera::temperatureColor(float kelvin) {
  const TUtils::Color c = TUtils::blackBodyColor(kelvin);
  const float top = std::max({c.r, c.g, c.b});
  // Dividing by the largest component keeps the hue and drops the brightness; a black result
  // becomes white, so the white balance can still be inverted.
  return top > 0 ? Color(c.r / top, c.g / top, c.b / top) : kWhite;
}

void prepareCameraDescriptor(ClassDesc2* desc);

TeskCamera::TeskCamera() {
  if (!descriptorReady) {
    // The descriptor has to be ready before MakeAutoParamBlocks builds the block from it.
    prepareCameraDescriptor(classDesc());
    descriptorReady = true;
  }
  classDesc()->MakeAutoParamBlocks(this);
  if (!pblock) return;
  cachedTargetDistance = pblock->GetFloat(pc_target_distance, 0);
  RegisterNotification(unitsChanged, this, NOTIFY_UNITS_CHANGE);
  presets.fill();
  // Setting the preset to itself writes its colour: a new camera is "D65", not the block's white.
  pblock->SetValue(pc_whiteBalance_preset, 0, pblock->GetInt(pc_whiteBalance_preset, 0));
}

// The function, pointer and code must match the registration, or a later unit change would call
// into a deleted camera.
TeskCamera::~TeskCamera() { UnRegisterNotification(unitsChanged, this, NOTIFY_UNITS_CHANGE); }

Class_ID TeskCamera::ClassID() { return classDesc()->ClassID(); }

RefTargetHandle TeskCamera::GetReference(int i) {
  if (i == 0) return pblock;
  return i == 1 ? distortionMap : nullptr;
}

void TeskCamera::SetReference(int i, RefTargetHandle t) {
  // A target of the wrong kind is ignored and the old reference stays; null clears the slot.
  if (i == 0 && (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID)) pblock = static_cast<IParamBlock2*>(t);
  if (i == 1 && (!t || t->SuperClassID() == TEXMAP_CLASS_ID)) distortionMap = static_cast<Texmap*>(t);
}

void TeskCamera::setQuietly(ParamID p, float value) {
  // A coupling's write is no animation step of the user's (and no macro line).
  AnimateSuspend quiet(TRUE, TRUE, FALSE);
  // SetValue notifies this camera before it returns. With the flag up, the focal length and field
  // of view cases of NotifyRefChanged do nothing, so neither answers the other's write.
  guard = true;
  pblock->SetValue(p, now(), value);
  guard = false;
}

RefResult TeskCamera::NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) {
  if (target == distortionMap && message == REFMSG_TARGET_DELETED) {
    distortionMap = nullptr;
    return REF_SUCCEED;
  }
  // From here on just value changes of the block count; the parameter that changed is asked from
  // the block itself.
  if (target != pblock || !pblock || message != REFMSG_CHANGE) return REF_SUCCEED;
  const ParamID p = pblock->LastNotifyParamID();
  classDesc()->InvalidateUI(pblock->GetDesc(), p);
  const TimeValue t = now();
  const bool byFov = pblock->GetInt(pc_specify_fov, t) != 0;
  // The field of view and the focal length follow each other.
  auto solveFocal = [&] {
    TUtils::LensParams lp;
    // The local LensParams keeps the trial evaluation apart from the caller's; the focal length
    // comes back in millimetres, the unit of the parameter.
    updateLensParams(t, lp, nullptr);
    setQuietly(pc_focal_length, lp.focalLengthMm);
  };
  auto writeFov = [&] {
    TUtils::LensParams lp;
    // computeFov works in radians and the parameter in degrees, hence the factor: pi/2 is written
    // as 90.
    setQuietly(pc_fov, computeFov(t, lp, nullptr, 1) * 180 / kPi);
  };
  switch (p) {
    case pc_film_width:
    case pc_zoom_factor:
    case pc_distortion:
    case pc_target_distance:
    case pc_focus_distance:
      // The cache is refreshed first, since the evaluation below reads it for a targeted camera.
      if (p == pc_target_distance) cachedTargetDistance = pblock->GetFloat(pc_target_distance, 0);
      // The side the user specifies stays put and the other is recomputed. With specify_fov off, a
      // wider film keeps the focal length and rewrites the field of view.
      byFov ? solveFocal() : writeFov();
      break;
    case pc_focal_length:
      if (!byFov && !guard) writeFov();
      break;
    case pc_fov:
      if (byFov && !guard) solveFocal();
      break;
    case pc_specify_fov:
    case pc_vignetting:
    case pc_type:
    case pc_lens_shift_auto:
      refreshRollout(this, kBasicMap);
      break;
    case pc_distortion_type:
      refreshRollout(this, kDistortionMap);
      break;
    case pc_whiteBalance:
      // An unguarded write is an outside one. Setting the preset to Custom comes back through the
      // next case with i = 0, which writes no colour, so the user's colour survives.
      if (!guard) pblock->SetValue(pc_whiteBalance_preset, t, int(wbCustom));
      break;
    case pc_whiteBalance_preset: {
      const int i = pblock->GetInt(pc_whiteBalance_preset, 0);
      const Color c = i == wbTemperature ? temperatureColor(pblock->GetFloat(pc_temperature, t)) : presetColor(i);
      // presetColor clamps, so this range test is what keeps an unknown preset number from writing
      // a colour. The guard stops the colour write from turning the preset back to Custom.
      if (i > wbCustom && i < wbPresets) {
        guard = true;
        pblock->SetValue(pc_whiteBalance, t, c);
        guard = false;
      }
      refreshRollout(this, kBasicMap);
      break;
    }
    case pc_temperature:
      // Guarded for the same reason: the black body's colour must not count as an outside write of
      // whiteBalance.
      guard = true;
      pblock->SetValue(pc_whiteBalance, t, temperatureColor(pblock->GetFloat(pc_temperature, t)));
      guard = false;
      break;
    case pc_targeted:
      // Placed cameras gain or lose their target nodes; the rollout follows.
      switchCameraTarget(this);
      refreshRollout(this, kBasicMap);
      break;
    case pc_distortion_map:
      // The camera holds the map itself (reference 1); the block only shows it.
      ReplaceReference(1, pblock->GetTexmap(pc_distortion_map, 0));
      break;
    default:
      break;
  }
  return REF_SUCCEED;
}

ReferenceTarget* TeskCamera::Clone(RemapDir& remap) {
  auto* copy = new TeskCamera;
  BaseClone(this, copy, remap);
  // The constructor has already given the copy a block of its own; this swaps it for the clone of
  // the source's block.
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  copy->fileVersion = fileVersion;
  return copy;
}

Interval TeskCamera::ObjectValidity(TimeValue t) {
  // Starts from the widest interval and lets the block narrow it to the span in which its values
  // hold.
  Interval valid = FOREVER;
  if (pblock) pblock->GetValidity(t, valid);
  return valid;
}

void* TeskCamera::GetInterface(ULONG id) {
  // With several base classes the sampler part may lie at another address than the camera, so the
  // cast comes before the conversion to void*. The caller must cast back to
  // PhysicalCameraSampler*.
  if (id == I_PHYSICAL_CAMERA_SAMPLER) return static_cast<TUtils::PhysicalCameraSampler*>(this);
  return GenCamera::GetInterface(id);
}

IOResult TeskCamera::Save(ISave* isave) {
  isave->BeginChunk(kVersionChunk);
  ULONG written = 0;
  const int32_t version = fileVersion;
  // The result is kept until the chunk is closed, so a failed write still leaves the chunk nesting
  // balanced.
  const IOResult r = isave->Write(&version, sizeof(version), &written);
  isave->EndChunk();
  return r;
}

IOResult TeskCamera::Load(ILoad* iload) {
  // A file without a version chunk must count as the oldest, so the constructor's current version
  // is cleared before reading.
  fileVersion = 0;
  iload->RegisterPostLoadCallback(this);
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kVersionChunk) {
      // A version chunk of another size is a damaged camera: nothing of it is taken.
      if (iload->CurChunkLength() != sizeof(int32_t)) {
        iload->CloseChunk();
        return IO_ERROR;
      }
      int32_t version = 0;
      ULONG got = 0;
      const IOResult read = iload->Read(&version, sizeof(version), &got);
      if (read != IO_OK) {
        iload->CloseChunk();
        return read;
      }
      fileVersion = version;
    }
    // Chunks with other ids are skipped by closing them unread.
    iload->CloseChunk();
  }
  return r == IO_END ? IO_OK : IO_ERROR;
}

void TeskCamera::proc(ILoad*) {
  if (!pblock) return;
  // The steps add up: version 0 runs both blocks, version 1 the second, version 2 neither. Setting
  // the preset to Custom keeps the colour that was loaded.
  if (fileVersion == 0) {
    pblock->SetValue(pc_legacy_ISO, 0, 1);
    pblock->SetValue(pc_whiteBalance_preset, 0, int(wbCustom));
    pblock->SetValue(pc_systemLightingUnits, 0, 0);
  }
  if (fileVersion <= 1) {
    pblock->SetValue(pc_lens_horShift, 0, 0.0f);
    pblock->SetValue(pc_horizontal_offset, 0, 0.0f);
    pblock->SetValue(pc_vertical_offset, 0, 0.0f);
  }
  fileVersion = kCameraFileVersion;
  // The constructor filled the cache from the default block, before the loaded values were there.
  cachedTargetDistance = pblock->GetFloat(pc_target_distance, 0);
}

void TeskCamera::renderBegin(TUtils::TeskRenderer* r) {
  // The flag changes before the dependents are told, so one that asks in response sees the new
  // state. Both happen even without a renderer or block.
  rendering = 1;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  renderer = r;
  reported.clear();
  if (!r || !pblock) return;
  // An override set on the sampler takes the settings in place of the renderer's own sequence
  // data.
  TUtils::TeskSequenceData& s = sequenceDataOverride ? *sequenceDataOverride : r->getSequenceData();
  const int subdivs = pblock->GetInt(pc_subdivs, 0);
  s.dof.on = pblock->GetInt(pc_use_dof, 0);
  s.dof.subdivs = subdivs;
  s.motionBlur.on = pblock->GetInt(pc_use_moblur, 0);
  s.motionBlur.subdivs = subdivs;
  s.motionBlur.subdivs2 = subdivs;
}

void TeskCamera::renderEnd(TUtils::TeskRenderer*) {
  rendering = 0;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

int TeskCamera::getShutterType() { return pblock ? pblock->GetInt(pc_type, 0) : 0; }
int TeskCamera::getClipMode() { return pblock ? pblock->GetInt(pc_clip_on, 0) : 0; }
float TeskCamera::getNearClip(double time) { return pblock ? pblock->GetFloat(pc_clip_near, TimeValue(time)) : 0; }
float TeskCamera::getFarClip(double time) { return pblock ? pblock->GetFloat(pc_clip_far, TimeValue(time)) : 0; }
float TeskCamera::getTicksPerFrame() { return float(ticksPerFrame()); }
float TeskCamera::getMetersPerUnit() { return toFloat(GetMasterScale(UNITS_METERS)); }

float TeskCamera::targetDistanceAt(TimeValue t) {
  if (!pblock) return cachedTargetDistance;
  // A targeted camera's distance comes from the cache, whatever the time; a free camera's
  // parameter is read at t.
  return pblock->GetInt(pc_targeted, t) ? cachedTargetDistance : pblock->GetFloat(pc_target_distance, t);
}

void TeskCamera::reportDivision(TUtils::TeskRenderer* r, const char* parameter, const char* replacement) {
  // Evaluations outside a renderer call pass null, so the renderer of the last renderBegin stands
  // in; with neither, the report goes without a progress callback.
  TUtils::TeskRenderer* owner = r ? r : renderer;
  reported.report(owner ? owner->getSequenceData().progress : nullptr, "TeskPhysicalCamera", parameter,
                  "would divide by zero", replacement);
}

void TeskCamera::exposureForm(bool& lensArea, bool& photometric) {
  // Both results are set before the early return: a renderer that doesn't offer the interface gets
  // the photometric f-number form.
  lensArea = false;
  photometric = true;
  Renderer* current = host() ? host()->GetCurrentRenderer() : nullptr;
  auto* tesk = current ? static_cast<ITeskRenderer*>(current->GetInterface(teskRendererInterfaceID())) : nullptr;
  if (!tesk) return;
  lensArea = tesk->lensAreaExposure() != 0;
  photometric = tesk->photometricExposure() != 0;
}

void TeskCamera::evalLensParams(double time, TUtils::LensParams& params, TUtils::TeskRenderer* r,
                                float focalOverride) {
  // These defaults are what a camera without a block hands out; the other fields then keep the
  // caller's values.
  params.shutterLength = 1;
  params.shutterOffset = 0;
  params.lensModelParams = TUtils::LensModelParams{};
  params.lensFile = nullptr;
  params.distortionMapper = nullptr;
  if (!pblock) return;
  const TimeValue t = TimeValue(time);
  const float m = toFloat(GetMasterScale(UNITS_METERS));
  // Scene units per millimetre. With 1 unit = 1 cm, m is 0.01 and u is 0.1, so a 36 mm film is 3.6
  // units wide.
  const float u = 0.001f / m;
  params.filmWidth = pblock->GetFloat(pc_film_width, t) * u;
  // An override is in scene units and 0 means none. The millimetres are derived back from it: 4
  // units at m = 0.01 give 40 mm.
  if (focalOverride != 0) {
    params.focalLength = focalOverride;
    params.focalLengthMm = m * focalOverride / 0.001f;
  } else {
    params.focalLengthMm = pblock->GetFloat(pc_focal_length, t);
    params.focalLength = params.focalLengthMm * u;
  }
  params.specifyFov = pblock->GetInt(pc_specify_fov, t);
  params.fov = pblock->GetFloat(pc_fov, t) * kPi / 180;
  params.zoom = pblock->GetFloat(pc_zoom_factor, t);
  params.distortion = pblock->GetFloat(pc_distortion, t);
  params.dofDisplayThreshold = pblock->GetFloat(pc_dof_display_thresh, t);
  params.distortionType = pblock->GetInt(pc_distortion_type, t);
  params.fNumber = pblock->GetFloat(pc_f_number, t);

  const bool byFocus = pblock->GetInt(pc_specify_focus, t) != 0;
  float focus = byFocus ? pblock->GetFloat(pc_focus_distance, t) : targetDistanceAt(t);
  if (focus - params.focalLength == 0) {
    // The film would sit at infinity: the parameter's default stands in.
    reportDivision(r, byFocus ? "focus_distance" : "target_distance", "200");
    focus = kDefaultFocusDistance;
  }
  params.focusDistance = focus;
  params.aperture = params.focalLength / params.fNumber;
  // The thin-lens equation solved for the film side. A focal length of 4 and a focus distance of
  // 200 give 800 / 196, about 4.08.
  params.imageDistance = params.focusDistance * params.focalLength / (params.focusDistance - params.focalLength);

  params.autoVerticalShift = pblock->GetInt(pc_lens_shift_auto, t);
  params.verticalShift = pblock->GetFloat(pc_lens_shift, t);
  params.horizontalShift = pblock->GetFloat(pc_lens_horShift, t);
  params.horizontalOffset = pblock->GetFloat(pc_horizontal_offset, t);
  params.verticalOffset = pblock->GetFloat(pc_vertical_offset, t);

  // The exposure constant: the lens-area form, or the f-number corrected for the magnification.
  bool lensArea = false, photometric = true;
  exposureForm(lensArea, photometric);
  float C;
  if (lensArea) {
    // aperture is a diameter, so the lens area takes half of it; dividing by the squared image
    // distance gives the solid angle as seen from the film.
    const float half = params.aperture / 2;
    C = kPi * (half * half) / (params.imageDistance * params.imageDistance);
  } else {
    const float x = params.focusDistance / params.imageDistance;
    // (1 + x) / x equals 1 plus the magnification. Continuing the example, x is 49 and f/8 acts as
    // about f/8.16, so C is about 0.000125; the photometric step with a scale of 1500 makes that
    // about 0.06.
    const float nEff = ((1 + x) / x) * params.fNumber;
    C = kExposureConstant / (nEff * nEff);
    if (photometric) C = C / kPi * physicalScale(t);
  }

  params.vignetting = pblock->GetInt(pc_vignetting, t) ? pblock->GetFloat(pc_vignetting_amount, t) : 0;
  params.bladeCount = pblock->GetInt(pc_use_blades, t) ? pblock->GetInt(pc_blades_number, t) : 0;
  params.bladeRotation = pblock->GetFloat(pc_blades_rotation, t) * kPi / 180;
  params.centerBias = pblock->GetFloat(pc_center_bias, t);
  params.anisotropy = pblock->GetFloat(pc_anisotropy, t);

  // Frames per second, used below to express shutter times in frames: 4800 / 160 gives 30.
  const float F = float(kTicksPerSecond / ticksPerFrame());
  switch (pblock->GetInt(pc_type, t)) {
    case TUtils::shutterStill:
      // The speed is the reciprocal of seconds: 60 at 30 frames a second gives half a frame, the
      // same as a movie shutter of 180 degrees.
      params.shutterLength = F / pblock->GetFloat(pc_shutter_speed, t);
      break;
    case TUtils::shutterMovie:
      params.shutterLength = pblock->GetFloat(pc_shutter_angle, t) / 360;
      params.shutterOffset = pblock->GetFloat(pc_shutter_offset, t) / 360;
      break;
    case TUtils::shutterVideo:
      // Latency is in seconds and comes on top of one full frame, so 0 still exposes for one
      // frame.
      params.shutterLength = pblock->GetFloat(pc_latency, t) * F + 1;
      break;
    default:
      break;  // a type only a script sets: a one-frame shutter
  }
  // Dividing by F turns frames back into seconds, so all shutter types meet in the same formula:
  // half a frame at 30 gives 1/60 s.
  const float g = pblock->GetFloat(pc_ISO, t) * (C * (params.shutterLength / F));

  Color W = pblock->GetColor(pc_whiteBalance, t);
  if (W.r == 0 || W.g == 0 || W.b == 0) {
    reportDivision(r, "whiteBalance", "(1, 1, 1)");
    W = kWhite;
  }
  const float rr = 1 / W.r, rg = 1 / W.g, rb = 1 / W.b, mean = (rr + rg + rb) / 3;
  // The reciprocals are divided by their mean, so the three gains average g and the balance shifts
  // colour, not level: (1, 0.5, 1) gives 0.75, 1.5 and 0.75 times g. With exposure off the white
  // balance is left out too.
  params.exposureGain = pblock->GetInt(pc_exposure, t) ? TUtils::Color(rr / mean * g, rg / mean * g, rb / mean * g)
                                                       : TUtils::Color(1, 1, 1);

  const char* file = pblock->GetStr(pc_lens_file, t);
  std::snprintf(lensScratch, sizeof(lensScratch), "%s", file ? file : "");
  std::snprintf(lensPath, sizeof(lensPath), "%s", lensScratch);
  // The pointer goes to a member buffer: it lives as long as the camera, and its text changes with
  // the next evaluation. Paths are cut at 511 characters.
  params.lensFile = lensPath;
  lensFilePath = lensPath;
  lensFileLabel = std::string("TeskPhysicalCamera: parameter \"lens_file\", file \"") + lensPath + "\"";

  // Both conditions are needed; otherwise the mapper stays null as set at the top. The map is
  // updated before it is handed out.
  if (params.distortionType == TUtils::lensTexture && distortionMap) {
    prepareDistortionMap(t);
    params.distortionMapper = this;
  }
  lens = params;
}

void TeskCamera::prepareDistortionMap(TimeValue t) {
  Interval valid = FOREVER;
  distortionMap->Update(t, valid);
  // Reset because the first Update may have narrowed the interval.
  valid = FOREVER;
  distortionMap->Update(t, valid);
  updateSubMaps(distortionMap, t);
  // mapPoint evaluates at this time, so the lookup matches the time the maps were updated for.
  distortionMapTime = t;
}

int TeskCamera::mapPoint(double x, double y, double& outX, double& outY, int width, int height) {
  Texmap* map = distortionMap;
  if (!map) {
    // Without a map the point passes through unchanged and still counts as mapped.
    outX = x;
    outY = y;
    return 1;
  }
  // Keeps the lookup off the exact edges: x = 0 becomes 0.000001, and 1 minus that is still below
  // 1 as a float.
  auto clamped = [](double a) { return a > 1 - kBorder ? 1 - kBorder : (a > kBorder ? a : kBorder); };
  const double u = clamped(x / width), v = clamped(y / height);
  // Pixel rows run down and V runs up, so v is flipped here and green is flipped back below. In a
  // 200 by 100 frame, (50, 25) is looked up at (0.25, 0.75); a map returning red 0.25 and green
  // 0.75 gives (50, 25) again.
  SCTex sc(Point3(float(u), float(1 - v), 0), Point3(float(x), float(y), 0), int(x), int(y), distortionMapTime);
  const AColor c = map->EvalColor(sc);
  outX = double(float(width) * c.r);
  outY = double((1 - c.g) * float(height));
  return 1;
}

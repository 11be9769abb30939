// TeskCamera: the host camera "TeskPhysicalCamera" of teskphysicalcamera2011,
// a GenCamera that is its own ray sampler. Its parameter block (reference
// 0, 49 parameters) holds the lens, shutter, exposure and white balance;
// evalLensParams turns the block at a time into the sampler's LensParams,
// with the exposure gain (ISO, shutter time, the f-number corrected for the
// magnification, the renderer's L/P choice and the tone operator's physical
// scale) and the white balance. The renderer for the host finds the sampler
// through GetInterface(I_PHYSICAL_CAMERA_SAMPLER). Reference 1, the
// distortion map, is the camera's own: with distortion type 3 its red and
// green give the traced film position (DistortionMapper, through SCTex).
//
// Parameter couplings run in NotifyRefChanged: a preset writes its colour,
// an outside write of whiteBalance turns the preset to "Custom", the
// temperature writes its black body, and the field of view and the focal
// length follow each other. Save writes the file version (chunk 0x0300);
// a post-load callback upgrades older cameras.
//
// Ownership: the camera owns its block; the map is referenced. Threads:
// everything on the host's main thread except the sampler's ray calls and
// mapPoint, which run on every render thread and only read.
#pragma once
#include "host/framework/OneBlock.h"
#include "cameras/physical/PhysicalCameraSampler.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/GenCamera.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/PostLoadCallback.h"

#include <string>
#include <vector>

class Texmap;

// The renderer for the host's query for the sampler part.
constexpr ULONG I_PHYSICAL_CAMERA_SAMPLER = 0x2072003;

enum TeskCameraParam : ParamID {
  pc_film_width = 0,
  pc_focal_length = 1,
  pc_f_number = 2,
  pc_zoom_factor = 3,
  pc_distortion = 4,
  pc_target_distance = 5,
  pc_focus_distance = 6,
  pc_specify_focus = 7,
  pc_targeted = 8,
  pc_dof_display_thresh = 9,
  pc_exposure = 10,
  pc_vignetting = 11,
  pc_shutter_speed = 12,
  pc_type = 13,
  pc_shutter_angle = 14,
  pc_latency = 15,
  pc_ISO = 16,
  pc_shutter_offset = 17,
  pc_lens_shift = 18,
  pc_whiteBalance = 19,
  pc_use_blades = 20,
  pc_blades_number = 21,
  pc_blades_rotation = 22,
  pc_center_bias = 23,
  pc_anisotropy = 24,
  pc_use_dof = 25,
  pc_use_moblur = 26,
  pc_subdivs = 27,
  pc_distortion_type = 28,
  pc_lens_shift_auto = 29,
  pc_environment_near = 30,
  pc_environment_far = 31,
  pc_clip_on = 32,
  pc_clip_near = 33,
  pc_clip_far = 34,
  pc_horizon_on = 35,
  pc_legacy_ISO = 36,
  pc_whiteBalance_preset = 37,
  pc_systemLightingUnits = 38,
  pc_vignetting_amount = 39,
  pc_lens_horShift = 40,
  pc_horizontal_offset = 41,
  pc_vertical_offset = 42,
  pc_lens_file = 43,
  pc_show_camera_cone = 44,
  pc_distortion_map = 45,
  pc_temperature = 46,
  pc_specify_fov = 47,
  pc_fov = 48,
};

// The white-balance presets (whiteBalance_preset's values).
enum WhiteBalancePreset { wbCustom = 0, wbNeutral, wbDaylight, wbD75, wbD65, wbD55, wbD50, wbTemperature, wbPresets };

// The saved camera's version: 2 is this one; 0 and 1 are upgraded on load.
constexpr int kCameraFileVersion = 2;
constexpr USHORT kVersionChunk = 0x0300;

class TeskCamera : public hostkit::OneBlock<GenCamera>,
                   public TUtils::PhysicalCameraSampler,
                   public PostLoadCallback,
                   public TUtils::DistortionMapper {
public:
  TeskCamera();
  ~TeskCamera() override;
  static ClassDesc2* classDesc();

  // Host object protocol.
  Class_ID ClassID() override;
  void GetClassName(CStr& s) override { s = CStr("TeskPhysicalCamera"); }
  CStr SubAnimName(int i) override { return CStr(i == 0 ? "TeskPhysicalCamera Parameters" : ""); }
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle t) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  Interval ObjectValidity(TimeValue t) override;
  void* GetInterface(ULONG id) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  // The rollouts in the command panel (the class descriptor's); the lens file as an asset.
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev = nullptr) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next = nullptr) override;
  void EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) override;

  // The post-load upgrade.
  void proc(ILoad* iload) override;

  // The host's camera queries (TeskCameraViewport.cpp).
  RefResult EvalCameraState(TimeValue t, Interval& valid, CameraState* cs) override;
  void SetFOV(TimeValue t, float f) override;
  float GetFOV(TimeValue t, Interval& valid) override;
  void SetTDist(TimeValue t, float d) override;
  float GetTDist(TimeValue t, Interval& valid) override { return targetDistanceAt(t); }
  void UpdateTargDistance(TimeValue t, INode* node) override;
  int GetManualClip() override;
  void SetManualClip(int on) override;
  float GetClipDist(TimeValue t, int which, Interval& valid) override;
  void SetClipDist(TimeValue t, int which, float d) override;
  void SetEnvRange(TimeValue t, int which, float r) override;
  float GetEnvRange(TimeValue t, int which, Interval& valid) override;
  int Type() override;
  void SetType(int type) override;
  Control* GetFOVControl() override;
  BOOL SetFOVControl(Control* c) override;
  GenCamera* NewCamera(int) override { return new TeskCamera; }
  float GetDOFFStop(TimeValue, Interval&) override { return 1; }
  // The viewports: world state, drawing, hit test, boxes.
  ObjectState Eval(TimeValue t) override;
  void SetExtendedDisplay(int flags) override { extendedDisplay = flags; }
  int Display(TimeValue t, INode* node, ViewExp* vpt, int flags) override;
  int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
  void GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  void GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  // The creation callback the host's own creation uses (TeskCameraCreate.cpp).
  CreateMouseCallBack* GetCreateMouseCallBack() override;
  // The viewport transform at t: lens shifts as rows, film offsets as shear.
  Matrix3 viewportTM(TimeValue t);
  // The camera-state field of view at t (it encloses the frame moved by the film offsets).
  float stateFov(TimeValue t);

  // The renderer's brackets.
  void renderBegin(TUtils::TeskRenderer* renderer) override;
  void renderEnd(TUtils::TeskRenderer* renderer) override;
  void frameEnd(TUtils::TeskRenderer*) override { reported.clear(); }

  // The sampler's callbacks.
  void evalLensParams(double time, TUtils::LensParams& params, TUtils::TeskRenderer* renderer,
                      float focalOverride) override;
  int getShutterType() override;
  int getClipMode() override;
  float getNearClip(double time) override;
  float getFarClip(double time) override;
  float getTicksPerFrame() override;
  float getMetersPerUnit() override;
  float getSecondsPerTick() override { return 1.0f / 4800; }

  // The texture distortion.
  int mapPoint(double x, double y, double& outX, double& outY, int width, int height) override;
  int mapFilmPoint(double u, double v, double& outU, double& outV, int, int) override {
    outU = u;
    outV = v;
    return 1;
  }

  // The target distance at t (the cached one of a targeted camera, else the parameter).
  float targetDistanceAt(TimeValue t);
  // Shows d as the target distance in the basic rollout, when it is open.
  void showTargetDistance(float d);
  // The preset table's colour i, normalised to a largest component of 1.
  static Color presetColor(int i);
  // The black body at `kelvin` normalised to a largest component of 1.
  static Color temperatureColor(float kelvin);
  // The parameters replaced in this frame (each said once).
  const std::vector<std::string>& warnings() const { return reported.parameters(); }
  // The lens file's scratch buffer, which the lens-file dialog writes too.
  static constexpr int kLensPathBuffer = 512;
  char* lensFileScratch() { return lensScratch; }

  Texmap* distortionMap = nullptr;
  TUtils::LensParams lens;  // the last evaluation
  int fileVersion = kCameraFileVersion;
  int rendering = 0;
  float cachedTargetDistance = 200;
  TimeValue distortionMapTime = 0;
  int extendedDisplay = 0;  // as the host last handed them over

private:
  // A parameter whose value would divide by zero: said once a frame, its default used.
  void reportDivision(TUtils::TeskRenderer* renderer, const char* parameter, const char* replacement);
  // Sets p at the host's current time without animating it.
  void setQuietly(ParamID p, float value);
  void prepareDistortionMap(TimeValue t);
  // The lens-area (L) and photometric (P) choice of the current renderer.
  void exposureForm(bool& lensArea, bool& photometric);

  char lensScratch[kLensPathBuffer] = {};
  char lensPath[kLensPathBuffer] = {};
  bool guard = false;
  TUtils::DivisionReports reported;
};

// TeskIES: the host light "TeskIES" of teskieslight2011, a light with the
// distribution of an IES photometric file. Its parameter block (reference
// 0, 27 parameters) holds the switches, the file, the rotations, the
// shadows, the luminous shape and its override, the colour (or a colour
// temperature) and the luminous flux `power`; reference 1 is the viewport
// shading light, the host's photometric light set up with the same file,
// rotations, power, colour and switches, that the viewports shade with
// while enable_viewport_shading is on (TeskIESViewportLight.cpp). Beside
// the block the light keeps the profile of `ies_file` (IESProfile, the
// renderer's one reader), loaded through the host's file resolution as a
// photometric asset, with its loaded and error flags, the file's
// dimensions in metres and the file's base name.
//
// Parameter couplings run in NotifyRefChanged: a new file reloads the
// profile (and takes the file's flux as `power` when its base name
// changed), the shape parameters apply or undo the shape override, and a
// colour temperature writes its black-body colour into `color`. The
// viewports' light state is an omni light of `color` over its mean and of
// the flux in the scene's units (hostkit::lightStateIntensity). Saving
// writes the exclusion list (0x200) and the stored word (0x300); loading
// also reads an older file's node names (0x100); a post-load callback
// loads the profile again.
//
// A file that fails to load is said once on the host's debug output,
// naming the light and the file; the light then has no distribution.
//
// In the viewports (TeskIESViewport.cpp) the light draws an icon of its
// luminous shape, a short arrow along -z, its target line and, with
// `show_distribution`, the distribution web (19 x 19 directions, each as
// far out as the profile's intensity there, built on first use after the
// file changed), and answers hit tests and boxes. TeskIESCreate.cpp holds
// the create mode (a node at the click, a target where the drag ends) and
// the `targeted` switch on placed nodes; TeskIESRollout.cpp the rollout.
//
// Ownership: the light owns its profile; the host owns the references.
// Threads: the host's main thread; the render side reads the profile only
// after Update.
#pragma once
#include "host/framework/OneBlock.h"
#include "host/lights/framework/LightCreateCallback.h"
#include "lights/iesprofile/IESProfile.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/Mesh.h"
#include "platform/host/sdk/PostLoadCallback.h"
#include "platform/host/trender/TRenderLightInterface.h"

#include <cstdint>

struct HitRegion;
class IParamMap2;
class LightscapeLight;

enum TeskIESParam : ParamID {
  ies_enabled = 0,
  ies_ies_file = 1,
  ies_shadow_bias = 2,
  ies_cutoff = 3,
  ies_cast_shadows = 4,
  ies_use_light_shape = 5,
  ies_shape_subdivs = 6,
  ies_color_temperature = 7,
  ies_color = 8,
  ies_color_mode = 9,
  ies_power = 10,
  ies_targeted = 11,
  ies_target_distance = 12,
  ies_area_speculars = 13,
  ies_affect_diffuse = 14,
  ies_affect_specular = 15,
  ies_enable_viewport_shading = 16,
  ies_rotation_X = 17,
  ies_rotation_Y = 18,
  ies_rotation_Z = 19,
  ies_show_distribution = 20,
  ies_override_shape = 21,
  ies_shape = 22,
  ies_height = 23,
  ies_width = 24,
  ies_length = 25,
  ies_diameter = 26,
};

// color_mode's values.
enum TeskIESColorMode : int { iesColorByColor = 0, iesColorByTemperature = 1 };

// The luminous shapes (the `shape` list and the profile's shape codes).
enum TeskIESShape : int {
  iesPoint = 0, iesRectangle, iesCircle, iesSphere, iesVerticalCylinder, iesHorizontalCylinderLength,
  iesHorizontalCylinderWidth, iesEllipseLength, iesEllipseWidth, iesEllipsoidLength, iesEllipsoidWidth,
  iesShapeCount
};

class TeskIES : public hostkit::OneBlock<TUtils::TRenderLightInterface>, public PostLoadCallback {
public:
  // The name buffer's size (the base name of ies_file, cut to 899 characters).
  static constexpr int kNameBuffer = 900;

  TeskIES();
  ~TeskIES() override;
  static ClassDesc2* classDesc();

  // Host object protocol.
  Class_ID ClassID() override;
  void GetClassName(CStr& s) override { s = CStr("TeskIES"); }
  CStr SubAnimName(int i) override { return CStr(i == 0 ? "TeskIES Parameters" : ""); }
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle t) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  Interval ObjectValidity(TimeValue t) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  void EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) override;
  CreateMouseCallBack* GetCreateMouseCallBack() override;
  using TRenderLightInterface::GetInterface;
  BaseInterface* GetInterface(Interface_ID id) override;

  // The post-load callback: the profile again (power kept), the name
  // buffer, the viewport shading light.
  void proc(ILoad* iload) override;
  int Priority() override { return 9; }

  // The light's host operations (the table of GenLight's).
  RefResult EvalLightState(TimeValue t, Interval& valid, LightState* ls) override;
  GenLight* NewLight(int) override;
  void SetUseLight(int on) override;
  BOOL GetUseLight() override;
  void Enable(int on) override { SetUseLight(on); }
  // The light's descriptor for a render (TeskIESObjLightDesc); null when it cannot be made.
  ObjLightDesc* CreateLightDesc(INode* node, BOOL forceShadowBuffer = FALSE) override;
  using TRenderLightInterface::CreateLightDesc;
  void SetTDist(TimeValue t, float d) override;
  float GetTDist(TimeValue t, Interval& valid) override;
  void SetRayBias(TimeValue t, float f) override;
  float GetRayBias(TimeValue t, Interval& valid) override;
  void SetAffectDiffuse(BOOL on) override;
  BOOL GetAffectDiffuse() override;
  void SetAffectSpecular(BOOL on) override;
  BOOL GetAffectSpecular() override;
  Point3 GetRGBColor(TimeValue, Interval&) override { return Point3(1, 1, 1); }
  Point3 GetHSVColor(TimeValue, Interval&) override { return Point3(1, 1, 1); }
  float GetIntensity(TimeValue, Interval&) override { return 1; }
  float GetAtten(TimeValue, int, Interval&) override { return 1; }
  float GetDecayRadius(TimeValue, Interval&) override { return 1; }
  float GetShadMult(TimeValue, Interval&) override { return 1; }
  int GetShadow() override { return 1; }
  int GetOvershoot() override { return 1; }
  int GetShadowType() override { return 0xFFFF; }
  int Type() override { return DIRECT_LGT; }
  BOOL IsDir() override { return TRUE; }
  int GetSpotShape() override { return 1; }
  BOOL GetDecayType() override { return 2; }

  // The factor of the candela values at t: `power` over the file's flux (a
  // flux of 4 pi^2 without one), in the scene's units, times pi over the
  // exposure's physical scale.
  float intensityScale(TimeValue t);

  // The profile (IES profile in the host light).
  // Loads ies_file unless loaded; with setPower, takes the file's flux as power.
  void loadProfile(bool setPower);
  // The override's dimensions from the block when override_shape is on.
  void applyShapeOverride();
  // The base name of ies_file into the name buffer; whether it changed.
  bool updateFileName();
  // `targeted` makes or removes the target nodes of the light's nodes (TeskIESCreate.cpp).
  void setTargeted();
  // The viewport shading light after enable_viewport_shading: removed when
  // it is off; made when it is on and there is none, and then set up from
  // the block; an existing one is set up again unless `force` (a loaded or
  // cloned light keeps its own). When the host cannot make it, the light
  // answers the viewports itself.
  void syncViewportLight(bool force);
  // Reference 1 when it is the host's photometric light, else null.
  LightscapeLight* photometricLight();
  // The viewport shading light after a change of `changed` at t: color,
  // color_mode or color_temperature (its controllers, after the colour
  // rule), or a rotation. In "Temperature" mode the colour rule first gives
  // it the temperature and a white filter.
  void viewportLightColour(ParamID changed, TimeValue t);
  void viewportLightTemperature(TimeValue t);
  void viewportLightRotation(ParamID changed, TimeValue t);
  // Its web file after the profile loaded.
  void viewportLightWebFile();

  const TUtils::IESProfile& iesProfile() const { return profile; }
  TUtils::IESProfile& iesProfile() { return profile; }
  const char* fileName() const { return nameBuffer; }
  bool profileLoaded() const { return loadedFlag != 0; }
  bool profileFailed() const { return errorFlag != 0; }
  const float* fileDimensions() const { return fileDims; }

  // The viewports: the icon, arrow, target line and web; hit tests on them; boxes.
  int Display(TimeValue t, INode* node, ViewExp* vpt, int flags) override;
  int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
  void GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  void GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  // The distribution web of the profile (none without a usable profile).
  void buildDistributionMesh();
  const Mesh& distributionMesh() const { return webMesh; }
  bool distributionBuilt() const { return webBuilt; }
  float distributionScale() const { return webScale; }
  // tm with the web rotation (rotation_X, Y, Z at t) applied to its axis rows.
  Matrix3 webRotated(const Matrix3& tm, TimeValue t);

  // Targets: the target node of each of the light's nodes made or removed.
  void createTarget(TimeValue t);
  void removeTarget(TimeValue t);

  // The rollout: generated from the block with the "Exclude..." button.
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
  // Its rules while it is open (nothing without a map).
  void updateEnables(IParamMap2* map);
  void setFileButtonText(IParamMap2* map);
  // The open rollout after a change of p: the file button's text, the enable rules.
  void rolloutFollows(ParamID p);

  IParamMap2* rollout = nullptr;      // the open rollout's parameter map, or null
  GenLight* viewportLight = nullptr;  // reference 1
  uint32_t storedWord = 0;

private:
  void colourRule(ParamID changed, TimeValue t);
  // Sets reference 1 up from the block (values at time 0, times given as t).
  void configureViewportLight(TimeValue t);
  void shapeChanged();
  // Says a failed load once on the host's debug output, naming the light and the file.
  void reportLoadFailure(const char* message);

  // Draws into the viewport's window (in hit mode tested against its
  // region); whether it was hit.
  bool draw(TimeValue t, INode* node, ViewExp* vpt, bool hitMode, const HitRegion* region, bool abortOnHit);

  TUtils::IESProfile profile;
  float fileDims[3] = {0, 0, 0};
  int32_t loadedFlag = 0, errorFlag = 0;
  char nameBuffer[kNameBuffer] = {};
  Mesh webMesh;
  bool webBuilt = false;
  float webScale = 0;
};

// The web rotation's matrix at t: rotation_X, then rotation_Y and rotation_Z
// negated, in degrees (rows: what each new axis takes of the old ones).
void teskIESWebRotation(IParamBlock2* pb, TimeValue t, double R[3][3]);

// The library's last-file buffer (what the file dialog opens with): the
// path last given to a light, cut to the buffer.
const char* teskIESLastFile();
void rememberTeskIESFile(const char* path);

class Pb2ExtraControl;
// The rollout's "Exclude..." button and its control number.
Pb2ExtraControl* teskIESExcludeButton();
int teskIESExcludeControl();

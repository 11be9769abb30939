/*
 * Keeps a photometric light's settings in one flat block, Held, and logs setter calls to `calls`.
 * Most setters go through keep, which stores the value and then appends its line; the web file,
 * the filter colour and the controllers log through record directly. Getters, EvalLightState and
 * Save read the stored values back, so the time passed to a setter or getter plays no part.
 * Loading and cloning write the fields directly and therefore leave no lines in the log.
 */
#include "platform/host/sdk/LightscapeLight.h"

#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/Control.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/RemapDir.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr USHORT kSettingsChunk = 0x100, kWebFileChunk = 0x110;
// The block is written to file as raw bytes: seven integers and nine floats, 64 bytes. Adding,
// removing or reordering a field changes the saved format, and Load refuses a chunk of another
// size.
static_assert(sizeof(LightscapeLight::Held) == 16 * 4, "the settings chunk holds 16 four-byte values");

// The controller slots take controllers of their value's kind only.
bool takes(int slot, RefTargetHandle t) {
  // Null passes for either slot, which is how a controller is taken off. Slot 0 wants a float
  // controller for the temperature, slot 1 a Point3 controller for the colour.
  return !t || t->SuperClassID() == (slot == 0 ? CTRL_FLOAT_CLASS_ID : CTRL_POINT3_CLASS_ID);
}

class LightscapeLightClassDesc : public ClassDesc {
public:
  int IsPublic() override { return FALSE; }
  Animatable* Create(BOOL) override { return new LightscapeLight; }
  const MCHAR* ClassName() override { return "LightscapeLight"; }
  SClass_ID SuperClassID() override { return LIGHT_CLASS_ID; }
  Class_ID ClassID() override { return lightscapeLightClassID(); }
  const MCHAR* Category() override { return "Photometric"; }
};

}  // namespace

LightscapeLight::LightscapeLight() = default;
LightscapeLight::~LightscapeLight() = default;

void LightscapeLight::record(const char* call, double value) {
  char text[96];
  std::snprintf(text, sizeof text, "%s %g", call, value);
  calls.emplace_back(text);
}

// Callers pass switches already reduced to 0 or 1, so SetShadow(5) stores 1 and logs "SetShadow
// 1".
void LightscapeLight::keep(int32_t& field, int value, const char* call) {
  field = value;
  record(call, value);
}

void LightscapeLight::keep(float& field, float value, const char* call) {
  field = value;
  record(call, value);
}

void LightscapeLight::record(const char* call, const std::string& value) { calls.push_back(std::string(call) + " " + value); }

RefTargetHandle LightscapeLight::GetReference(int i) {
  if (i == 0) return kelvinControl;
  return i == 1 ? filterControl : nullptr;
}

// A controller of the wrong kind leaves the slot as it was. The check must come before the casts,
// which are unchecked.
void LightscapeLight::SetReference(int i, RefTargetHandle t) {
  if (!takes(i, t)) return;
  if (i == 0) kelvinControl = static_cast<Control*>(t);
  if (i == 1) filterControl = static_cast<Control*>(t);
}

// The copy gets the values, web file and exclusion list directly, while its controllers come from
// the remap, which decides which clone stands for each one. The copy's `calls` starts empty.
ReferenceTarget* LightscapeLight::Clone(RemapDir& remap) {
  auto* copy = new LightscapeLight;
  copy->held = held;
  copy->webFile = webFile;
  copy->exclusion = exclusion;
  BaseClone(this, copy, remap);
  copy->ReplaceReference(0, remap.CloneRef(kelvinControl));
  copy->ReplaceReference(1, remap.CloneRef(filterControl));
  return copy;
}

// Each chunk is closed before its result is looked at, so a failed write still leaves BeginChunk
// and EndChunk paired. If the settings fail, the web file's name is not attempted.
IOResult LightscapeLight::Save(ISave* isave) {
  ULONG n = 0;
  isave->BeginChunk(kSettingsChunk);
  IOResult r = isave->Write(&held, sizeof held, &n);
  isave->EndChunk();
  if (r != IO_OK) return r;
  isave->BeginChunk(kWebFileChunk);
  r = isave->WriteCString(webFile.GetFileName().c_str());
  isave->EndChunk();
  return r;
}

// Chunks may come in either order and unknown ones are skipped. A missing chunk leaves its part of
// the light as it was, the defaults on a new light.
IOResult LightscapeLight::Load(ILoad* iload) {
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    IOResult read = IO_OK;
    if (iload->CurChunkID() == kSettingsChunk) {
      ULONG n = 0;
      // The length is checked before reading, so a chunk of any size but 64 bytes ends the load
      // with IO_ERROR and `held` untouched.
      read = iload->CurChunkLength() == sizeof held ? iload->Read(&held, sizeof held, &n) : IO_ERROR;
    } else if (iload->CurChunkID() == kWebFileChunk) {
      char* name = nullptr;
      read = iload->ReadCStringChunk(&name);
      if (read == IO_OK) webFile = MaxSDK::AssetManagement::assetOf(name, MaxSDK::AssetManagement::kPhotometricAsset);
    }
    iload->CloseChunk();
    if (read != IO_OK) return read;
  }
  // The loop ends on the first result other than IO_OK; only IO_END means that the chunks ran out
  // normally.
  return r == IO_END ? IO_OK : IO_ERROR;
}

// The parts are members of the light, so the pointers returned are valid only as long as it lives.
BaseInterface* LightscapeLight::GetInterface(Interface_ID id) {
  if (id == shading1.id) return &shading1;
  if (id == shading2.id) return &shading2;
  return GenLight::GetInterface(id);
}

// The colour is the filter colour alone; the held temperature does not enter it. The validity
// interval is left as the caller passed it, and the transform is set to identity.
RefResult LightscapeLight::EvalLightState(TimeValue, Interval&, LightState* ls) {
  if (!ls) return REF_FAIL;
  ls->type = OMNI_LGT;
  ls->tm = Matrix3();
  ls->on = held.on ? TRUE : FALSE;
  ls->color = Color(held.filter[0], held.filter[1], held.filter[2]);
  ls->intens = held.intensity;
  ls->shadow = held.shadow ? TRUE : FALSE;
  ls->affectDiffuse = held.affectDiffuse ? TRUE : FALSE;
  ls->affectSpecular = held.affectSpecular ? TRUE : FALSE;
  // The field is answered only when the caller put the asking value there; any other value stays.
  if (ls->extra == LIGHT_STATE_EXTRA_ASKED) ls->extra = LIGHT_STATE_EXTRA_SERVED;
  return REF_SUCCEED;
}

void LightscapeLight::SetUseLight(int on) { keep(held.on, on ? 1 : 0, "SetUseLight"); }
void LightscapeLight::SetIntensity(TimeValue, float f) { keep(held.intensity, f, "SetIntensity"); }
void LightscapeLight::SetShadow(int on) { keep(held.shadow, on ? 1 : 0, "SetShadow"); }
void LightscapeLight::SetAffectDiffuse(BOOL on) { keep(held.affectDiffuse, on ? 1 : 0, "SetAffectDiffuse"); }
void LightscapeLight::SetAffectSpecular(BOOL on) { keep(held.affectSpecular, on ? 1 : 0, "SetAffectSpecular"); }
void LightscapeLight::SetTDist(TimeValue, float d) { keep(held.targetDistance, d, "SetTDist"); }
void LightscapeLight::SetDistribution(DistTypes kind) { keep(held.distribution, kind, "SetDistribution"); }
void LightscapeLight::SetWebFile(const MaxSDK::AssetManagement::AssetUser& file) {
  webFile = file;
  record("SetWebFile", file.GetFileName());
}
void LightscapeLight::SetWebRotateX(float degrees) { keep(held.rotation[0], degrees, "SetWebRotateX"); }
void LightscapeLight::SetWebRotateY(float degrees) { keep(held.rotation[1], degrees, "SetWebRotateY"); }
void LightscapeLight::SetWebRotateZ(float degrees) { keep(held.rotation[2], degrees, "SetWebRotateZ"); }
void LightscapeLight::SetIntensityType(IntensityType kind) { keep(held.intensityType, kind, "SetIntensityType"); }
void LightscapeLight::SetUseKelvin(BOOL on) { keep(held.useKelvin, on ? 1 : 0, "SetUseKelvin"); }
void LightscapeLight::SetKelvin(TimeValue, float kelvin) { keep(held.kelvin, kelvin, "SetKelvin"); }
// Three values make one log line, such as "SetRGBFilter 1,0.5,0", so this bypasses keep.
void LightscapeLight::SetRGBFilter(TimeValue, const Point3& rgb) {
  held.filter[0] = rgb.x, held.filter[1] = rgb.y, held.filter[2] = rgb.z;
  char text[96];
  std::snprintf(text, sizeof text, "%g,%g,%g", rgb.x, rgb.y, rgb.z);
  record("SetRGBFilter", text);
}
Point3 LightscapeLight::GetRGBFilter(TimeValue, Interval&) const { return Point3(held.filter[0], held.filter[1], held.filter[2]); }

// Only the presence of a controller is logged, not which one. The slot is changed through
// ReplaceReference, which keeps the reference bookkeeping in step with the pointer.
void LightscapeLight::SetKelvinControl(Control* c) {
  record("SetKelvinControl", c ? "a controller" : "none");
  ReplaceReference(0, c);
}
void LightscapeLight::SetFilterControl(Control* c) {
  record("SetFilterControl", c ? "a controller" : "none");
  ReplaceReference(1, c);
}

// One descriptor is built on the first call and shared by all callers, who must not delete it.
ClassDesc* lightscapeLightClassDesc() {
  static LightscapeLightClassDesc desc;
  return &desc;
}

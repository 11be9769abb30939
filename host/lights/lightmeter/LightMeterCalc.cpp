// The measurement: bakes of a temporary measuring plane through a renderer
// of its own, turned into the meter's tables. Everything it puts into the
// scene or switches off is put back by MeterCalculation's destructor, on
// every way out.
#include "host/lights/lightmeter/LightMeter.h"

#include "framework/base/Matrix.h"
#include "platform/host/sdk/BakeElement.h"
#include "platform/host/sdk/Bitmap.h"
#include "platform/host/sdk/GenLight.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Mtl.h"
#include "platform/host/sdk/Renderer.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/host/sdk/ToneOperator.h"

#include <array>
#include <cmath>
#include <vector>

namespace {

Class_ID teskRendererClassID() { return Class_ID(0x73bab286, 0x77f8fd0c); }
Class_ID totalElementClassID() { return Class_ID(0x10054126, 0x71c716c7); }
Class_ID directElementClassID() { return Class_ID(0x72235166, 0x2f165f0f); }
Class_ID whiteMaterialClassID() { return Class_ID(0x37bf3f2f, 0x7034695c); }
Class_ID skyClassID() { return Class_ID(0x48480b4e, 0x62ff5a90); }

// The element parameter set to 0 before the bakes.
constexpr ParamID kElementSwitch = 8;
// The bitmap the bakes render into: flags and custom flag.
constexpr DWORD kBitmapFlags = 2, kBitmapCustomFlag = 0;
// The tilt of the second and third measuring orientations (radians).
constexpr float kTilt = 0.05f;
constexpr int kOrientations = 3;
// The physical scale without an exposure control.
constexpr float kDefaultPhysicalScale = 1500;
// The horizontal illuminance of the overcast sky (the sky map's default), in lux.
constexpr float kOvercastLux = 25000;
// The overcast sky: no sun of its own, the overcast model.
constexpr int kManualSunNode = 1, kOvercastSkyModel = 2;
// What the renderer is told for a bake.
constexpr int kImageSampler = 0, kGIOn = 1, kBruteForceGI = 2, kGISubdivs = 100, kGIDepth = 50;
constexpr float kViewFOV = 1.0f, kViewNear = 0.1f, kViewFar = 1000000.0f;

enum Quantity { kTotalLight = 0, kDirectLight = 1, kIndirectLight = 2, kQuantities = 3 };

Point3 orientation(int r) {
  if (r == 1) return Point3(std::sin(kTilt), 0, std::cos(kTilt));
  if (r == 2) return Point3(0, std::sin(kTilt), std::cos(kTilt));
  return Point3(0, 0, 1);
}

// The first of the object's blocks with a parameter of that name, or null.
IParamBlock2* blockWith(Animatable* object, const char* name, ParamID& id) {
  for (int i = 0; object && i < object->NumParamBlocks(); i++) {
    IParamBlock2* b = object->GetParamBlock(i);
    const int index = b && b->GetDesc() ? b->GetDesc()->NameToIndex(name) : -1;
    if (index < 0) continue;
    id = b->GetDesc()->IndextoID(index);
    return b;
  }
  return nullptr;
}

// Sets the parameter at time 0; false (nothing set) when the object has none of that name.
template <class Value>
bool setByName(Animatable* object, const char* name, Value v) {
  ParamID id = -1;
  IParamBlock2* b = blockWith(object, name, id);
  return b && b->SetValue(id, 0, v);
}

ToneOperator* exposureControl() {
  auto* tones = static_cast<ToneOperatorInterface*>(GetCOREInterface(toneOperatorInterfaceID()));
  return tones ? tones->GetToneOperator() : nullptr;
}

void lightsDepthFirst(INode* node, std::vector<LightObject*>& lights) {
  if (!node) return;
  Object* object = node->GetObjectRef();
  Object* base = object ? object->FindBaseObject() : nullptr;
  if (base && base->SuperClassID() == LIGHT_CLASS_ID) lights.push_back(static_cast<LightObject*>(base));
  for (int i = 0; i < node->NumberOfChildren(); i++) lightsDepthFirst(node->GetChildNode(i), lights);
}

// One measurement of `meter` at `node`. The constructor changes nothing;
// run() makes the plane, renderer and elements and bakes; the destructor
// takes them away and puts back the lights, the exposure control, the
// selection and theHold. The meter's tables change only when every bake
// rendered.
class MeterCalculation {
public:
  MeterCalculation(LightMeter& meter, Interface& core, INode& node) : meter(meter), core(core), node(node) {}
  MeterCalculation(const MeterCalculation&) = delete;
  MeterCalculation& operator=(const MeterCalculation&) = delete;
  ~MeterCalculation();
  bool run();

private:
  bool setUp();
  // One bake at the current time; false when the renderer did not render it.
  bool bake();
  // Row buffers of both elements' bitmaps into E[*][r] (the total element only: daylight).
  void readOrientation(int r);
  void readDaylight();
  void commit();

  LightMeter& meter;
  Interface& core;
  INode& node;
  TimeValue t = 0;
  int n = 0, m = 0;
  bool suspended = false;
  Renderer* renderer = nullptr;
  bool opened = false;
  RendPlane* plane = nullptr;
  INode* planeNode = nullptr;
  MaxBakeElement* total = nullptr;
  MaxBakeElement* direct = nullptr;
  Bitmap* bitmap = nullptr;
  Texmap* sky = nullptr;
  bool skyTaken = false;  // the renderer's block holds it (and deletes it with itself)
  std::vector<INode*> selection;
  std::vector<LightObject*> switchedOff;
  ToneOperator* exposure = nullptr;
  BOOL exposureWasActive = FALSE;
  float scale = kDefaultPhysicalScale;
  // E[k][r][p] and the daylight factors, committed together.
  std::array<std::array<std::vector<float>, kOrientations>, kQuantities> sums;
  std::vector<float> daylight;
};

bool MeterCalculation::setUp() {
  IParamBlock2* pb = meter.pblock2;
  t = core.GetTime();
  n = pb->GetInt(lm_wsegs, 0);
  m = pb->GetInt(lm_lsegs, 0);
  if (n < 2 || m < 2) return false;
  theHold.Suspend();
  suspended = true;
  renderer = static_cast<Renderer*>(core.CreateInstance(RENDERER_CLASS_ID, teskRendererClassID()));
  plane = static_cast<RendPlane*>(core.CreateInstance(GEOMOBJECT_CLASS_ID, RendPlane::descriptor()->ClassID()));
  if (!renderer || !plane) return false;
  plane->wPoints = n, plane->lPoints = m;
  plane->width = pb->GetFloat(lm_width, t) * float(n) / float(n - 1);
  plane->length = pb->GetFloat(lm_length, t) * float(m) / float(m - 1);
  for (int i = 0; i < core.GetSelNodeCount(); i++) selection.push_back(core.GetSelNode(i));
  planeNode = core.CreateObjectNode(plane);
  if (!planeNode) return false;
  planeNode->SetNodeTM(t, node.GetObjectTM(t));
  planeNode->SetMtl(static_cast<Mtl*>(core.CreateInstance(MATERIAL_CLASS_ID, whiteMaterialClassID())));
  planeNode->SetVisibility(t, 0);
  core.SelectNode(planeNode, 1);
  plane->BuildMesh(t);

  auto* bake = static_cast<INodeBakeProperties*>(planeNode->GetInterface(nodeBakePropertiesInterfaceID()));
  if (!bake) return false;
  bake->SetBakeEnabled(TRUE);
  for (auto [element, id] : {std::pair{&total, totalElementClassID()}, std::pair{&direct, directElementClassID()}}) {
    auto* e = static_cast<MaxBakeElement*>(core.CreateInstance(BAKE_ELEMENT_CLASS_ID, id));
    if (!e) continue;
    if (IParamBlock2* b = e->GetParamBlock(0)) b->SetValue(kElementSwitch, t, 0);
    if (bake->AddBakeElement(e)) *element = e;
    else e->DeleteMe();
  }
  BitmapInfo info;
  info.SetType(BMM_FLOAT_RGBA_32), info.SetWidth(n), info.SetHeight(m);
  info.SetFlags(kBitmapFlags), info.SetCustomFlag(kBitmapCustomFlag);
  bitmap = TheManager->Create(&info);
  setByName(renderer, "imageSampler_type", kImageSampler);
  setByName(renderer, "gi_on", kGIOn);
  setByName(renderer, "gi_primary_type", kBruteForceGI);
  setByName(renderer, "gi_secondary_type", kBruteForceGI);
  setByName(renderer, "dmcgi_subdivs", kGISubdivs);
  setByName(renderer, "dmcgi_depth", kGIDepth);

  if ((exposure = exposureControl())) {
    Interval valid = FOREVER;
    scale = exposure->GetPhysicalUnit(t, valid);
    exposureWasActive = exposure->Active(t);
    exposure->SetActive(FALSE, t);
  }
  for (auto& quantity : sums)
    for (auto& values : quantity) values.assign(size_t(n * m), 0.0f);
  daylight.assign(size_t(n * m), 0.0f);
  return true;
}

bool MeterCalculation::bake() {
  RendParams rp;
  core.SetupRendParams(rp, nullptr, RENDTYPE_BAKE_SEL);
  rp.width = n, rp.height = m;
  FrameRendParams frp;
  frp.globalLightLevel = Color(1, 1, 1);
  frp.frameDuration = 1, frp.relSubFrameDuration = 1;
  ViewParams view;
  view.projType = PROJ_PERSPECTIVE;
  view.fov = kViewFOV, view.nearRange = kViewNear, view.farRange = kViewFar;
  opened = renderer->Open(core.GetRootNode(), nullptr, &view, rp, nullptr) != 0;
  const bool rendered = opened && renderer->Render(t, bitmap, frp, nullptr, nullptr, &view) != 0;
  if (opened) renderer->Close(nullptr);
  opened = false;
  return rendered;
}

void MeterCalculation::readOrientation(int r) {
  Bitmap* a = total ? total->GetRenderBitmap() : nullptr;
  Bitmap* b = direct ? direct->GetRenderBitmap() : nullptr;
  if (!a || !b) return;
  std::vector<BMM_Color_fl> rowA(static_cast<size_t>(n)), rowB(static_cast<size_t>(n));
  for (int y = 0; y < m; y++) {
    const int na = a->GetLinearPixels(0, y, n, rowA.data()), nb = b->GetLinearPixels(0, y, n, rowB.data());
    for (int x = 0; x < na && x < nb; x++) {
      const size_t p = size_t((m - 1 - y) * n + x);
      const float e0 = rowA[size_t(x)].r + rowA[size_t(x)].g + rowA[size_t(x)].b;
      const float e1 = rowB[size_t(x)].r + rowB[size_t(x)].g + rowB[size_t(x)].b;
      sums[kTotalLight][size_t(r)][p] = e0;
      sums[kDirectLight][size_t(r)][p] = e1;
      sums[kIndirectLight][size_t(r)][p] = e0 - e1;
    }
  }
}

void MeterCalculation::readDaylight() {
  Bitmap* a = total ? total->GetRenderBitmap() : nullptr;
  if (!a) return;
  std::vector<BMM_Color_fl> row(static_cast<size_t>(n));
  for (int y = 0; y < m; y++) {
    const int count = a->GetLinearPixels(0, y, n, row.data());
    for (int x = 0; x < count; x++) {
      const float sum = row[size_t(x)].r + row[size_t(x)].g + row[size_t(x)].b;
      daylight[size_t((m - 1 - y) * n + x)] = 100 * scale / 3 * sum / kOvercastLux;
    }
  }
}

bool MeterCalculation::run() {
  if (!setUp()) return false;
  Mesh& mesh = plane->mesh;
  for (int r = 0; r < kOrientations; r++) {
    mesh.buildNormals();
    for (int v = 0; v < mesh.numNormals(); v++) mesh.getNormal(v) = orientation(r);
    if (!bake()) return false;
    readOrientation(r);
  }
  // The daylight pass: the overcast sky alone (the plane keeps the last orientation).
  std::vector<LightObject*> lights;
  lightsDepthFirst(core.GetRootNode(), lights);
  for (LightObject* light : lights)
    if (light->GetUseLight()) {
      light->SetUseLight(FALSE);
      switchedOff.push_back(light);
    }
  if ((sky = static_cast<Texmap*>(core.CreateInstance(TEXMAP_CLASS_ID, skyClassID())))) {
    setByName(sky, "manual_sun_node", kManualSunNode);
    setByName(sky, "sky_model", kOvercastSkyModel);
  }
  setByName(renderer, "environment_gi_on", 1);
  setByName(renderer, "environment_gi_map_on", 1);
  skyTaken = sky && setByName(renderer, "environment_gi_map", sky);
  if (!bake()) return false;
  readDaylight();
  commit();
  return true;
}

void MeterCalculation::commit() {
  IParamBlock2* pb = meter.pblock2;
  const int count = n * m;
  static const ParamID values[] = {lm_total, lm_direct, lm_indirect};
  static const ParamID directions[] = {lm_total_dir, lm_direct_dir, lm_indirect_dir};
  for (ParamID id : {lm_total, lm_direct, lm_indirect, lm_daylight, lm_total_dir, lm_direct_dir, lm_indirect_dir})
    pb->SetCount(id, count);
  // The direction V solves orientation(r) . V = E[k][r] for the three
  // orientations: V = M^-1 E, M's rows the orientations.
  TUtils::Matrix rows;
  for (int r = 0; r < kOrientations; r++) {
    const Point3 o = orientation(r);
    rows.setRow(r, TUtils::Vector(o.x, o.y, o.z));
  }
  TUtils::Matrix inverse = TUtils::Matrix::identity();
  rows.tryInverse(inverse);  // the three orientations are never coplanar
  for (int k = 0; k < kQuantities; k++)
    for (int p = 0; p < count; p++) {
      const auto& e = sums[size_t(k)];
      const TUtils::Vector v = inverse * TUtils::Vector(e[0][size_t(p)], e[1][size_t(p)], e[2][size_t(p)]);
      const float length = v.length();
      const Point3 d = length > 0 ? Point3(v.x / length, v.y / length, v.z / length) : Point3(0, 0, 0);
      pb->SetValue(values[k], t, scale / 3 * e[0][size_t(p)], p);
      pb->SetValue(directions[k], t, d, p);
    }
  for (int p = 0; p < count; p++) pb->SetValue(lm_daylight, t, daylight[size_t(p)], p);
  pb->SetValue(lm_node_name, 0, node.GetName());
}

MeterCalculation::~MeterCalculation() {
  if (opened && renderer) renderer->Close(nullptr);
  for (LightObject* light : switchedOff) light->SetUseLight(TRUE);
  if (exposure) exposure->SetActive(exposureWasActive, t);
  // The plane's node takes its object, material and bake elements with it.
  if (planeNode) core.DeleteNode(planeNode, TRUE);
  else if (plane) plane->DeleteMe();
  if (planeNode || !selection.empty()) {
    core.ClearNodeSelection(FALSE);
    for (INode* selected : selection) core.SelectNode(selected, 0);
  }
  if (bitmap) bitmap->DeleteThis();
  core.RedrawViews(t);
  if (renderer) renderer->DeleteMe();
  if (sky && !skyTaken) sky->DeleteMe();
  if (suspended) theHold.Resume();
}

}  // namespace

void LightMeter::Calculate(INode* node) {
  if (!node || !pblock2) return;
  Interface* core = GetCOREInterface();
  Renderer* current = core ? core->GetCurrentRenderer() : nullptr;
  if (!current || current->ClassID() != teskRendererClassID()) {
    MessageBoxA(nullptr, "No Tesk renderer found", "TeskLightMeter", MB_OK);
    return;
  }
  MeterCalculation calculation(*this, *core, *node);
  if (!calculation.run())
    core->DebugPrint("TeskLightMeter: the measurement at %s failed; the tables keep their values\n", node->GetName());
}

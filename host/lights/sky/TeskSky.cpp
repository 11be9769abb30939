/*
 * Works in two phases around one shared model. Update gathers the sun and atmosphere values,
 * either from the map's own block or from a sun found by walking the scene's nodes, and has the
 * model built from them; EvalColor then turns a view ray into a direction and only reads that
 * model. A changed parameter merely marks the result invalid, so the old model stays in use until
 * the next Update. Loading starts from version 0, takes the stored version if there is one, and
 * lets proc convert older settings once everything is read.
 */
#include "host/lights/sky/TeskSky.h"

#include "host/framework/HostLibrary.h"
#include "host/framework/SkelTexParamDlg.h"
#include "host/lights/framework/LightUnits.h"
#include "host/lights/sky/TeskSun.h"
#include "platform/core/TeskContext.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Modifier.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <numbers>

namespace {

// The first sky of a library run prepares the block's descriptor.
bool skyDescriptorReady = false;

// Directions below this height see the horizon's colour.
constexpr float kHorizonLift = 0.001f;

// The object at the bottom of a node's modifier stack.
Object* baseObjectOf(INode* node) {
  Object* o = node->GetObjectRef();
  while (o && o->SuperClassID() == GEN_DERIVOB_CLASS_ID) o = static_cast<IDerivedObject*>(o)->GetObjRef();
  return o;
}

TeskSun* sunOf(INode* node) {
  // The class id is compared before the cast, so a null node, a node without an object and an
  // object of another class all give null.
  Object* o = node ? baseObjectOf(node) : nullptr;
  return o && o->ClassID() == TeskSun::classDesc()->ClassID() ? static_cast<TeskSun*>(o) : nullptr;
}

// Depth first, children last to first: the first enabled sun, and the first met.
INode* searchSuns(INode* node, INode*& firstMet) {
  // The caller passes firstMet as null; it is set once and serves as the fallback when no sun is
  // enabled. With children [A enabled, B disabled], B is visited first and becomes firstMet, but A
  // is returned. A sun without a block can only be the fallback.
  if (TeskSun* sun = sunOf(node)) {
    if (!firstMet) firstMet = node;
    if (sun->pblock && sun->pblock->GetInt(sun_enabled, 0)) return node;
  }
  for (int i = node->NumberOfChildren() - 1; i >= 0; i--)
    if (INode* found = searchSuns(node->GetChildNode(i), firstMet)) return found;
  return nullptr;
}

TUtils::Vector skyVector(const Point3& p) { return TUtils::Vector(p.x, p.y, p.z); }

}  // namespace

void prepareTeskSkyDescriptor();

TeskSky::TeskSky() {
  // The descriptor has to be prepared before MakeAutoParamBlocks, which creates the block from it.
  if (!skyDescriptorReady) {
    prepareTeskSkyDescriptor();
    skyDescriptorReady = true;
  }
  classDesc()->MakeAutoParamBlocks(this);
}

TeskSky::~TeskSky() { TUtils::deleteSunLightData(model); }

Class_ID TeskSky::ClassID() { return classDesc()->ClassID(); }

void TeskSky::SetReference(int i, RefTargetHandle t) {
  // Null is accepted so that the reference can be cleared; a target that is not a parameter block,
  // or another index, is ignored.
  if (i == 0 && (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID)) pblock = static_cast<IParamBlock2*>(t);
}

RefResult TeskSky::NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) {
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  validity = NEVER;
  if (pblock && target == pblock) classDesc()->InvalidateUI(pblock->GetDesc(), pblock->LastNotifyParamID());
  return REF_SUCCEED;
}

ReferenceTarget* TeskSky::Clone(RemapDir& remap) {
  // The model, the sun node and the record are not copied. The clone starts with a null model and
  // needs its own Update; sharing the pointer would make both destructors free the same model.
  auto* copy = new TeskSky;
  *static_cast<MtlBase*>(copy) = *this;
  BaseClone(this, copy, remap);
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  copy->validity = NEVER;
  copy->version = version;
  return copy;
}

INode* TeskSky::findSceneSun() {
  INode* root = GetCOREInterface() ? GetCOREInterface()->GetRootNode() : nullptr;
  if (!root) return nullptr;
  INode* firstMet = nullptr;
  INode* enabled = searchSuns(root, firstMet);
  return enabled ? enabled : firstMet;
}

void TeskSky::Update(TimeValue t, Interval& valid) {
  // Starts as the single instant t, and intersecting can only narrow it. The block's own intervals
  // can therefore go to scratch and be dropped.
  validity = Interval(t, t);
  params = TUtils::SunSkyParams();
  if (pblock && pblock->GetInt(sky_manual_sun_node, 0)) {
    IParamBlock2* pb = pblock;
    sunNode = pb->GetINode(sky_sun_node, 0);
    // The atmosphere is the block's at 0: its animation does not reach the sky.
    params.turbidity = pb->GetFloat(sky_sun_turbidity, 0);
    params.ozone = pb->GetFloat(sky_sun_ozone, 0);
    params.waterVapour = pb->GetFloat(sky_sun_water, 0);
    Interval scratch = FOREVER;
    Color filter(1, 1, 1);
    pb->GetValue(sky_sun_intensity_multiplier, t, params.intensityMultiplier, scratch);
    pb->GetValue(sky_sun_size_multiplier, t, params.sizeMultiplier, scratch);
    pb->GetValue(sky_sun_filter_color, t, filter, scratch);
    params.filterColor = TUtils::Color(filter.r, filter.g, filter.b);
    pb->GetValue(sky_sun_invisible, t, params.invisible, scratch);
    pb->GetValue(sky_sky_model, t, params.skyModel, scratch);
    pb->GetValue(sky_indirect_horiz_illum, t, params.horizIllum, scratch);
    readRendererFlags(params);
    params.sunDir = TUtils::Vector(0, 0, 1);
    if (sunNode) {
      Interval tmValid = FOREVER;
      const TUtils::Vector z = skyVector(VectorTransform(sunNode->GetNodeTM(t, &tmValid), Point3(0, 0, 1)));
      validity &= tmValid;
      // A node whose transform collapses its Z axis to zero length keeps the zenith set above,
      // since a zero vector cannot be normalised.
      if (z.lengthSqr() > 0) params.sunDir = TUtils::normalize(z);
    }
  } else {
    sunNode = findSceneSun();
    if (sunNode) {
      params = TUtils::SunSkyParams();
      if (TeskSun* sun = sunOf(sunNode)) sun->fillSunSkyParams(sunNode, t, params, validity);
    }
  }
  valid &= validity;
  // Done after both branches, because either may set the flag. A scene scale of 1 gives about
  // 3.1416, and a scale of 2 half of that.
  if (params.physicalScaleFlag)
    params.photometricScale = std::numbers::pi_v<float> / hostkit::scenePhysicalScale(t);
  TUtils::ensureSkyData(model, params, 0);
}

Interval TeskSky::Validity(TimeValue t) {
  // Asking for the validity runs a full Update, which replaces the record and may rebuild the
  // model, so it must not overlap with evaluation on other threads.
  Interval scratch = FOREVER;
  Update(t, scratch);
  return validity;
}

void TeskSky::Reset() {
  validity = NEVER;
  classDesc()->Reset(this, TRUE, TRUE);
}

ParamDlg* TeskSky::CreateParamDlg(HostWindow* editor, IMtlParams* imp) {
  return new hostkit::SkelTexParamDlg(this, editor, imp, "TeskSky Parameters", hostkit::moduleHandle());
}

TUtils::Color evalSkyColor(const TUtils::_SkyData* model, const TUtils::Vector& d, float density, int noDisc) {
  // The renderer's sky is the one model: the host sky evaluates it the same way.
  return model ? model->evalDir(d, density, noDisc) : TUtils::Color(0, 0, 0);
}

AColor TeskSky::EvalColor(ShadeContext& sc) {
  TUtils::Vector d = skyVector(sc.VectorTo(sc.V(), REF_WORLD));
  if (d.lengthSqr() <= 0) return AColor(0, 0, 0, 1);
  d = TUtils::normalize(d);
  // Lifting z alone changes the length, hence the second normalisation: (0.8, 0, -0.6) becomes
  // (0.8, 0, 0.001), then about (1, 0, 0.00125).
  if (d.z < kHorizonLift) d = TUtils::normalize(TUtils::Vector(d.x, d.y, kHorizonLift));
  float density = 0;
  int noDisc = 0;
  if (TUtils::TeskContext* rc = TUtils::teskContextOf(sc)) {
    density = rc->sampleProbability;
    noDisc = (rc->rayFlags & TUtils::rayFlagGI) != 0;
  }
  const TUtils::Color c = evalSkyColor(model, d, density, noDisc);
  return AColor(c.r, c.g, c.b, 1);
}

IOResult TeskSky::Save(ISave* isave) {
  const IOResult r = SkeletonTexmap::Save(isave);
  if (r != IO_OK) return r;
  isave->BeginChunk(kVersionChunk);
  ULONG written = 0;
  const IOResult w = isave->Write(&version, sizeof version, &written);
  // The chunk is closed even when the write failed, so that chunks stay paired, and the error is
  // returned afterwards.
  isave->EndChunk();
  return w;
}

IOResult TeskSky::loadChunk(ILoad* iload, USHORT id) {
  if (id != kVersionChunk) return IO_OK;
  ULONG got = 0;
  uint32_t v = 0;
  // A version of another size is no version of this map.
  if (iload->CurChunkLength() != sizeof v || iload->Read(&v, sizeof v, &got) != IO_OK || got != sizeof v)
    return IO_ERROR;
  version = v;
  return IO_OK;
}

void TeskSky::proc(ILoad*) {
  if (!pblock) return;
  // Version 0 stored the manual flag with the opposite meaning, so it is flipped: 1 becomes 0 and
  // 0 becomes 1. Raising version in the same step matters because a second flip would undo the
  // first. There is no else, so such a sky goes on through the next step and ends at version 2.
  if (version == 0) {
    version = 1;
    pblock->SetValue(sky_manual_sun_node, 0, pblock->GetInt(sky_manual_sun_node, 0) ? 0 : 1);
  }
  if (version == 1) {
    version = kCurrentVersion;
    pblock->SetValue(sky_legacy_model, 0, 1);
  }
}

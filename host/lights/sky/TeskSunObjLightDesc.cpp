/*
 * Turns a TeskSun's parameters into lighting for one render and passes the shading work on to
 * SunLightOps. CreateLightDesc makes the descriptor, and Update must then run before any shading,
 * because it fills the params, flags and model that the other methods read. Direct light, the
 * host's Illuminate, photons and new samplers pass through lit(), so a sun that is off, or has no
 * model yet, contributes nothing. The pdf queries and sampler release need only the model.
 */
#include "host/lights/sky/TeskSunObjLightDesc.h"

#include "host/lights/framework/LightUnits.h"
#include "host/lights/sky/TeskSun.h"
#include "platform/core/TeskContext.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/host/sdk/Renderer.h"
#include "platform/host/sdk/ToneOperator.h"
#include "platform/host/trender/TeskCore.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "platform/host/trender/WhiteBRDF.h"

#include <cmath>
#include <new>
#include <numbers>

using namespace TUtils;

namespace {

// The render's tone operator's physical unit at t, the host's default without one.
float physicalUnitOf(const RenderGlobalContext* rgc, TimeValue t) {
  if (!rgc || !rgc->pToneOp) return hostkit::kDefaultPhysicalScale;
  Interval valid = FOREVER;
  const float unit = rgc->pToneOp->GetPhysicalUnit(t, valid);
  // The caller divides pi by this value, so a zero or negative unit falls back to the default too.
  return unit > 0 ? unit : hostkit::kDefaultPhysicalScale;
}

// The threads to make sampler pools for: the renderer for the host's count
// when Tesk renders, else none.
int renderThreadsOf(const RenderGlobalContext* rgc) {
  if (!rgc || !rgc->renderer || rgc->renderer->ClassID() != teskRendererClassID()) return 0;
  const TRenderGlobalContext* render = getRenderGlobalContext();
  return render && render->numThreads > 0 ? render->numThreads : 0;
}

}  // namespace

// If the allocation fails, the nothrow form gives the caller a null pointer instead of an
// exception.
ObjLightDesc* TeskSun::CreateLightDesc(INode* node, BOOL) { return new (std::nothrow) TeskSunObjLightDesc(node, this); }

TeskSunObjLightDesc::TeskSunObjLightDesc(INode* node, TeskSun* sun) : ObjLightDesc(node), sun(sun) {}

TeskSunObjLightDesc::~TeskSunObjLightDesc() { deleteSunLightData(model); }

ExclList* TeskSunObjLightDesc::GetExclList() { return sun ? sun->GetExclList() : nullptr; }

BaseInterface* TeskSunObjLightDesc::GetInterface(Interface_ID id) {
  // The cast picks the TRenderLightWithChannels base, whose address can differ from that of the
  // ObjLightDesc base in the same object.
  if (id == renderLightWithChannelsID()) return static_cast<TRenderLightWithChannels*>(this);
  return ObjLightDesc::GetInterface(id);
}

int TeskSunObjLightDesc::Update(TimeValue t, const RendContext& rc, RenderGlobalContext* rgc, BOOL shadows,
                                BOOL shadowGeomChanged) {
  ObjLightDesc::Update(t, rc, rgc, shadows, shadowGeomChanged);
  // Leaving here before a first full Update keeps enabled at 0 and model null, so lit() stays
  // false.
  if (!sun || !sun->pblock) return 1;
  IParamBlock2* pb = sun->pblock;
  enabled = pb->GetInt(sun_enabled, t);
  // fillSunSkyParams wants a validity interval, but it is dropped because each Update refills the
  // record.
  Interval scratch = FOREVER;
  sun->fillSunSkyParams(inode, t, params, scratch);
  affectDiffuse = pb->GetInt(sun_affect_diffuse, t);
  affectSpecular = pb->GetInt(sun_affect_specular, t);
  castAtmosphericShadows = pb->GetInt(sun_cast_atmospheric_shadows, t);
  // This must come before ensureModel, which receives params. A physical unit of 3000 gives
  // pi/3000, half the scale of a unit of 1500.
  if (params.physicalScaleFlag) params.photometricScale = std::numbers::pi_v<float> / physicalUnitOf(rgc, t);
  threads = renderThreadsOf(rgc);
  SunLightOps::ensureModel(model, params, threads);
  return 1;
}

TUtils::Color TeskSunObjLightDesc::directLight(TeskContext& rc, BRDFSampler& brdf) {
  if (!lit()) return TUtils::Color(0.0f);
  // The stand-in's shade context asks for shadows always; the sun's own switch still holds.
  const TUtils::Color c = SunLightOps::illuminate(*model, rc, brdf, true, castAtmosphericShadows != 0, this);
  writeRenderChannels(rc, c);
  return c;
}

BOOL TeskSunObjLightDesc::Illuminate(ShadeContext& sc, Point3&, ::Color& color, Point3& dir, float& dot_nl,
                                     float& diffuseCoef) {
  if (!lit()) return FALSE;
  TeskContext* rc = teskContextOf(sc);
  if (!rc) return FALSE;
  const Vector s = model->params.sunDir;
  dot_nl = dotf(rc->getBumpedNormal(), s);
  diffuseCoef = 1.0f;
  // dot_nl and diffuseCoef are already written when this returns FALSE, while color and dir still
  // hold the caller's values.
  if (SunLightOps::discBelowHorizon(*model, rc->getBumpedNormal())) return FALSE;
  dir = sc.VectorFrom(Point3(s.x, s.y, s.z), REF_WORLD);
  // White stands in for the surface here, so no material colour enters the result.
  WhiteBRDF white;
  const TUtils::Color c = SunLightOps::illuminate(*model, *rc, white, true, castAtmosphericShadows != 0, this);
  color = ::Color(c.r, c.g, c.b);
  return TRUE;
}

void TeskSunObjLightDesc::emitPhoton(TeskPhotonContext& pc, float weight) {
  if (lit()) SunLightOps::emitPhoton(*model, pc, weight, false);
}

void TeskSunObjLightDesc::getEmissionPdfs(TeskContext& rc, float& positionPdf, float& directionPdf) {
  // The test is on model, not lit(), so a switched-off sun that has a model still answers from it.
  if (!model) return TRenderLightWithChannels::getEmissionPdfs(rc, positionPdf, directionPdf);
  SunLightOps::emitArea(*model, positionPdf, directionPdf);
}

void TeskSunObjLightDesc::getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) {
  if (!model) return TRenderLightWithChannels::getEmissionDirPdf(rc, dir, directionPdf);
  // The answer depends on the hit point of the context's ray; dir is used only by the fallback
  // above.
  directionPdf = SunLightOps::insideDisc(*model, rc.rayresult.hitPoint.toVector());
}

LightSampler* TeskSunObjLightDesc::newSampler(TeskContext& rc) {
  // A sun that gives no light lends no sampler either (the sampler road would light).
  return lit() ? SunLightOps::newSampler(*model, rc, this) : nullptr;
}

void TeskSunObjLightDesc::releaseSampler(TeskContext& rc, LightSampler* sampler) {
  if (model) SunLightOps::releaseSampler(*model, rc, sampler);
}

// SunLightOps reaches this through the descriptor pointer that illuminate and newSampler pass as
// their last argument.
void TeskSunObjLightDesc::setupContext(TeskContext& rc) { rc.shadowLight = renderLoopLight; }

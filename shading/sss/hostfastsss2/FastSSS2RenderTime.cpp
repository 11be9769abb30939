// TeskFastSSS2 at render time: the renderer's brackets, the pooled layered
// BSDF of a shading point and the medium's coefficients.
#include "framework/base/Subdivisions.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/host/sdk/IFileResolutionManager.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "shading/brdflib/GlossyShading.h"
#include "shading/sss/hostfastsss2/SkeletonTexmap.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace fastsss2 {

namespace {

using TUtils::TeskContext;
using TUtils::Vector;

// The sampler identifier of the specular layer's reflections.
constexpr int kSpecularStreamId = 0x764397AB;
// Below this multiplier the bump slot leaves the normal alone; below this
// length a bumped normal is not turned.
constexpr float kBumpCutoff = 1e-6f, kTinyNormal = 1e-6f;

using TColor = TUtils::Color;

TColor clamp01(const TColor& c) { return TColor::clamp(c, 0, 1); }
TColor core(const Color& c) { return TColor(c.r, c.g, c.b); }
Vector vec(const Point3& p) { return Vector(p.x, p.y, p.z); }

// The shading normal of the hit as the renderer's context keeps it, and
// the normal facing the ray's outside.
Vector outsideNormal(const TeskContext& rc) { return rc.flipNormal() ? -rc.rayresult.normal : rc.rayresult.normal; }

}  // namespace

void SkeletonTexmap::renderBegin(TimeValue, TUtils::TeskRenderer* renderer) {
  const int threads = TUtils::renderThreadCount(renderer);
  bsdfPools.init(threads);
  frame = TUtils::MaterialFrameSwitches();
  if (renderer) frame.read(renderer->getSequenceData());
  // The settings at time 0; the file name as the host resolves it.
  Interval scratch = FOREVER;
  Update(0, scratch);
  std::string resolved;
  if (!prepassFileName.isEmpty() &&
      IFileResolutionManager::GetInstance()->GetFullFilePath(
          prepassFileName.ptr(), resolved, MaxSDK::AssetManagement::AssetType(kPrepassAssetType)))
    prepassFileName = TUtils::CharString(resolved.c_str());
  lightMap.prepass_rate = copy.prepass_rate;
  lightMap.thread_count = threads;
  lightMap.interpolation_accuracy = copy.interpolation_accuracy;
  lightMap.frame = renderer;
  lightMap.owner_name = messageName();
  // A material-editor render neither reads nor writes a pre-pass file, and
  // the plain mode has none.
  lightMap.prepass_mode = std::clamp(copy.prepass_mode, int(TUtils::prepassSingleFrame), int(TUtils::prepassFromFile));
  lightMap.no_file = inMaterialEditor || lightMap.prepass_mode == TUtils::prepassSingleFrame || prepassFileName.isEmpty();
  if (lightMap.no_file) lightMap.prepass_mode = TUtils::prepassSingleFrame;
  lightMap.file_name = prepassFileName;
  lightMap.map_index = -1;
  lightMap.setup(renderer, copy.prepass_id, prepassId);
}

void SkeletonTexmap::renderEnd(TUtils::TeskRenderer* renderer) {
  bsdfPools.freeMem();
  renderChannels.setCount(0);
  lightMap.release();
  prepassId.detach(renderer);
}

TColor SkeletonTexmap::slotColor(ShadeContext* sc, int i, const Color& base) const {
  const FastSSS2Slot& s = slots[i];
  if (!s.map || !sc) return core(base);
  const AColor c = s.map->EvalColor(*sc);
  const float a = std::clamp(c.a, 0.0f, 1.0f), m = s.multiplier;
  const TColor map(std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f));
  return core(base) * (1 - a * m) + map * m;
}

float SkeletonTexmap::slotFloat(ShadeContext* sc, int i, float base) const {
  const FastSSS2Slot& s = slots[i];
  if (!s.map || !sc) return base;
  return base * (1 - s.multiplier) + s.map->EvalMono(*sc) * s.multiplier;
}

void SkeletonTexmap::scatterColors(ShadeContext* sc, TColor& overall, TColor& target, TColor& meanFreePath) const {
  overall = slotColor(sc, slotOverallColor, copy.overall_color);
  target = slotColor(sc, slotSSSColor, copy.sub_surface_color) * overall;
  float radius = copy.scatter_radius;
  const FastSSS2Slot& r = slots[slotScatterRadius];
  if (r.map && sc) radius *= (1 - r.multiplier) + r.map->EvalMono(*sc) * r.multiplier;
  meanFreePath = slotColor(sc, slotScatterColor, copy.scatter_color) * radius;
}

void SkeletonTexmap::sssVolumeColors(const TeskContext& rc, TColor& target, TColor& meanFreePath) const {
  // The medium's point is the context's, not the host Shade's that may
  // still be running on this thread (the point where the ray went in).
  TUtils::TeskShadeContext sc(const_cast<TeskContext&>(rc), nullptr, 0);
  TColor overall;
  scatterColors(&sc, overall, target, meanFreePath);
}

TUtils::BSDFSampler* SkeletonTexmap::newBSDF(TeskContext& rc, int flags) {
  BumpedFastSSS2BSDF* b = bsdfPools.allocated() ? bsdfPools.take(rc) : nullptr;
  if (!b) return nullptr;
  // The maps see the host's shade context of this point; a request from
  // outside a host Shade gets the renderer's own around the context.
  std::optional<TUtils::TeskShadeContext> own;
  ShadeContext* sc = hostkit::hostShadeContext();
  if (!sc) sc = &own.emplace(rc, nullptr, 0);

  // The bumped normal of the slot, as a bump vector about the hit's normal.
  const Vector n = rc.rayresult.normal;
  Vector bumped = n;
  const FastSSS2Slot& bump = slots[slotBump];
  if (bump.map && sc && std::fabs(bump.multiplier) >= kBumpCutoff) {
    const Vector p = vec(sc->VectorTo(bump.map->EvalNormalPerturb(*sc), REF_WORLD));
    bumped = n + p * bump.multiplier;
    const float len = bumped.length();
    bumped = len > 0 ? bumped / len : n;
  }
  const Vector s = -TUtils::getBumpVector(n, bumped);

  // The Fresnel factor of the specular layer at the hit's normal.
  const float fresnel = TUtils::sssFresnel(rc.rayDir, outsideNormal(rc), copy.IOR);

  // The textures see the bumped normal (put back below).
  const Vector sSide = rc.rayresult.backFace ? -s : s;
  const Vector turned = n + TUtils::crossf(n, sSide);
  const float turnedLength = turned.length();
  if (turnedLength > kTinyNormal) rc.rayresult.normal = turned * (n.length() / turnedLength);

  TColor overall, target, meanFreePath;
  scatterColors(sc, overall, target, meanFreePath);
  const TColor diffuse = slotColor(sc, slotDiffuseColor, copy.diffuse_color) * overall;
  const float diffuseAmount = slotFloat(sc, slotDiffuseAmount, copy.diffuse_amount);
  const TColor specular = slotColor(sc, slotSpecularColor, copy.specular_color);
  const float glossiness = slotFloat(sc, slotGlossiness, copy.specular_glossiness);
  const float specularAmount = slotFloat(sc, slotSpecularAmount, copy.specular_amount);
  const int irradianceSwitch = (flags & 1) ? 0 : 1;
  TUtils::FastSSS2ComplexBSDF& l = b->layered;

  // The subsurface layer; only the refractive mode hands it the medium.
  l.sss.init(rc, &lightMap, target, meanFreePath, unit, copy.prepass_rate,
             copy.single_scatter == kSingleScatterRefractive ? &volume : nullptr);

  // The diffuse layer.
  const float t = std::clamp(1 - diffuseAmount, 0.0f, 1.0f);
  TUtils::MyDiffuseBRDF& d = l.diffuse;
  d.transparency = TUtils::Color(t, t, t);
  d.diffuseColor = clamp01(diffuse * std::max(0.0f, 1 - t));
  d.initHit(rc);
  d.powerHeuristic = rc.getOptions().lightMIS;
  d.sideSelect = 0;
  d.setRoughness(0);
  d.useIrradianceMapSwitch = irradianceSwitch;

  // The specular layer.
  TUtils::PhongBSDF& ph = l.phong;
  const float st = std::clamp(1 - specularAmount * fresnel, 0.0f, 1.0f);
  const TUtils::Color white(1, 1, 1), black(0, 0, 0);
  ph.filterColor = clamp01(specular * (1 - st));
  ph.transmissionColor = copy.trace_reflections ? TUtils::Color(st, st, st) : white;
  ph.exitColor = black;
  ph.backSide = rc.rayresult.backFace;
  ph.sideSelect = 0;
  ph.traceMode = copy.trace_reflections ? 1 : 2;
  ph.streamId = kSpecularStreamId;
  ph.lightThreshold = 0;
  ph.giFlagsMode = 0;
  ph.cutoff = copy.cutoff_threshold;
  ph.subdivs = TUtils::squaredSubdivs(copy.specular_subdivs);
  ph.maxDepth = (copy.reflection_depth == -1 || frame.limitDepth) ? frame.maxDepth : copy.reflection_depth;
  ph.noReflection = rc.rayDepth >= ph.maxDepth || !frame.reflectionRefraction ||
                    ((rc.rayFlags & TUtils::rayFlagGI) && !frame.reflectCaustics);
  ph.distanceLimit = 0;
  ph.lastChild = nullptr;
  ph.glossyMap = nullptr;
  if (!ph.noReflection) {
    Vector sn = rc.rayresult.normal, gn = rc.rayresult.gnormal;
    if (rc.flipNormal()) sn = -sn, gn = -gn;
    ph.hilightExponent = TUtils::PhongBSDF::glossinessToExponent(glossiness);
    ph.samplingExponent = ph.hilightExponent;
    ph.normal = sn;
    ph.gnormal = gn;
    ph.reflectDir = TUtils::glossyMirrorDirection(rc.rayDir, sn, gn);
  }

  // The stack, and the bump part the core receives.
  l.setRenderChannels(&renderChannels);
  l.setNumBSDFs(rc, 3, 0);
  l.setTransparency(black);
  l.setBSDF(0, ph.noReflection ? nullptr : static_cast<TUtils::BSDFSampler*>(&ph), black, 0);
  l.setBSDF(1, &l.diffuse, black, 0);
  l.setBSDF(2, &l.sss, black, 0);
  b->init(&l, s, Vector(0, 0, 0), rc.rayresult.backFace, TUtils::bumpModeTextureDifferences);

  rc.rayresult.normal = n;
  return b;
}

void SkeletonTexmap::deleteBSDF(TeskContext& rc, TUtils::BSDFSampler* bsdf) { bsdfPools.giveBack(rc, bsdf); }

}  // namespace fastsss2

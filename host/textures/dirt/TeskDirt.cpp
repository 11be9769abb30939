/*
 * Evaluates an occlusion texture and keeps its parameters, files and references in step with the
 * host. Update copies the parameter block into plain fields, drops old cached results and rebuilds
 * the render-id tables; EvalColor then reads only that prepared state. An evaluation tries the
 * fixed answers and the per-thread cache first, and otherwise spawns a probe context, runs the
 * sampler and stores the result. Changes to the block reset `validity`, which makes the next
 * Update read everything again.
 */
#include "host/textures/dirt/TeskDirt.h"

#include "framework/DefaultTeskShadeData.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/NameTab.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/ShadeContext.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "shading/brdflib/DirtSampler.h"
#include "textures/framework/PerThreadCache.h"

#include <algorithm>
#include <climits>
#include <cmath>

using TUtils::TeskContext;

namespace {

// Save writes these three chunks; the two below are only read, by Load, which turns their node
// names into lists.
constexpr USHORT kBaseChunk = 0x4000, kExcludeChunk = 0x0200, kResultAffectChunk = 0x0400;
constexpr USHORT kOldExcludeNames = 0x0100, kOldResultAffectNames = 0x0300;
// Deeper than this a context answers transparent black at once.
constexpr int kMaxDepth = 150;
// A sub-map with a smaller multiplier counts as absent, both in Update and in mixSubTexture.
constexpr float kNoMultiplier = 1e-12f;
constexpr float kMinNormalLength = 1e-6f;
constexpr float kMirrorGlossiness = 0.999999f;
constexpr float kMinRatioBase = 1e-6f;
// The probe rays: the core's glossy kind, shadow and GI rays for ambient
// occlusion, shadow and reflection rays for reflection occlusion.
constexpr unsigned kAmbientProbeFlags = TUtils::rayFlagShadow | TUtils::rayFlagGI;
constexpr unsigned kReflectionProbeFlags = TUtils::rayFlagShadow | TUtils::rayFlagReflection;
constexpr int kDirtSamplerId = 0xFA2456;
const AColor kTransparentBlack(0.0f, 0.0f, 0.0f, 0.0f);

bool isGIRay(const TeskContext& rc) {
  return rc.rayType == TUtils::rayKindGlossyMap || (rc.rayFlags & TUtils::rayFlagPassThrough);
}

// The base colour with a sub-map laid over it by its multiplier.
Color mixSubTexture(const Color& base, Texmap* map, float m, ShadeContext& sc) {
  if (!map || m < kNoMultiplier) return base;
  const AColor t = map->EvalColor(sc);
  // The map's alpha decides how much base is covered, while its colour is added by the multiplier
  // alone. Base 1, map 0.2 with alpha 1 and m = 0.25 keep 0.75 of the base and give 0.75 + 0.05 =
  // 0.8. Negative map colours count as 0.
  const float keep = 1.0f - std::clamp(t.a, 0.0f, 1.0f) * m;
  return Color(base.r * keep + std::max(t.r, 0.0f) * m, base.g * keep + std::max(t.g, 0.0f) * m,
               base.b * keep + std::max(t.b, 0.0f) * m);
}

// Traced over unoccluded per channel: 1 where the unoccluded is about 0,
// 0 where it is not a number.
float ratioOf(float traced, float unoccluded) {
  // This test has to come first: a NaN fails the comparison below and would answer 1.
  if (std::isnan(unoccluded)) return 0.0f;
  return unoccluded >= kMinRatioBase ? traced / unoccluded : 1.0f;
}

TUtils::Color core(const Color& c) { return TUtils::Color(c.r, c.g, c.b); }
AColor host(const TUtils::AColor& c) { return AColor(c.color.r, c.color.g, c.color.b, c.alpha); }

// Reads a map parameter and narrows `valid` by it. The super class is checked before the cast, so
// a reference to something else reads as no map.
Texmap* texmapOf(IParamBlock2* pb, ParamID id, TimeValue t, Interval& valid) {
  ReferenceTarget* target = nullptr;
  pb->GetValue(id, t, target, valid);
  return target && target->SuperClassID() == TEXMAP_CLASS_ID ? static_cast<Texmap*>(target) : nullptr;
}

// The sub-map slots: map, switch.
constexpr ParamID kSlotMap[4] = {dirt_texmap_radius, dirt_texmap_occluded_color, dirt_texmap_unoccluded_color,
                                 dirt_texmap_reflection_glossiness};
// Parallel to kSlotMap and kSlotName; the index is the sub-map number, which must agree with the
// p_subtexno values in the parameter block.
constexpr ParamID kSlotOn[4] = {dirt_texmap_radius_on, dirt_texmap_occluded_color_on,
                                dirt_texmap_unoccluded_color_on, dirt_texmap_reflection_glossiness_on};
const char* const kSlotName[4] = {"Radius", "Occluded", "Unoccluded", "Glossiness"};

}  // namespace

// The first classDesc() call prepares the block description, so it is ready before
// MakeAutoParamBlocks builds a block from it.
TeskDirt::TeskDirt() : OneBlock(*classDesc()) { classDesc()->MakeAutoParamBlocks(this); }

TeskDirt::~TeskDirt() { freeCaches(); }

Class_ID TeskDirt::ClassID() { return classDesc()->ClassID(); }

void TeskDirt::SetReference(int i, RefTargetHandle t) {
  // Null is accepted as well, to clear the reference; a target of another super class is ignored,
  // which keeps the cast valid.
  if (i == 0 && (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID)) pblock = static_cast<IParamBlock2*>(t);
}

Texmap* TeskDirt::GetSubTexmap(int i) {
  return pblock && i >= 0 && i < 4 ? pblock->GetTexmap(kSlotMap[i]) : nullptr;
}

void TeskDirt::SetSubTexmap(int i, Texmap* m) {
  if (pblock && i >= 0 && i < 4) pblock->SetValue(kSlotMap[i], 0, m);
}

int TeskDirt::SubTexmapOn(int i) { return pblock && i >= 0 && i < 4 ? pblock->GetInt(kSlotOn[i]) : 0; }

CStr TeskDirt::GetSubTexmapSlotName(int i) { return CStr(i >= 0 && i < 4 ? kSlotName[i] : ""); }

void TeskDirt::Update(TimeValue t, Interval& valid) {
  if (!validity.InInterval(t) && pblock) {
    // Starts as wide as possible; each read below then narrows it to the span in which that
    // parameter keeps its value.
    validity = FOREVER;
    IParamBlock2* pb = pblock;
    pb->GetValue(dirt_radius, t, radius, validity);
    pb->GetValue(dirt_distribution, t, distribution, validity);
    pb->GetValue(dirt_subdivs, t, subdivs, validity);
    pb->GetValue(dirt_bias, t, bias, validity);
    pb->GetValue(dirt_ignore_for_gi, t, ignoreForGI, validity);
    pb->GetValue(dirt_consider_same_object_only, t, considerSameObjectOnly, validity);
    pb->GetValue(dirt_falloff, t, falloff, validity);
    pb->GetValue(dirt_invert_normal, t, invertNormal, validity);
    pb->GetValue(dirt_affect_alpha, t, affectAlpha, validity);
    pb->GetValue(dirt_work_with_transparency, t, workWithTransparency, validity);
    pb->GetValue(dirt_mode, t, mode, validity);
    pb->GetValue(dirt_environment_occlusion, t, environmentOcclusion, validity);
    pb->GetValue(dirt_reflection_glossiness, t, reflectionGlossiness, validity);
    pb->GetValue(dirt_affect_reflection_elements, t, affectReflectionElements, validity);
    pb->GetValue(dirt_occluded_color, t, occludedColor, validity);
    pb->GetValue(dirt_unoccluded_color, t, unoccludedColor, validity);
    struct Slot {
      Texmap*& map;
      float& mult;
      ParamID mapId, onId, multId;
    } slots[] = {
        {radiusMap, radiusMult, dirt_texmap_radius, dirt_texmap_radius_on, dirt_texmap_radius_multiplier},
        {occludedMap, occludedMult, dirt_texmap_occluded_color, dirt_texmap_occluded_color_on,
         dirt_texmap_occluded_color_multiplier},
        {unoccludedMap, unoccludedMult, dirt_texmap_unoccluded_color, dirt_texmap_unoccluded_color_on,
         dirt_texmap_unoccluded_color_multiplier},
        {glossinessMap, glossinessMult, dirt_texmap_reflection_glossiness, dirt_texmap_reflection_glossiness_on,
         dirt_texmap_reflection_glossiness_mult},
    };
    for (Slot& s : slots) {
      int on = 1;
      s.map = texmapOf(pb, s.mapId, t, validity);
      pb->GetValue(s.onId, t, on, validity);
      pb->GetValue(s.multId, t, s.mult, validity);
      // The block stores percentages: 25 becomes 0.25.
      s.mult /= 100.0f;
      // Clearing the pointer for a switched-off map lets the evaluation test the pointer alone.
      if (!on || s.mult < kNoMultiplier) s.map = nullptr;
    }
    // The sub-maps narrow the same interval, so an animated sub-map also makes this map's values
    // expire.
    for (Slot& s : slots)
      if (s.map) s.map->Update(t, validity);
  }
  // Everything from here on runs even when the fields were still valid, because msSetList changes
  // a list without touching `validity`.
  freeCaches();
  valid &= validity;
  hostkit::buildRenderIdList(excludeList, receivers);
  hostkit::buildRenderIdList(resultAffectList, occluders);
}

// Update is run for its effect on `validity`; the interval passed in is thrown away. This also
// frees the caches and rebuilds the id tables, so it must not run while threads evaluate.
Interval TeskDirt::Validity(TimeValue t) {
  Interval never = NEVER;
  Update(t, never);
  return validity;
}

void TeskDirt::Reset() {
  validity = NEVER;
  classDesc()->Reset(this, TRUE, TRUE);
}

int TeskDirt::RenderBegin(TimeValue, ULONG) {
  // Only the flag is cleared; the first evaluation that follows sets the tables up again through
  // initCaches.
  cachesReady.store(false, std::memory_order_release);
  return 1;
}

int TeskDirt::RenderEnd(TimeValue) {
  cachesReady.store(false, std::memory_order_release);
  return 1;
}

// The memory goes before the flag is cleared, which is sound only while no thread is in EvalColor.
void TeskDirt::freeCaches() {
  caches.freeMem();
  cachesReady.store(false, std::memory_order_release);
}

void TeskDirt::initCaches(TeskContext& rc) { caches.init(TUtils::rendererThreadCount(rc.renderer)); }

// The mirror test keeps `rough` away from zero before the divisions. For g = 0.5, Ward gives 1 /
// 0.25 - 1 = 3 and Phong or Blinn about 10.3; g = 0 gives 0 in each mode.
float TeskDirt::reflectionSpread(int mode, float g) {
  if (g > kMirrorGlossiness) return -1.0f;
  const double rough = 1.0 - double(g);
  if (mode == dirtPhong || mode == dirtBlinn) return float(1.0 / std::pow(rough, 3.5) - 1.0);
  return float(1.0 / (rough * rough) - 1.0);
}

AColor TeskDirt::EvalColor(ShadeContext& sc) {
  if (GetGBufferID() != 0) sc.SetGBufferID(int(GetGBufferID()));
  TeskContext* ctx = sc.globContext ? TUtils::teskContextOf(sc) : nullptr;
  if (!ctx) return kTransparentBlack;
  TeskContext& rc = *ctx;
  if (rc.rayDepth >= kMaxDepth) return kTransparentBlack;
  if (ignoreForGI && isGIRay(rc))
    return AColor(mixSubTexture(unoccludedColor, unoccludedMap, unoccludedMult, sc), affectAlpha ? 0.0f : 1.0f);

  // The shading normal turned to the side of the ray when it faces away
  // from the geometric one, inverted on request, biased.
  TUtils::Vector n = rc.rayresult.normal;
  const TUtils::Vector& d = rc.rayDir;
  const float m = float(double(n.x) * d.x + double(n.y) * d.y + double(n.z) * d.z);
  const TUtils::Vector& ng = rc.rayresult.gnormal;
  const float g = float(double(ng.x) * d.x + double(ng.y) * d.y + double(ng.z) * d.z);
  // Opposite signs mean the two normals see the ray from different sides. Removing the part along
  // a unit ray leaves the normal at right angles to it: for d = (0, 0, -1) and n = (0.6, 0, -0.8),
  // m is 0.8 and n becomes (0.6, 0, 0).
  if (g * m < 0) n = n - d * m;
  if (invertNormal) n = -n;
  // The bias tilts the direction rather than moving the point, and comes after the inversion, so
  // it is not inverted itself.
  n += TUtils::Vector(bias.x, bias.y, bias.z);
  const float len = n.length();
  // Written as a negated comparison so that a NaN length is caught too.
  if (!(len >= kMinNormalLength)) return kTransparentBlack;
  n = n / len;

  // Double-checked: the acquire load pairs with the release store, so a thread that sees the flag
  // set also sees the finished tables. The second test stops threads that waited for the lock from
  // setting them up again.
  if (!cachesReady.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(cacheLock);
    if (!cachesReady.load(std::memory_order_relaxed)) {
      initCaches(rc);
      cachesReady.store(true, std::memory_order_release);
    }
  }
  TUtils::DirtResult r;
  // A hit still has to add to the channels, since these belong to the evaluation and not to the
  // cached result.
  if (TUtils::getCachedResult(caches, rc, r)) {
    writeReflectionChannels(rc, r);
    return host(r.color);
  }

  // A point without shade data, or whose data lacks this interface, skips the exclusion test and
  // is treated as a receiver.
  if (TUtils::TeskShadeData* data = rc.rayresult.shadeData)
    if (auto* part = static_cast<TUtils::DefaultTeskShadeData*>(data->getInterface(TUtils::EXT_DEFAULT_SHADE_DATA)))
      if (hostkit::excludes(receivers, part->getInstanceID())) return kTransparentBlack;

  // The child must go back through releaseContext; there is no return between the null test and
  // that call, and a new one would have to release it first.
  TeskContext* child = rc.newSpawnContext(TUtils::rayKindGlossy, TUtils::Color(1.0f),
                                          mode == dirtAmbient ? kAmbientProbeFlags : kReflectionProbeFlags, n);
  if (!child) return kTransparentBlack;
  child->mtlresult.clear();
  // The square is formed in 64 bits and then capped: 8 subdivisions give 64 samples, while 50000
  // would give 2.5 billion, more than an int holds.
  const long long side = (rc.rayFlags & TUtils::rayFlagPassThrough) ? 0 : subdivs;
  const int samples = int(std::min<long long>(side * side, INT_MAX));

  float R = radius;
  // The map scales the radius: radius 10, map value 0.2 and multiplier 0.5 give 10 * (0.1 + 0.5) =
  // 6.
  if (radiusMap) R *= radiusMap->EvalMono(sc) * radiusMult + (1.0f - radiusMult);
  const Color U = mixSubTexture(unoccludedColor, unoccludedMap, unoccludedMult, sc);
  const Color O = mixSubTexture(occludedColor, occludedMap, occludedMult, sc);
  float spread = distribution;
  if (mode != dirtAmbient) {
    float gloss = reflectionGlossiness;
    // Here the map replaces the parameter in proportion: glossiness 1, map value 0.4 and
    // multiplier 0.5 give 0.2 + 0.5 = 0.7.
    if (glossinessMap) gloss = glossinessMap->EvalMono(sc) * glossinessMult + (1.0f - glossinessMult) * gloss;
    spread = reflectionSpread(mode, gloss);
  }

  TUtils::DirtSampler sampler(&receivers, &occluders, 0);
  sampler.init(rc, n, R, spread, considerSameObjectOnly, falloff, invertNormal ? -1.0f : 1.0f, workWithTransparency,
               child->rayOrigin.toVector(), core(O), core(U), true, 0, mode, environmentOcclusion);
  TUtils::Color C;
  rc.adaptiveSample(C, sampler, *child, samples, kDirtSamplerId);
  rc.releaseContext(child);

  // occlusionSum is read from the sampler, so this must follow adaptiveSample.
  const float alpha = affectAlpha ? sampler.occlusionSum : 1.0f;
  r.color = TUtils::AColor(C, alpha);
  r.traced = C;
  r.ratio = TUtils::Color(ratioOf(C.r, U.r), ratioOf(C.g, U.g), ratioOf(C.b, U.b));
  r.unoccluded = core(U);
  TUtils::storeCachedResult(caches, rc, r);
  writeReflectionChannels(rc, r);
  return host(r.color);
}

void TeskDirt::writeReflectionChannels(TeskContext& rc, const TUtils::DirtResult& r) const {
  if (!affectReflectionElements || mode < dirtPhong || mode > dirtWard || !rc.channels) return;
  // The ratio times the unoccluded colour gives back the traced colour wherever the unoccluded one
  // is at least 1e-6: 0.3 over 0.6 is stored as 0.5.
  rc.channels->addToChannel(TUtils::channelReflection, r.traced);
  rc.channels->addToChannel(TUtils::channelReflectionFilter, r.unoccluded);
  rc.channels->addToChannel(TUtils::channelReflectionRaw, r.ratio);
}

// Shared by NotifyRefChanged and the dialog, so both apply one rule. Parameters not named here are
// enabled in each mode.
bool TeskDirt::enabledInMode(ParamID param, int mode) {
  const bool reflection = mode >= dirtPhong && mode <= dirtWard;
  if (param == dirt_reflection_glossiness || param == dirt_affect_reflection_elements) return reflection;
  if (param == dirt_distribution) return mode == dirtAmbient;
  return true;
}

RefResult TeskDirt::NotifyRefChanged(Interval, RefTargetHandle target, PartID& partID, RefMessage message) {
  // For this message partID carries a pointer to the remap directory, through which both lists
  // exchange their nodes.
  if (message == REFMSG_NODE_HANDLE_CHANGED) {
    if (auto* remap = reinterpret_cast<RemapDir*>(partID)) {
      excludeList.OnMerge(*remap);
      resultAffectList.OnMerge(*remap);
    }
    return REF_STOP;
  }
  if (message == REFMSG_CHANGE && target == pblock && pblock) {
    validity = NEVER;
    const ParamID changed = pblock->LastNotifyParamID();
    if (rollout) {
      // Only a mode change can alter which controls are enabled, so the three are revisited just
      // then.
      if (changed == dirt_mode) {
        const int m = pblock->GetInt(dirt_mode);
        for (ParamID p : {dirt_reflection_glossiness, dirt_affect_reflection_elements, dirt_distribution})
          rollout->Enable(p, enabledInMode(p, m) ? TRUE : FALSE);
      }
      rollout->Invalidate(changed);
    }
  }
  return REF_SUCCEED;
}

ReferenceTarget* TeskDirt::Clone(RemapDir& remap) {
  auto* copy = new TeskDirt;
  *static_cast<MtlBase*>(copy) = *this;
  BaseClone(this, copy, remap);
  // Takes the place of the block that the copy's constructor made; `validity` is reset afterwards
  // so that the copy reads its fields from the new one.
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  copy->validity = NEVER;
  return copy;
}

// Each chunk is closed before its result is tested, so chunks stay paired even when writing fails.
IOResult TeskDirt::Save(ISave* isave) {
  isave->BeginChunk(kBaseChunk);
  IOResult r = MtlBase::Save(isave);
  isave->EndChunk();
  if (r != IO_OK) return r;
  isave->BeginChunk(kExcludeChunk);
  r = excludeList.Save(isave);
  isave->EndChunk();
  if (r != IO_OK) return r;
  isave->BeginChunk(kResultAffectChunk);
  r = resultAffectList.Save(isave);
  isave->EndChunk();
  return r;
}

// Chunks are accepted in whatever order they come, and an unknown id is simply closed. Running out
// of chunks ends the loop with IO_END, which counts as success; other codes are passed on.
IOResult TeskDirt::Load(ILoad* iload) {
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    const USHORT id = iload->CurChunkID();
    if (id == kBaseChunk) {
      r = MtlBase::Load(iload);
    } else if (id == kExcludeChunk) {
      r = excludeList.Load(iload);
    } else if (id == kResultAffectChunk) {
      r = resultAffectList.Load(iload);
    } else if (id == kOldExcludeNames || id == kOldResultAffectNames) {
      NameTab names;
      r = names.Load(iload);
      Interface* core = GetCOREInterface();
      if (r == IO_OK && core)
        core->ConvertNameTabToExclList(&names, id == kOldExcludeNames ? &excludeList : &resultAffectList);
    }
    if (r != IO_OK) return r;
    if ((r = iload->CloseChunk()) != IO_OK) return r;
  }
  return r == IO_END ? IO_OK : r;
}

/*
 * Turns a shading point into a blend of two colours by tracing occlusion. frameBegin settles what
 * holds for the whole frame (list lengths, subdivisions, radius input, cleared cache stamps),
 * while the node lists wait for the first getTexColor. A look-up goes through the early answers,
 * prepares the normal and tries the cache; only a miss reaches traceResult, which borrows a probe
 * context and runs the sampler. Hits and fresh results both pass through writeReflectionChannels,
 * so a cached point still contributes there; the early answers touch neither cache nor channels.
 */
#include "textures/standalone/dirt/TexDirt.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskNode.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRTMode.h"
#include "platform/core/TeskRenderer.h"
#include "textures/framework/ListElements.h"
#include "textures/framework/TextureInputs.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace TUtils {

namespace {

const AColor whiteFallback(1, 1, 1, 1);
const AColor blackFallback(0, 0, 0, 0);
const AColor blackBoundsFallback(0, 0, 0, 1);
const AColor transparentBlack(0, 0, 0, 0);
// Deeper than this a context answers transparent black at once.
constexpr int maxDirtDepth = 150;
// The probe rays: the core's glossy kind, flagged as shadow and GI rays for
// ambient occlusion, as shadow and reflection rays for reflection occlusion.
constexpr unsigned ambientProbeFlags = rayFlagShadow | rayFlagGI;        // 24
constexpr unsigned reflectionProbeFlags = rayFlagShadow | rayFlagReflection;  // 10
constexpr int dirtSamplerId = 0xFA2456;
constexpr float minNormalLength = 1e-6f;
constexpr float mirrorGlossiness = 0.999999f;
constexpr float minRatioBase = 1e-6f;
constexpr int lastMode = 3;

enum DirtMode { ambientOcclusion = 0, phongOcclusion = 1, blinnOcclusion = 2, wardOcclusion = 3 };

// Resolves `list`'s first `count` elements to node identifiers, ascending.
void resolveInto(const TeskPluginList& list, int count, ObjectIDList& ids) {
  ids.ids.clear();
  // The count was taken at the start of the frame; the smaller of the two keeps the loop inside
  // the list.
  const int n = std::min(count, list.count());
  for (int i = 0; i < n; i++) {
    int id = 0;
    // Elements that yield no identifier are dropped, so the result may be shorter than `count`.
    if (nodeIdentifierOf(list[i], id)) ids.ids.push_back(id);
  }
  std::sort(ids.ids.begin(), ids.ids.end());
}

bool isGIRay(const TeskContext& rc) {
  return rc.rayType == rayKindGlossyMap || (rc.rayFlags & (rayFlagPassThrough | rayFlagGI));
}

// The lobe exponent of the reflection modes from the glossiness.
float reflectionSpread(int mode, float g) {
  // Near 1 the roughness approaches zero and the powers below would blow up, so -1 is returned in
  // place of an exponent. For g = 0.5, Phong and Blinn give 0.5^-3.5 - 1, about 10.3, and Ward
  // gives 1 / 0.25 - 1 = 3; g = 0 gives 0 in all three.
  if (g > mirrorGlossiness) return -1;
  const double rough = 1.0 - double(g);
  if (mode == phongOcclusion || mode == blinnOcclusion) return float(1.0 / std::pow(rough, 3.5) - 1.0);
  return float(1.0 / (rough * rough) - 1.0);
}

}  // namespace

// Ties the parameter names to the members the look-ups read. The two colours and the glossiness
// are declared without a default value; their fallbacks (opaque white, transparent black, 1) are
// supplied where they are read.
void TexDirt::declareParams(ParamBlock<TexDirt> p) {
  using T = TexDirt;
  p.Texture("white_color").bind(&T::whiteColor);
  p.Texture("black_color").bind(&T::blackColor);
  p.TextureFloat("radius", defaultRadius).bind(&T::radiusTex);
  p.Float("distribution", 0.0f).bind(&T::distribution);
  p.Float("falloff", 0.0f).bind(&T::falloff);
  p.Int("subdivs", defaultSubdivs).bind(&T::subdivs);
  p.Float("bias_x", 0.0f).bind(&T::biasX);
  p.Float("bias_y", 0.0f).bind(&T::biasY);
  p.Float("bias_z", 0.0f).bind(&T::biasZ);
  p.Bool("ignore_for_gi", true).bind(&T::ignoreForGI);
  p.Bool("consider_same_object_only", false).bind(&T::considerSameObjectOnly);
  p.Bool("invert_normal", false).bind(&T::invertNormal);
  p.Bool("double_sided", false, "if true, the occlusion on both sides of the surface will be calculated")
      .bind(&T::doubleSided);
  p.Bool("work_with_transparency", false).bind(&T::workWithTransparency);
  p.Bool("ignore_self_occlusion", false).bind(&T::ignoreSelfOcclusion);
  p.Plugin("render_nodes", EXT_TESK_PLUGIN).list().bind(&T::renderNodes);
  p.Bool("render_nodes_inclusive", false, "if true the render_nodes list is inclusive").bind(&T::renderNodesInclusive);
  p.Plugin("affect_result_nodes", EXT_TESK_PLUGIN).list().bind(&T::affectResultNodes);
  p.Bool("affect_result_nodes_inclusive", false, "if true the affect_result_nodes list is inclusive")
      .bind(&T::affectResultNodesInclusive);
  p.Int("mode", ambientOcclusion,
        "Mode (0 - ambient occlusion; 1 - Phong reflection occlusion; 2 - Blinn reflection occlusion; 3 - Ward "
        "reflection occlusion)")
      .bind(&T::mode);
  p.Bool("environment_occlusion", false, "true to compute the environment for unoccluded samples")
      .bind(&T::environmentOcclusion);
  p.Bool("affect_reflection_elements", false, "true to add the occlusion to relection render elements when mode>0")
      .bind(&T::affectReflectionElements);
  p.TextureFloat("glossiness", "A texture for the glossiness when mode>0").bind(&T::glossiness);
}

void TexDirt::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  // Results of the last frame must not answer in this one. Clearing the stamps is enough, since a
  // look-up accepts an entry by its stamp alone, and it keeps the tables allocated.
  if (!cache.hasTables())
    cache.init(renderer);
  else
    cache.clearStamps();
  // Relaxed order suffices because nothing shades while a frame begins.
  listsResolved.store(false, std::memory_order_relaxed);
  const double t = renderer->getFrameData().t;
  renderCount = listCount(paramList ? paramList->getParam("render_nodes") : nullptr, t);
  affectCount = listCount(paramList ? paramList->getParam("affect_result_nodes") : nullptr, t);
  renderIds.ids.clear();
  renderIds.ids.reserve(size_t(renderCount));
  renderIds.invert = renderNodesInclusive;
  affectIds.ids.clear();
  affectIds.ids.reserve(size_t(affectCount));
  // This list's inclusive flag does not travel with the identifiers: traceResult hands it to the
  // sampler separately.
  affectIds.invert = 0;
  frameDisabled = 0;
  // A host without this interface leaves the flag at 0, and the texture traces as usual.
  auto* rt = static_cast<RTModeInterface*>(renderer->getSequenceData().getInterface(EXT_RT_MODE));
  if (rt) frameDisabled = rt->isRTMode();

  radius.frameBegin(renderer, "TexDirt", this);
  // The correction goes into a copy, so the parameter keeps its value and the warning returns each
  // frame: -4 is used as 8, which means 64 samples.
  frameSubdivs = subdivs;
  if (subdivs < 0) {
    frameSubdivs = defaultSubdivs;
    if (ProgressCallback* log = renderer->getSequenceData().progress)
      log->warning("TexDirt \"%s\": subdivs %d is negative; %d is used\n", getPluginName() ? getPluginName() : "",
                   subdivs, defaultSubdivs);
  }
}

void TexDirt::resolveNodeLists() {
  std::lock_guard<std::mutex> hold(resolveLock);
  // Threads that waited for the lock find the work done and must leave: resolving again would
  // clear lists that others already read.
  if (listsResolved.load(std::memory_order_relaxed)) return;
  resolveInto(renderNodes, renderCount, renderIds);
  resolveInto(affectResultNodes, affectCount, affectIds);
  listsResolved.store(true, std::memory_order_release);
}

AColor TexDirt::getTexColor(TeskContext& rc) {
  if (!listsResolved.load(std::memory_order_acquire)) resolveNodeLists();
  if (rc.rayDepth >= maxDirtDepth) return transparentBlack;
  // Read first because most of the early answers return it; the black input is evaluated only once
  // those are passed.
  const AColor white = colorOr(whiteColor, rc, whiteFallback);
  if (frameDisabled || !(rc.hitFlags & hitFlagSurface) || (ignoreForGI && isGIRay(rc))) return white;
  if (mode < ambientOcclusion || mode > lastMode) return white;
  const AColor black = colorOr(blackColor, rc, blackFallback);

  Vector n = rc.rayresult.normal;
  // The two reasons are joined by "or", so an inverted normal on the back of a double-sided
  // surface is flipped once, not back again. The bias is added after the flip and is therefore not
  // mirrored with it.
  const bool negated = invertNormal || (doubleSided && rc.rayresult.backFace);
  if (negated) n = -n;
  n += Vector(biasX, biasY, biasZ);
  const float len = n.length();
  // Written as a negation so that a NaN length is caught as well, which a plain "less than" would
  // let through.
  if (!(len >= minNormalLength)) return transparentBlack;
  n = n / len;

  DirtResult r;
  if (getCachedResult(cache, rc, r)) {
    writeReflectionChannels(rc, r);
    return r.color;
  }
  // Nothing was traced, so nothing is cached, and the next look-up at this point tries again.
  if (!traceResult(rc, n, negated, white, black, r)) return white;
  storeCachedResult(cache, rc, r);
  writeReflectionChannels(rc, r);
  return r.color;
}

bool TexDirt::traceResult(TeskContext& rc, const Vector& n, bool negated, const AColor& white, const AColor& black,
                          DirtResult& out) {
  // The square is taken in 64 bits: 50000 subdivisions make 2,500,000,000 samples, too many for an
  // int, and are capped at INT_MAX.
  const long long side = (rc.rayFlags & rayFlagPassThrough) ? 0 : frameSubdivs;
  const int samples = int(std::min<long long>(side * side, INT_MAX));
  if (samples == 0) return false;
  TeskContext* probe =
      rc.newSpawnContext(rayKindGlossy, Color(1.0f), mode == ambientOcclusion ? ambientProbeFlags : reflectionProbeFlags, n);
  if (!probe) return false;
  probe->rayDirDx = probe->rayDirDy = Vector(0, 0, 0);

  const float R = radius.at(radiusTex, rc);
  float spread = distribution;
  // An unset glossiness counts as 1, which reflectionSpread turns into -1; mode 0 uses
  // `distribution` unchanged.
  if (mode != ambientOcclusion) spread = reflectionSpread(mode, floatOr(glossiness, rc, 1.0f));

  // The sampler is given pointers to the identifier lists, which must stay unchanged while it
  // runs; they do, as they were resolved before this call.
  DirtSampler sampler(&renderIds, &affectIds, affectResultNodesInclusive);
  sampler.init(rc, n, R, spread, considerSameObjectOnly, falloff, negated ? -1.0f : 1.0f, workWithTransparency,
               probe->rayOrigin.toVector(), black.color, white.color, true, ignoreSelfOcclusion, mode,
               environmentOcclusion);
  Color traced;
  rc.adaptiveSample(traced, sampler, *probe, samples, dirtSamplerId);
  // The probe is given back only after sampling has finished with it; the returns above happen
  // before there is one to release.
  rc.releaseContext(probe);

  const float o = sampler.occlusionSum;
  // The colour comes blended from the sampler, but alpha is mixed here by the occlusion weight:
  // with o = 0.25, black alpha 0 and white alpha 1 it is 0.75.
  out.color = AColor(traced, black.alpha * o + (1 - o) * white.alpha);
  out.traced = traced;
  // A channel with an unoccluded value near zero gets ratio 1, which avoids the division;
  // otherwise 0.3 traced over 0.6 gives 0.5.
  auto ratio = [](float t, float w) { return w >= minRatioBase ? t / w : 1.0f; };
  out.ratio = Color(ratio(traced.r, white.color.r), ratio(traced.g, white.color.g), ratio(traced.b, white.color.b));
  out.unoccluded = white.color;
  return true;
}

void TexDirt::writeReflectionChannels(TeskContext& rc, const DirtResult& r) const {
  if (!affectReflectionElements || !rc.channels || mode == ambientOcclusion) return;
  rc.channels->addToChannel(channelReflection, r.traced);
  rc.channels->addToChannel(channelReflectionFilter, r.unoccluded);
  rc.channels->addToChannel(channelReflectionRaw, r.ratio);
}

void TexDirt::getTexColorBounds(AColor& lo, AColor& hi) {
  inputColorBounds({{whiteColor, whiteFallback}, {blackColor, blackBoundsFallback}}, lo, hi);
}

namespace {
// Defined before `libDesc`, which takes its address: objects at file scope are constructed in
// order of definition.
PluginClassDesc<TexDirt> dirtDesc(200602170, "TexDirt", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexDirt", "Dirt Texture plugin for Tesk", &dirtDesc);
}  // namespace

}  // namespace TUtils

// The descriptor is a static object of the library, so the caller must not delete it.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }

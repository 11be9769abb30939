/*
 * Turns the engine's channel values into the settings of the six layers of a pooled MyBSDF, and
 * holds the bump and opacity answers per thread and ray depth. The context's normal and point are
 * inputs: the caller bumps them before setUpLayers, bumps them differently before setUpCoat, and
 * restores them itself. Specular and coat share one Blinn set-up, while the other layers are
 * filled in place. Elements are reused, so a field that is not written keeps its value from an
 * earlier hit.
 */
#include "shading/materials/darktree/DarkTreeBSDF.h"
#include "framework/base/Subdivisions.h"

#include "platform/core/TeskContext.h"
#include "shading/brdflib/AnisotropyFrame.h"
#include "shading/materials/framework/BRDFGlossyReflectiveBase.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

const Color blackColor(0, 0, 0), white(1, 1, 1);

// The layers' fixed settings.
constexpr float layerCutoff = 0.01f;

Color grey(float v) { return Color(v, v, v); }
Color clamp01(const Color& c) { return Color::clamp(c, 0, 1); }

// Whether traced reflections end at this hit: the depth is reached, the
// renderer's reflections are off, or a GI ray without reflective caustics.
bool noReflectionAt(const TeskContext& rc, const MaterialFrameSwitches& f) {
  return rc.rayDepth >= f.maxDepth || !f.reflectionRefraction || ((rc.rayFlags & rayFlagGI) && !f.reflectCaustics);
}

// A Blinn layer for the context's hit: white tinted by `color`, letting
// through `transparency`, glossiness g, anisotropy a about `axis`.
void setUpBlinn(TeskContext& rc, BlinnBSDF& b, const Color& color, float transparency, float g, float a,
                const Vector& axis, int mark, const DarkTreeLayerSettings& s) {
  // Callers pass one minus the layer's amount: a specular amount of 0.25 arrives as 0.75, so the
  // filter is a quarter of the colour.
  const float t = std::clamp(transparency, 0.0f, 1.0f);
  b.filterColor = clamp01(color * (1 - t));
  // In trace mode 2 the layers beneath are not dimmed by this one; otherwise they get t.
  b.transmissionColor = s.glossyTraceMode == 2 ? white : grey(t);
  b.exitColor = blackColor;
  b.anisotropy = a;
  b.rotation = 0;
  b.uvwgen = nullptr;
  b.anisotropyAxis = axis;
  b.sideSelect = mark;
  b.traceOn = s.glossyTraceMode;
  const bool back = rc.rayresult.backFace != 0;
  b.backSide = back;
  b.streamId = 0;
  b.giFlagsMode = 1;
  b.cutoff = layerCutoff;
  b.reflectBelow = 1;
  b.subdivs = squaredSubdivs(s.glossySubdivs);
  b.lightThreshold = 0;
  b.alphaMode = 0;
  b.lastChild = nullptr;
  b.maxDepth = s.frame.maxDepth;
  b.noReflection = noReflectionAt(rc, s.frame);
  Vector n = rc.rayresult.normal, gn = rc.rayresult.gnormal;
  // Works on copies, so the context stays untouched. The two reversals cancel when the hit is both
  // flipped and on the back.
  if (rc.flipNormal()) n = -n, gn = -gn;
  if (back) n = -n, gn = -gn;
  b.normal = n;
  b.gnormal = gn;
  // With noReflection set, the exponents and lobe frame stay from the element's last use, so they
  // may be read only when it is clear.
  if (!b.noReflection) {
    b.hilightParam = b.glossinessToExponent(g);
    b.samplingParam = b.glossinessToExponent(s.frame.glossy ? g : 1.0f);
    // Must come before computeAnisotropyFrame, which reads the anisotropy zeroed here.
    if (std::fabs(a) > mirrorAnisotropyLimit) {
      b.hilightParam = b.samplingParam = -1;
      b.anisotropy = 0;
    }
    Vector u, v, w;
    computeAnisotropyFrame(rc, b.normal, b.anisotropy, b.rotation, nullptr, b.anisotropyAxis, u, v, w);
    b.setLobeFrame(u, v, w);
  }
  b.distanceLimit = 0;
  b.glossyMap = nullptr;
}

// Maps a channel of 0 to 1 onto 0.5 to 1, so 0.9 becomes 0.95.
float glossiness(float channel) { return 0.5f + 0.5f * channel; }

}  // namespace

BRDFSampler* MyBSDF::getBRDF(BSDFSide side) {
  // The layers are always asked for their front answer; the side asked for only decides whether it
  // is handed out.
  BRDFSampler* answer = LayeredBSDF::getBRDF(bsdfSideFront);
  if (!sideMatching) return side == bsdfSideBack ? nullptr : answer;
  return (side == bsdfSideFront) == (sideRecord == 0) ? answer : nullptr;
}

void MyBSDF::setUpLayers(TeskContext& rc, const DarkTreeChannels& c, int mark, const DarkTreeLayerSettings& s) {
  const bool back = rc.rayresult.backFace != 0;

  // Diffuse: the diffuse colour times its amount, letting the translucency through.
  const Color t = clamp01(grey(c.translucency));
  // Colour 0.2 0.4 0.6 with amount 0.5 and no translucency gives 0.1 0.2 0.3; a translucency of
  // 0.5 halves that again.
  diffuse.diffuseColor = clamp01(c.diffuse * c.diffuseAmount * (white - t));
  diffuse.transparency = t;
  diffuse.initHit(rc);
  diffuse.powerHeuristic = rc.getOptions().lightMIS;
  diffuse.sideSelect = mark;
  diffuse.setRoughness(0);
  diffuse.useIrradianceMapSwitch = 1;

  // Glass: a clear white refraction of index c16.
  glass.refractionColor = white;
  glass.transparency = blackColor;
  glass.firstExitColor = glass.secondExitColor = blackColor;
  glass.ior = c.ior > 0 && std::isfinite(c.ior) ? c.ior : defaultGlassIOR;
  glass.cutoff = layerCutoff;
  glass.refractionAsTransparency = 0;
  glass.childSampleProbability = unsampledContinuation;
  glass.alphaMode = 0;
  // Glass and light combine both flags, so a back-face hit with a flipped normal counts as front;
  // the mirror and Blinn layers take the back flag alone.
  glass.backSide = back != rc.flipNormal();
  glass.traceSwitch = 1;
  glass.secondExitSwitch = 0;
  glass.volume = nullptr;
  glass.maxDepth = s.frame.maxDepth;
  glass.totalInternalReflection = 0;
  glass.refractionChannels = 0;

  // Mirror: white, letting through what the mirror amount leaves.
  const float mt = std::clamp(1 - c.mirror, 0.0f, 1.0f);
  mirrorLayer.transparency = grey(mt);
  mirrorLayer.filterColor = grey(1 - mt);
  mirrorLayer.exitColor = blackColor;
  mirrorLayer.backSide = back;
  mirrorLayer.sideSelect = mark;
  mirrorLayer.trace = 1;
  mirrorLayer.alphaMode = 0;
  mirrorLayer.maxDepth = s.frame.maxDepth;
  const Color& w = rc.rayWeight;
  const float seen = (1 - mt) * (w.r + w.g + w.b) / 3;
  // A mirror amount of 0.3 under a mean ray weight of 0.03 gives 0.009, below the cutoff of 0.01,
  // so no reflection is traced. An amount of 0 always disables the layer.
  mirrorLayer.disabled = noReflectionAt(rc, s.frame) || seen <= layerCutoff;
  mirrorLayer.distanceLimit = 0;
  mirrorLayer.lastChild = nullptr;

  // Specular: white tinted toward the diffuse colour.
  const Color tint = white + (c.diffuse - white) * c.specularTint;
  // Squaring drops the sign and keeps a channel of 1 at 0.49.
  const float a = 0.7f * c.anisotropy;
  setUpBlinn(rc, specular, tint, 1 - c.specular, glossiness(c.specularGlossiness), a * a, c.anisotropyAxis, mark, s);

  // Light: the self-illumination, letting everything through.
  light.lightColor = c.diffuse * c.selfIllumination;
  light.transparency = white;
  light.extraChannels = nullptr;
  light.numExtraChannels = 0;
  light.sideSelect = mark;
  light.backSide = back != rc.flipNormal();
  light.emitOnBack = 1;
}

void MyBSDF::setUpCoat(TeskContext& rc, const DarkTreeChannels& c, int mark, const DarkTreeLayerSettings& s) {
  setUpBlinn(rc, coat, white, 1 - c.coat, glossiness(c.coatGlossiness), 0, Vector(0, 0, 1), mark, s);
}

const EvalCache::Entry* EvalCache::find(const TeskContext& rc) const {
  // Stamp 0 marks an empty entry, so a context with that stamp must never match one.
  if (rc.shadeStamp == 0 || rc.threadIndex < 0 || size_t(rc.threadIndex) >= tables.size() || rc.rayDepth < 0)
    return nullptr;
  const auto& t = tables[size_t(rc.threadIndex)];
  if (size_t(rc.rayDepth) >= t.size() || t[size_t(rc.rayDepth)].stamp != rc.shadeStamp) return nullptr;
  return &t[size_t(rc.rayDepth)];
}

void EvalCache::store(const TeskContext& rc, float transparency, const Vector& bumpNormal) {
  if (rc.threadIndex < 0 || size_t(rc.threadIndex) >= tables.size() || rc.rayDepth < 0) return;
  auto& t = tables[size_t(rc.threadIndex)];
  // Growing moves the entries, so a pointer from find on this thread is no longer valid after
  // this. Skipped depths get stamp 0 and read as empty.
  if (size_t(rc.rayDepth) >= t.size()) t.resize(size_t(rc.rayDepth) + 1);
  t[size_t(rc.rayDepth)] = Entry{rc.shadeStamp, transparency, bumpNormal};
}

}  // namespace TUtils

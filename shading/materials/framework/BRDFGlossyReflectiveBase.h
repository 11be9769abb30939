// The glossy layers of the glossy BRDF plug-ins, on the reflective layer:
//   BRDFGlossyReflectiveBase<B, 1>      highlight and reflection glossiness
//     with textures, the sample count, glossy rays as GI, edge softening and
//     the reflection interpolation map, registered with the renderer at the
//     first frameBegin of a render through its RefIMap;
//   BRDFAnisoGlossyReflectiveBase<B, 1> anisotropy, its rotation and UVW
//     generator, the dark-edge fix, and the set-up of a GlossyBSDF of class B
//     at a shading point (setUp), which the concrete plug-ins call from
//     initBSDF with their GlossySetUpRule.
// The integer argument is 1 in every instantiation.
//
// Ownership: the renderer owns the maps it makes through refIMap; the
// registration is dropped at renderEnd (the plug-in never frees a map).
// Threads: setUp runs on every render thread at once and writes only the
// element and, for one texture call at a time, the context's ray weight;
// renderBegin, frameBegin and renderEnd run while nothing shades.
#pragma once
#include "framework/TeskShadeData.h"
#include "framework/base/MathConstants.h"
#include "framework/base/Subdivisions.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSurfaceProperties.h"
#include "platform/core/TeskTexture.h"
#include "shading/brdflib/AnisotropyFrame.h"
#include "shading/brdflib/RefIMap.h"
#include "shading/materials/framework/BRDFReflectiveBase.h"
#include "shading/materials/framework/MultipliedTexture.h"
#include "shading/materials/framework/RefIMapRegistration.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

class TextureFloatInterface;
class UVWGenInterface;

// Beyond this |anisotropy| both lobes are mirrors.
inline constexpr float mirrorAnisotropyLimit = 0.999999f;

template <class B, int N>
class BRDFGlossyReflectiveBase : public BRDFReflectiveBase<B> {
public:
  using Base = BRDFReflectiveBase<B>;
  BRDFGlossyReflectiveBase(TeskPluginDesc* desc, const char* typeName) : Base(desc, typeName) {}

  template <class P>
  static void declareParams(ParamBlock<P> p) {
    using G = BRDFGlossyReflectiveBase<B, N>;
    Base::declareParams(p);
    p.Float("hilightGlossiness", 0.8f).bind(&G::hilightGlossiness);
    p.TextureFloat("hilightGlossiness_tex").bind(&G::hilightGlossiness_tex);
    p.Float("hilightGlossiness_tex_mult", 1.0f).bind(&G::hilightGlossiness_tex_mult);
    p.Float("reflectionGlossiness", 0.8f).bind(&G::reflectionGlossiness);
    p.TextureFloat("reflectionGlossiness_tex").bind(&G::reflectionGlossiness_tex);
    p.Float("reflectionGlossiness_tex_mult", 1.0f).bind(&G::reflectionGlossiness_tex_mult);
    p.Int("subdivs", 8, sampleSubdivsText()).bind(&G::subdivs);
    p.Int("glossyAsGI", 1,
          "Determines if the glossy rays are treated by Tesk as GI rays: 0 - never; 1 - only for rays that are "
          "already marked as GI rays; 2 - always")
        .bind(&G::glossyAsGI);
    p.Float("soften_edge", 0.0f, "Soften edge of the BRDF at light/shadow transition").bind(&G::soften_edge);
    auto m = p.record(&G::imap);
    m.Int("interpolation_on", 0).bind(&RefIMapParams::interpolationOn);
    m.Int("imap_min_rate", -1).bind(&RefIMapParams::minRate);
    m.Int("imap_max_rate", 1).bind(&RefIMapParams::maxRate);
    m.Float("imap_color_thresh", 0.25f).bind(&RefIMapParams::colorThresh);
    m.Float("imap_norm_thresh", 0.4f).bind(&RefIMapParams::normThresh);
    m.Int("imap_samples", 20).bind(&RefIMapParams::samples);
  }

  // The pools, a new sampler id; the map of an earlier render is forgotten.
  void renderBegin(TeskRenderer* renderer) override {
    Base::renderBegin(renderer);
    samplerId = renderer ? renderer->getSequenceData().newSamplerId() : 0;
    mapRegistered = false;
    registration.drop();
  }
  void renderEnd(TeskRenderer* renderer) override {
    registration.drop();
    mapRegistered = false;
    Base::renderEnd(renderer);
  }
  // The reflective layer's, the glossiness values checked, then the map
  // registration (decided at the first frame of a render).
  void frameBegin(TeskRenderer* renderer) override {
    Base::frameBegin(renderer);
    subdivs = boundedSubdivs(*this, renderer, "subdivs", subdivs);
    this->check.number("hilightGlossiness", hilightGlossiness, 0.8f);
    this->check.number("reflectionGlossiness", reflectionGlossiness, 0.8f);
    this->check.number("hilightGlossiness_tex_mult", hilightGlossiness_tex_mult, 0);
    this->check.number("reflectionGlossiness_tex_mult", reflectionGlossiness_tex_mult, 0);
    this->check.number("soften_edge", soften_edge, 0);
    this->check.texture("hilightGlossiness_tex", hilightGlossiness_tex);
    this->check.texture("reflectionGlossiness_tex", reflectionGlossiness_tex);
    registerMap(renderer);
  }

  float hilightGlossiness = 0.8f;
  float reflectionGlossiness = 0.8f;
  int subdivs = 8;
  float soften_edge = 0;
  int glossyAsGI = 1;
  TextureFloatInterface* hilightGlossiness_tex = nullptr;
  TextureFloatInterface* reflectionGlossiness_tex = nullptr;
  float hilightGlossiness_tex_mult = 1;
  float reflectionGlossiness_tex_mult = 1;
  int samplerId = 0;
  RefIMapParams imap;  // interpolation_on, imap_min_rate, ...
  RefIMap<RefIMapParams> refIMap{&imap};
  bool mapRegistered = false;

private:
  void registerMap(TeskRenderer* renderer) {
    if (mapRegistered) return;
    mapRegistered = true;
    if (!renderer || !this->trace_reflections || !imap.interpolationOn || !this->frame.reflectionRefraction) return;
    if (!reflectionGlossiness_tex && !hilightGlossiness_tex && !(reflectionGlossiness < glossyMapGlossinessLimit) &&
        !(hilightGlossiness < glossyMapGlossinessLimit))
      return;
    registration.enroll(*renderer, "Registering reflection interpolation map for BRDFGlossyReflectiveBase\n");
  }

  RefIMapRegistration<RefIMapParams> registration{refIMap};
};

// How a plug-in's set-up differs from the others'.
struct GlossySetUpRule {
  bool anisotropyOnEveryRay;  // anisotropy and rotation read on shadow rays too
  bool linearColor;           // the colour follows the renderer's linear workflow
  bool passAffectAlpha;       // affect_alpha reaches the BSDF (else 0)
};

template <class B, int N>
class BRDFAnisoGlossyReflectiveBase : public BRDFGlossyReflectiveBase<B, N> {
public:
  using Glossy = BRDFGlossyReflectiveBase<B, N>;
  BRDFAnisoGlossyReflectiveBase(TeskPluginDesc* desc, const char* typeName) : Glossy(desc, typeName) {}

  template <class P>
  static void declareParams(ParamBlock<P> p) {
    using A = BRDFAnisoGlossyReflectiveBase<B, N>;
    Glossy::declareParams(p);
    p.TextureFloat("anisotropy", "Reflection anisotropy in the range (-1, 1)").bind(&A::anisotropy);
    p.Plugin("anisotropy_uvwgen", EXT_UVWGEN).bind(&A::anisotropy_uvwgen);
    p.TextureFloat("anisotropy_rotation", "Anisotropy rotation in the range [0, 1]").bind(&A::anisotropy_rotation);
    p.Bool("fix_dark_edges", true,
           "true to fix dark edges with glossy reflections; only set this to false for compatibility with older "
           "versions")
        .bind(&A::fix_dark_edges);
  }

  // The glossy layer's, then the UVW generator.
  void frameBegin(TeskRenderer* renderer) override {
    Glossy::frameBegin(renderer);
    this->check.texture("anisotropy", anisotropy);
    this->check.texture("anisotropy_rotation", anisotropy_rotation);
    anisotropyUVWGen = anisotropy_uvwgen ? uvwGenOf(anisotropy_uvwgen) : nullptr;
    this->check.texture("anisotropy_uvwgen", anisotropyUVWGen);
  }

  // Fills `b` for the context's shading point (`flags` of newBSDF).
  void setUp(TeskContext& rc, B& b, int flags, const GlossySetUpRule& rule) const;

  TextureFloatInterface* anisotropy = nullptr;
  TextureFloatInterface* anisotropy_rotation = nullptr;
  PluginBase* anisotropy_uvwgen = nullptr;
  UVWGenInterface* anisotropyUVWGen = nullptr;  // found at frameBegin
  int fix_dark_edges = 1;
};

namespace glossysetup {

inline Color clamp01(const Color& c) { return Color::clamp(c, 0, 1); }
inline float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
inline Color finiteOr(const Color& c, float fallback) {
  return Color(finiteOr(c.r, fallback), finiteOr(c.g, fallback), finiteOr(c.b, fallback));
}

}  // namespace glossysetup

template <class B, int N>
void BRDFAnisoGlossyReflectiveBase<B, N>::setUp(TeskContext& rc, B& b, int flags, const GlossySetUpRule& rule) const {
  using namespace glossysetup;
  const Color white(1, 1, 1);
  const GlossyFrameSwitches& frame = this->frame;
  const bool textures = (rc.rayFlags & rayFlagShadow) == 0;
  // Textures may answer anything: what is not finite counts as their absence.
  const bool readAnisotropy = textures || rule.anisotropyOnEveryRay;
  const float a = readAnisotropy && anisotropy ? finiteOr(anisotropy->getTexFloat(rc), 0) : 0;
  const float r = readAnisotropy && anisotropy_rotation ? finiteOr(twoPi * anisotropy_rotation->getTexFloat(rc), 0) : 0;

  Color c = textures ? multipliedColor(rc, this->color, this->color_tex, this->color_tex_mult) : this->color;
  if (rule.linearColor) c = frame.linearColor(c);
  const Color t = multipliedColor(rc, this->transparency, this->transparency_tex, this->transparency_tex_mult);
  float gr = 1;
  if (frame.glossy)
    gr = textures ? multipliedFloat(rc, this->reflectionGlossiness, this->reflectionGlossiness_tex,
                                    this->reflectionGlossiness_tex_mult)
                  : this->reflectionGlossiness;
  const float gh = textures ? multipliedFloat(rc, this->hilightGlossiness, this->hilightGlossiness_tex,
                                              this->hilightGlossiness_tex_mult)
                            : this->hilightGlossiness;
  const Color e = this->reflect_exit_color ? this->reflect_exit_color->getTexColor(rc).color : Color(0, 0, 0);

  b.transmissionColor = clamp01(finiteOr(t, 0));
  b.filterColor = clamp01(finiteOr(c, 0) * (white - b.transmissionColor));
  if (this->trace_reflections == 0 || this->trace_reflections == 2) b.transmissionColor = white;
  if (rc.rayFlags & rayFlagCaustics)
    if (DefaultTeskSurfaceProperties* sp = surfacePropertiesAt(rc))
      b.filterColor = b.filterColor * sp->properties.generateCaustics;

  b.anisotropy = a;
  b.rotation = r;
  b.uvwgen = anisotropyUVWGen;
  b.anisotropyAxis = Vector(0, 0, 1);
  b.sideSelect = (flags & bsdfFlagOneSided) ? 0 : 1;
  b.traceOn = this->trace_reflections;
  const bool back = rc.rayresult.backFace != 0;
  b.backSide = back;
  b.streamId = this->samplerId;
  b.giFlagsMode = this->glossyAsGI;
  b.cutoff = this->cutoff;
  b.reflectBelow = fix_dark_edges;
  b.subdivs = squaredSubdivs(this->subdivs);
  b.lightThreshold = this->soften_edge;
  b.alphaMode = rule.passAffectAlpha ? this->affect_alpha : 0;
  b.exitColor = finiteOr(e, 0);
  b.lastChild = nullptr;

  const int depth = (this->trace_depth == -1 || frame.limitDepth) ? frame.maxDepth : this->trace_depth;
  b.maxDepth = depth;
  b.noReflection = rc.rayDepth >= depth || !frame.reflectionRefraction || (!this->back_side && back) ||
                   ((rc.rayFlags & rayFlagGI) && !frame.reflectCaustics);

  Vector n = rc.rayresult.normal, g = rc.rayresult.gnormal;
  if (rc.flipNormal()) n = -n, g = -g;
  if (back) n = -n, g = -g;
  b.normal = n;
  b.gnormal = g;

  if (!b.noReflection) {
    b.hilightParam = b.glossinessToExponent(finiteOr(gh, 1));
    b.samplingParam = b.glossinessToExponent(finiteOr(gr, 1));
    if (std::fabs(a) > mirrorAnisotropyLimit) {
      b.hilightParam = b.samplingParam = -1;
      b.anisotropy = 0;
    }
    Vector u, v, w;
    computeAnisotropyFrame(rc, b.normal, b.anisotropy, b.rotation, b.uvwgen, b.anisotropyAxis, u, v, w);
    b.setLobeFrame(u, v, w);
  }

  b.distanceLimit = this->reflect_dim_distance_on;
  if (b.distanceLimit) {
    b.maxDistance = this->reflect_dim_distance;
    b.falloff = this->reflect_dim_distance_falloff;
  }
  const int mapIndex = this->refIMap.mapIndex;
  b.glossyMap = mapIndex >= 0 ? rc.getIrradianceMap(mapIndex) : nullptr;
}

}  // namespace TUtils

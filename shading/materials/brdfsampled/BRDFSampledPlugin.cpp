/*
 * Prepares a measured BRDF once per frame and fills a pooled BSDF from it at each shading point.
 * frameBegin bounds the sampling resolution, binds the bitmap and has layOut split it into angular
 * cells; the sampling tables are built only after that succeeds, because they resample the bitmap
 * through the warp. initBSDF then combines colour, transparency and the tables' normalization, and
 * decides whether the point reflects at all. The BSDFs point into the plug-in's own tables, so
 * these must stay unchanged while anything shades.
 */
#include "shading/materials/brdfsampled/BRDFSampledPlugin.h"
#include "framework/base/Subdivisions.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "shading/brdflib/GlossyShading.h"
#include "shading/materials/framework/MultipliedTexture.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Before the descriptors: they register the parameters' defaults as they are made.
const Color white(1, 1, 1), midGrey(0.5f, 0.5f, 0.5f);

PluginClassDesc<BRDFSampledPlugin> sampledDesc(2008061101, "BRDFSampled", {EXT_BSDF, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("BRDFSampled", "Measured BRDF plugin for Tesk", &sampledDesc);

const char* const typeName = "BRDFSampled";

}  // namespace

// Divides the bitmap's sides by the difference-angle counts to get the half-angle cells. With the
// default counts 0 and 1, a 512 x 64 bitmap gives 64 phi and 512 / 64 = 8 theta counts, hence 64 x
// 1 half-angle cells. The height must be above zero, which layOut checks before it calls.
MeasuredLayout measuredLayout(int width, int height, int diffThetaSamples, int diffPhiSamples) {
  MeasuredLayout l;
  // One count set by the scene is enough to take both from it: theta 16 with phi left at 1 means
  // 16 and 1, and nothing is derived from the height.
  if (diffThetaSamples != 0 || diffPhiSamples > 1) {
    l.diffThetaCount = diffThetaSamples;
    l.diffPhiCount = diffPhiSamples;
  } else {
    l.diffPhiCount = height;
    l.diffThetaCount = width / height;
  }
  // A count of 0 or below leaves nothing to divide by; a bitmap taller than
  // wide leaves no tile column by default.
  if (l.diffThetaCount <= 0 || l.diffPhiCount <= 0) {
    // Returns before the divisions below.
    l.refusal = "needs positive angular sample counts";
    return l;
  }
  l.halfThetaCells = width / l.diffThetaCount;
  l.halfPhiCells = height / l.diffPhiCount;
  // A remainder is refused as well, since the cells would not cover the bitmap: a width of 100
  // over 16 counts gives 6 cells and leaves 4 columns. layOut words that warning differently.
  if (l.halfThetaCells <= 0 || l.halfPhiCells <= 0) l.refusal = "is smaller than the angular sample counts";
  else if (width % l.diffThetaCount != 0 || height % l.diffPhiCount != 0) l.refusal = "";
  return l;
}

void BRDFSampledPlugin::declareParams(ParamBlock<BRDFSampledPlugin> p) {
  using B = BRDFSampledPlugin;
  p.Color("color", white).bind(&B::color);
  p.Texture("color_tex").bind(&B::colorTex);
  p.Float("color_tex_mult", 1.0f).bind(&B::colorTexMult);
  // The default of 0.5 also halves the reflection, because initBSDF multiplies the colour by 1 -
  // transparency.
  p.Color("transparency", midGrey).bind(&B::transparency);
  p.Texture("transparency_tex").bind(&B::transparencyTex);
  p.Float("transparency_tex_mult", 1.0f).bind(&B::transparencyTexMult);
  p.Float("cutoff", 0.01f).bind(&B::cutoff);
  p.Int("subdivs", 8, sampleSubdivsText()).bind(&B::subdivs);
  p.Bool("back_side", false).bind(&B::back_side);
  p.Plugin("brdf_bitmap", EXT_BITMAP_BUFFER).bind(&B::bitmapPlugin);
  // 0 here together with 1 for d_phi makes measuredLayout derive both counts from the bitmap's
  // size.
  p.Int("brdf_nsamples_d_theta", 0, "Number of d_theta samples").bind(&B::diffThetaSamples);
  p.Int("brdf_nsamples_d_phi", 1, "Number of d_phi samples (1 means isotropic BRDF)").bind(&B::diffPhiSamples);
  p.Bool("brdf_importance_sampling_on", true, "true to use importance sampling for the reflections")
      .bind(&B::importanceSampling);
  p.Int("brdf_importance_sampling_resolution", 32,
        "Resolution for the resampling of the BRDF used for importance sampling of reflections")
      .bind(&B::resolution);
  p.Int("brdf_importance_sampling_view_terms", 4,
        "Number of terms to decompose the view-dependent portion of the resampling matrix")
      .bind(&B::viewTerms);
  p.Int("brdf_importance_sampling_half_terms", 2,
        "Number of terms to decompose the half-angle portion of the resampling matrix")
      .bind(&B::halfTerms);
}

void BRDFSampledPlugin::frameBegin(TeskRenderer* renderer) {
  SimpleBSDF::frameBegin(renderer);
  subdivs = boundedSubdivs(*this, renderer, "subdivs", subdivs);
  // Reset first, so that a call without a renderer gets the defaults and not the last frame's
  // switches.
  frame = MaterialFrameSwitches();
  ProgressCallback* log = nullptr;
  if (renderer) {
    frame.read(renderer->getSequenceData());
    log = renderer->getSequenceData().progress;
  }
  // The parameter's cost is bounded whatever the bitmap holds.
  const bool anisotropic = diffPhiSamples > 1;
  // Kept apart from the parameter, so the scene's value survives and is bounded afresh at each
  // frame.
  usedResolution = BRDFSamplingTables::boundedResolution(resolution, anisotropic);
  if (usedResolution != resolution && log)
    log->warning("[BRDFSampled] %s: brdf_importance_sampling_resolution %i on %s data needs %.4g resampled entries "
                 "each frame, more than the %.4g allowed; %i is used\n",
                 getPluginName() ? getPluginName() : typeName, resolution, anisotropic ? "anisotropic" : "isotropic",
                 std::pow(double(resolution), anisotropic ? 4 : 3), BRDFSamplingTables::maxResampledEntries,
                 usedResolution);
  // Looked up again at each frame, since layOut clears the pointer when the bitmap does not fit.
  table.bitmap =
      bitmapPlugin ? static_cast<BitmapBufferInterface*>(bitmapPlugin->getInterface(EXT_BITMAP_BUFFER)) : nullptr;
  if (!layOut(log)) return;
  if (log) log->detail("Calculating data for BRDF importance sampling.\n");
  const int r = usedResolution;
  // Isotropic data needs a single view azimuth cell, so the resampled matrix has r^3 entries
  // (32768 at r = 32); anisotropic data has r^4 (1048576).
  tables.build(warp, r, anisotropic ? r : 1, r, r, viewTerms, halfTerms, log, typeName);
}

bool BRDFSampledPlugin::layOut(ProgressCallback* log) {
  if (!table.bitmap) {
    if (log) log->warning("[BRDFSampled] No bitmap specified\n");
    table.width = table.height = 0;
    return false;
  }
  int w = 0, h = 0;
  table.bitmap->getBitmapSize(w, h);
  table.width = w;
  table.height = h;
  if (w <= 0 || h <= 0) {
    if (log) log->warning("[BRDFSampled] No bitmap dimensions specified\n");
    // A null bitmap marks the table as unusable, whatever counts it holds.
    table.bitmap = nullptr;
    return false;
  }
  const MeasuredLayout l = measuredLayout(w, h, diffThetaSamples, diffPhiSamples);
  table.diffThetaCount = l.diffThetaCount;
  table.diffPhiCount = l.diffPhiCount;
  table.halfThetaCells = l.halfThetaCells;
  table.halfPhiCells = l.halfPhiCells;
  if (!l.refusal) return true;
  // The interface pointer may belong to an object that is no Plugin and so has no name; the cast
  // then gives null.
  const auto* named = dynamic_cast<const Plugin*>(bitmapPlugin);
  const char* bitmapName = named ? named->getPluginName() : nullptr;
  if (!*l.refusal) {
    if (log)
      log->warning("Sampling bitmap resolution (%i x %i) does not match the given number of angular samples (%i x %i)\n",
                   w, h, l.diffThetaCount, l.diffPhiCount);
  } else if (log) {
    log->warning("[BRDFSampled] %s: the sampling bitmap %s (%i x %i) %s (%i x %i); the BRDF is black\n",
                 getPluginName() ? getPluginName() : typeName, bitmapName ? bitmapName : "(unnamed)", w, h,
                 l.refusal, diffThetaSamples, diffPhiSamples);
  }
  table.bitmap = nullptr;
  return false;
}

void BRDFSampledPlugin::initBSDF(TeskContext& rc, PoolElement<SampledBSDF>& b, int flags) {
  const Color c = multipliedColorUnclipped(rc, color, colorTex, colorTexMult);
  const Color t = multipliedColorUnclipped(rc, transparency, transparencyTex, transparencyTexMult);
  b.tables = &tables;
  b.importanceSampling = importanceSampling;
  // The colours are unclipped, so a transparency of 1.5 would give -0.5 here without the clamp and
  // turn the reflection negative.
  const Color pass(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g), std::max(0.0f, 1 - t.b));
  // After a refused build the normalization is 0, which makes the reflection black.
  b.reflection = c * pass * tables.getNormalization();
  // Set before the test for disabled, so a point that does not reflect still has its transparency.
  b.transparency = t;
  b.backSide = rc.rayresult.backFace != 0;
  b.twoSided = (flags & bsdfFlagOneSided) ? 0 : 1;
  b.sampleCount = squaredSubdivs(subdivs);
  const Color& r = b.reflection;
  const Color& w = rc.rayWeight;
  // The cutoff compares the average of reflection times ray weight: a grey reflection of 0.1 on a
  // ray of weight 0.05 gives 0.005, which is below the default 0.01.
  b.disabled = (!back_side && b.backSide) || rc.rayDepth >= frame.maxDepth ||
               (r.r * w.r + r.g * w.g + r.b * w.b) / 3 <= cutoff ||
               ((rc.rayFlags & rayFlagGI) && !frame.reflectCaustics);
  // The normals, the local frame and the mirror direction keep the pooled element's earlier values
  // after this return, so they may be read only when disabled is false.
  if (b.disabled) {
    b.reflection = Color(0.0f);
    return;
  }
  // Turns both normals to the side that was hit; the mirror direction below is computed from the
  // turned ones.
  const float side = b.backSide ? -1.0f : 1.0f;
  b.normal = rc.rayresult.normal * side;
  b.gnormal = rc.rayresult.gnormal * side;
  b.buildFrame(rc);
  b.reflectDir = glossyMirrorDirection(rc.rayDir, b.normal, b.gnormal);
}

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }

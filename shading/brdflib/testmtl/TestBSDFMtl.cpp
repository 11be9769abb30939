/*
 * Turns a BSDF name and a set of scene parameters into filled BSDF elements for the core to shade
 * with. At the start of a frame the bound members are checked, brought into range and copied into
 * the pools' settings. shade passes this object to the core as a BSDFInterface, through which
 * newBSDF and deleteBSDF hand elements out and take them back. The pools must be set up before a
 * hit is shaded, so renderBegin sizes them by thread count and renderEnd empties them.
 */
#include "shading/brdflib/testmtl/TestBSDFMtl.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/brdflib/testmtl/TestBSDFPools.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace TUtils {

namespace {

// The order must follow the Kind enum, because kindOf turns an index found here straight into a
// Kind: "mirror" stands at index 2, which is kindMirror.
const char* const kindNames[TestBSDFMtl::kindCount] = {"diffuse", "orennayar", "mirror", "light",
                                                       "phong",   "blinn",     "ward",   "glass"};

PluginClassDesc<TestBSDFMtl> testBSDFMtlDesc(2026121651, "TestBSDFMtl", {EXT_TESK_PLUGIN, EXT_MATERIAL, EXT_BSDF});
SingleLibDesc libDesc("TestBSDFMtl", "Test material handing out the shared library's BSDFs", &testBSDFMtlDesc);

}  // namespace

// The match is exact and case-sensitive, so "Mirror" gives kindNone, as do a null and an empty
// name.
TestBSDFMtl::Kind TestBSDFMtl::kindOf(const char* name) {
  if (!name) return kindNone;
  for (int k = 0; k < kindCount; k++)
    if (std::strcmp(name, kindNames[k]) == 0) return Kind(k);
  return kindNone;
}

void TestBSDFMtl::declareParams(ParamBlock<TestBSDFMtl> p) {
  using M = TestBSDFMtl;
  p.String("bsdf", "diffuse", "The BSDF class handed out: diffuse, orennayar, mirror, light, phong, blinn, ward or "
                              "glass").bind(&M::bsdfName);
  p.Texture("color", AColor(1, 1, 1, 1), "Diffuse, reflection, refraction or light colour of the chosen BSDF "
                                         "(albedo 1 when white), per hit").bind(&M::color);
  p.Float("roughness", 0.5f, "Oren-Nayar roughness sigma (radians, 0 is Lambert); orennayar only").bind(&M::roughness);
  p.Float("glossiness", 0.8f, "Glossiness of traced rays (0..1, above 0.9999 a perfect mirror); phong, blinn, ward "
                              "and glass (1 is clear glass)").bind(&M::glossiness);
  p.Float("hilight_glossiness", -1.0f, "Glossiness of the highlight of light samples; negative: the same as "
                                       "glossiness").bind(&M::hilightGlossiness);
  p.Int("subdivs", 8, "Subdivs of traced glossy rays and dispersion (subdivs squared samples)").bind(&M::subdivs);
  p.Float("ior", 1.5f, "Index of refraction of glass").bind(&M::ior);
  p.Float("abbe", 0.0f, "Abbe number of glass dispersion (0: no dispersion)").bind(&M::abbe);
  p.Bool("dispersion", false, "true to trace glass with dispersion (needs abbe > 0)").bind(&M::dispersion);
  p.Bool("power_heuristic", true, "true to weight diffuse light samples against the BSDF's own")
      .bind(&M::powerHeuristic);
  p.Float("anisotropy", 0.0f, "Anisotropy of the blinn and ward lobes (-0.99..0.99, 0 isotropic)").bind(&M::anisotropy);
  p.Float("anisotropy_rotation", 0.0f, "Rotation of the anisotropy about the normal, in radians")
      .bind(&M::anisotropyRotation);
  p.Int("max_depth", 5, "Ray depth at which mirror, glossy and glass rays stop (exit colour black)").bind(&M::maxDepth);
  p.Texture("transparency", AColor(0, 0, 0, 1), "Transparency of the surface, per hit").bind(&M::transparency);
}

TestBSDFMtl::TestBSDFMtl(TeskPluginDesc* desc) : TeskPlugin(desc), pools(new TestBSDFPools) {}

TestBSDFMtl::~TestBSDFMtl() { delete pools; }

PluginInterface* TestBSDFMtl::getInterface(PluginInterfaceId id) {
  // Each cast selects the base whose pointer is returned, since with several bases their addresses
  // within the object can differ.
  if (id == EXT_MATERIAL) return static_cast<MaterialInterface*>(this);
  if (id == EXT_BSDF) return static_cast<BSDFInterface*>(this);
  return TeskPlugin::getInterface(id);
}

void TestBSDFMtl::renderBegin(TeskRenderer* renderer) {
  TeskPlugin::renderBegin(renderer);
  // A context with a thread index past the renderer's threads gets no BSDF.
  pools->init(renderThreadCount(renderer));
}

void TestBSDFMtl::renderEnd(TeskRenderer* renderer) {
  pools->freeMem();
  TeskPlugin::renderEnd(renderer);
}

void TestBSDFMtl::frameBegin(TeskRenderer* renderer) {
  TeskPlugin::frameBegin(renderer);
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  const char* me = getPluginName() ? getPluginName() : "";
  // A null string must not reach the %s of the warning, so it becomes an empty one, which kindOf
  // answers with kindNone.
  const char* name = bsdfName.ptr() ? bsdfName.ptr() : "";
  kind = kindOf(name);
  if (kind == kindNone && log)
    log->warning("[TestBSDFMtl] %s: unknown bsdf \"%s\" (diffuse, orennayar, mirror, light, phong, blinn, ward or "
                 "glass); the material shades nothing\n",
                 me, name);
  // Values outside a parameter's range are brought into it, with a message.
  auto keep = [&](auto& v, float lo, float hi) {
    // A NaN fails both comparisons and so goes on to be replaced; the choice between lo and hi
    // would make it hi, and the isnan line then turns it into lo. A glossiness of 1.2 becomes 1, a
    // NaN glossiness becomes 0.
    if (v >= lo && v <= hi) return;
    const float was = float(v);
    v = v < lo ? lo : hi;
    if (std::isnan(was)) v = lo;
    if (log)
      log->warning("[TestBSDFMtl] %s: %s %g is outside %g..%g; %g is used\n", me, paramName(*this, v), was, lo, hi,
                   float(v));
  };
  keep(roughness, 0, 1e6f);
  keep(glossiness, 0, 1);
  // A negative value means "the same as glossiness" and must survive until prepare, so it is left
  // alone. The negated test also sends a NaN to keep, which makes it 0.
  if (!(hilightGlossiness < 0)) keep(hilightGlossiness, 0, 1);
  keep(ior, 0.01f, 100);
  keep(abbe, 0, 1e6f);
  // The lobe frame's stretch divides by 1 - |anisotropy|.
  keep(anisotropy, -0.99f, 0.99f);
  keep(subdivs, 0, 1024);
  // Runs last, so that the settings copied are the clamped ones.
  pools->prepare(*this);
}

void TestBSDFMtl::shade(TeskContext& context, Shadeable& shadeData) {
  shadeThroughBSDF(context, static_cast<BSDFInterface*>(this));
}

BSDFSampler* TestBSDFMtl::newBSDF(TeskContext& context, int flags, void* b) {
  // Unconnected, the colours are the parameters' defaults.
  const Color c = color ? color->getTexColor(context).color : Color(1.0f);
  const Color t = transparency ? transparency->getTexColor(context).color : Color(0.0f);
  return pools->take(kind, context, TestBSDFPools::hitColors(c, t));
}

void TestBSDFMtl::deleteBSDF(TeskContext& context, BSDFSampler* bsdf, void* b) {
  // The kind set by frameBegin also chose the pool in newBSDF, so it must not change while an
  // element is out.
  pools->giveBack(kind, context, bsdf);
}

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }

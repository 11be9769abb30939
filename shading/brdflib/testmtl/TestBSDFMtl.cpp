#include "shading/brdflib/testmtl/TestBSDFMtl.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "shading/brdflib/testmtl/TestBSDFPools.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace TUtils {

namespace {

const char* const kindNames[TestBSDFMtl::kindCount] = {"diffuse", "orennayar", "mirror", "light",
                                                       "phong",   "blinn",     "ward",   "glass"};

struct TestBSDFMtlParams : TeskParameterListDesc {
  TestBSDFMtlParams() {
    addParamString("bsdf", "diffuse", -1,
                   "The BSDF class handed out: diffuse, orennayar, mirror, light, phong, blinn, ward or glass");
    addParamColor("color", Color(1, 1, 1), -1,
                  "Diffuse, reflection, refraction or light colour of the chosen BSDF (albedo 1 when white)");
    addParamFloat("roughness", 0.5f, -1, "Oren-Nayar roughness sigma (radians, 0 is Lambert); orennayar only");
    addParamFloat("glossiness", 0.8f, -1,
                  "Glossiness of traced rays (0..1, above 0.9999 a perfect mirror); phong, blinn, ward and glass "
                  "(1 is clear glass)");
    addParamFloat("hilight_glossiness", -1.0f, -1,
                  "Glossiness of the highlight of light samples; negative: the same as glossiness");
    addParamInt("subdivs", 8, -1, "Subdivs of traced glossy rays and dispersion (subdivs squared samples)");
    addParamFloat("ior", 1.5f, -1, "Index of refraction of glass");
    addParamFloat("abbe", 0.0f, -1, "Abbe number of glass dispersion (0: no dispersion)");
    addParamBool("dispersion", false, -1, "true to trace glass with dispersion (needs abbe > 0)");
    addParamBool("power_heuristic", true, -1, "true to weight diffuse light samples against the BSDF's own");
    addParamFloat("anisotropy", 0.0f, -1, "Anisotropy of the blinn and ward lobes (-0.99..0.99, 0 isotropic)");
    addParamFloat("anisotropy_rotation", 0.0f, -1, "Rotation of the anisotropy about the normal, in radians");
    addParamInt("max_depth", 5, -1, "Ray depth at which mirror, glossy and glass rays stop (exit colour black)");
    addParamColor("transparency", Color(0, 0, 0), -1, "Transparency of the surface");
  }
} testBSDFMtlParams;

PluginClassDesc<TestBSDFMtl> testBSDFMtlDesc(2026121651, "TestBSDFMtl", &testBSDFMtlParams,
                                             {EXT_TESK_PLUGIN, EXT_MATERIAL, EXT_BSDF});
SingleLibDesc libDesc("TestBSDFMtl", "Test material handing out the shared library's BSDFs", &testBSDFMtlDesc);

}  // namespace

TestBSDFMtl::Kind TestBSDFMtl::kindOf(const char* name) {
  if (!name) return kindNone;
  for (int k = 0; k < kindCount; k++)
    if (std::strcmp(name, kindNames[k]) == 0) return Kind(k);
  return kindNone;
}

TestBSDFMtl::TestBSDFMtl(TeskPluginDesc* desc) : TeskPlugin(desc), pools(new TestBSDFPools) {
  paramList->setParamCache("bsdf", &bsdfName);
  paramList->setParamCache("color", &color);
  paramList->setParamCache("roughness", &roughness);
  paramList->setParamCache("glossiness", &glossiness);
  paramList->setParamCache("hilight_glossiness", &hilightGlossiness);
  paramList->setParamCache("subdivs", &subdivs);
  paramList->setParamCache("ior", &ior);
  paramList->setParamCache("abbe", &abbe);
  paramList->setParamCache("dispersion", &dispersion);
  paramList->setParamCache("power_heuristic", &powerHeuristic);
  paramList->setParamCache("anisotropy", &anisotropy);
  paramList->setParamCache("anisotropy_rotation", &anisotropyRotation);
  paramList->setParamCache("max_depth", &maxDepth);
  paramList->setParamCache("transparency", &transparency);
}

TestBSDFMtl::~TestBSDFMtl() { delete pools; }

PluginInterface* TestBSDFMtl::getInterface(PluginInterfaceId id) {
  if (id == EXT_MATERIAL) return static_cast<MaterialInterface*>(this);
  if (id == EXT_BSDF) return static_cast<BSDFInterface*>(this);
  return TeskPlugin::getInterface(id);
}

void TestBSDFMtl::renderBegin(TeskRenderer* renderer) {
  TeskPlugin::renderBegin(renderer);
  // The renderer's thread count; a host without a thread manager gets one
  // pool per processor (a context with a higher thread index gets no BSDF).
  int threads = 0;
  if (renderer && renderer->getSequenceData().threadManager)
    threads = renderer->getSequenceData().threadManager->getNumThreads();
  if (threads <= 0) threads = int(std::thread::hardware_concurrency());
  pools->init(threads < 1 ? 1 : threads);
}

void TestBSDFMtl::renderEnd(TeskRenderer* renderer) {
  pools->freeMem();
  TeskPlugin::renderEnd(renderer);
}

void TestBSDFMtl::frameBegin(TeskRenderer* renderer) {
  TeskPlugin::frameBegin(renderer);
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  const char* me = getPluginName() ? getPluginName() : "";
  const char* name = bsdfName.ptr() ? bsdfName.ptr() : "";
  kind = kindOf(name);
  if (kind == kindNone && log)
    log->warning("[TestBSDFMtl] %s: unknown bsdf \"%s\" (diffuse, orennayar, mirror, light, phong, blinn, ward or "
                 "glass); the material shades nothing\n",
                 me, name);
  // Values outside a parameter's range are brought into it, with a message.
  auto keep = [&](const char* param, float& v, float lo, float hi) {
    if (v >= lo && v <= hi) return;
    const float was = v;
    v = v < lo ? lo : hi;
    if (std::isnan(was)) v = lo;
    if (log) log->warning("[TestBSDFMtl] %s: %s %g is outside %g..%g; %g is used\n", me, param, was, lo, hi, v);
  };
  keep("roughness", roughness, 0, 1e6f);
  keep("glossiness", glossiness, 0, 1);
  if (!(hilightGlossiness < 0)) keep("hilight_glossiness", hilightGlossiness, 0, 1);
  keep("ior", ior, 0.01f, 100);
  keep("abbe", abbe, 0, 1e6f);
  // The lobe frame's stretch divides by 1 - |anisotropy|.
  keep("anisotropy", anisotropy, -0.99f, 0.99f);
  float sub = float(subdivs);
  keep("subdivs", sub, 0, 1024);
  subdivs = int(sub);
  pools->prepare(*this);
}

void TestBSDFMtl::shade(TeskContext& context, Shadeable& shadeData) {
  shadeThroughBSDF(context, static_cast<BSDFInterface*>(this));
}

BSDFSampler* TestBSDFMtl::newBSDF(TeskContext& context, void* a, void* b) {
  return pools->take(kind, context);
}

void TestBSDFMtl::deleteBSDF(TeskContext& context, BSDFSampler* bsdf, void* b) {
  pools->giveBack(kind, context, bsdf);
}

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }

// TestGLSLMtl: a test material that runs the GLSL file `shader_file` through
// MtlGLSL's closure road at every hit (machines for ray depths 0 ..
// max_depth) and hands the renderer the closure list as the hit's BSDF, so
// that closure shaders render before the host material exists. A file that
// cannot be read or compiled is logged once with the object's name; the
// material then hands out empty lists (all light passes).
// Threads: newBSDF and deleteBSDF use the calling thread's machines and pools.
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "framework/base/CharString.h"
#include "glsl/host/engine/MtlGLSL.h"
#include "glsl/host/engine/tests/plugins/GLSLShaderFile.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskRenderer.h"
#include "platform/host/trender/TeskShadeContext.h"

namespace TUtils {

namespace {

class TestGLSLMtl : public TeskPlugin, public MaterialInterface, public BSDFInterface {
public:
  explicit TestGLSLMtl(TeskPluginDesc* desc) : TeskPlugin(desc) {}

  static void declareParams(ParamBlock<TestGLSLMtl> p) {
    using T = TestGLSLMtl;
    p.String("shader_file", "", "The GLSL fragment shader whose closures shade every hit").bind(&T::shaderFile);
    p.Int("max_depth", 5, "The deepest ray depth the shader runs at; reflective closures stop there")
        .bind(&T::maxDepth);
  }

  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_MATERIAL) return static_cast<MaterialInterface*>(this);
    if (id == EXT_BSDF) return static_cast<BSDFInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void renderBegin(TeskRenderer* renderer) override {
    TeskPlugin::renderBegin(renderer);
    frontEndUsers(+1);
    loaded = false;
  }
  // The shader is compiled with the first frame's parameter values.
  void frameBegin(TeskRenderer* renderer) override {
    TeskPlugin::frameBegin(renderer);
    if (!loaded) {
      loaded = true;
      loadShaderFile(*this, engine, shaderFile.ptr() ? shaderFile.ptr() : "", renderer);
      engine.maxRayDepth = maxDepth;
      engine.createMachines(renderer);
    }
    engine.setFrameTransforms(renderer);
  }
  void renderEnd(TeskRenderer* renderer) override {
    engine.clear();
    engine.pools.freeMem();
    frontEndUsers(-1);
    TeskPlugin::renderEnd(renderer);
  }

  void shade(TeskContext& rc, Shadeable&) override { shadeThroughBSDF(rc, static_cast<BSDFInterface*>(this)); }
  int queryMaterial(TeskContext&, void*, void*) override { return 0; }

  BSDFSampler* newBSDF(TeskContext& rc, int flags, void*) override {
    TeskShadeContext host(rc, nullptr, 0);
    return engine.newBSDF(rc, flags, &host);
  }
  void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) override { engine.deleteBSDF(rc, bsdf); }

  CharString shaderFile;
  int maxDepth = 5;
  bool loaded = false;
  MtlGLSL engine;
};

PluginClassDesc<TestGLSLMtl> testGLSLMtlDesc(2026121983, "TestGLSLMtl", {EXT_TESK_PLUGIN, EXT_MATERIAL, EXT_BSDF},
                                             true);

}  // namespace

}  // namespace TUtils

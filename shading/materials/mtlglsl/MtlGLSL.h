// MtlGLSL (tesk_MtlGLSL): a material whose look is a GLSL fragment shader
// read from `shader_file` (GLSL source, or a precompiled ".pfrag" archive),
// run per shading point on the GLSL engine's machines (one per render thread
// and ray depth). It is a renderer material (shade: the shader's colour and
// alpha, or the transparency parameters), a BSDF source (newBSDF: the
// closure list a closure shader builds) and a colour texture (getTexColor).
// Sampler uniforms read the `textures` list, other uniforms the name and
// value pairs of `uniforms` (GLSLVariableBinding.h).
//
// The shader loads once per render, at the first frameBegin, under the load
// lock; the outcome is logged once: "GLSL shader '<file>' loaded." or the
// failure, naming the object and the file. A material that cannot load,
// bind or make its machines stays inert (its hits render black) for the
// render and loads afresh at the next renderBegin. The process-wide front
// end is finalised by the last object of the library to end its render.
//
// Threads: shade, newBSDF, deleteBSDF and getTexColor run on every render
// thread at once, each on its own thread's machines, colour slot and closure
// pools, without a lock; the life-cycle calls run while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CharString.h"
#include "framework/base/CriticalSection.h"
#include "platform/core/TeskPluginList.h"
#include "platform/core/TeskTexture.h"
#include "shading/materials/mtlglsl/GLSLMaterialCallbacks.h"
#include "shading/materials/mtlglsl/GLSLVariableBinding.h"
#include "textures/framework/TeskMaterial.h"

#include <atomic>
#include <vector>

namespace TUtils {

struct ErrorReport;

namespace mtlglsl {

class MtlGLSL : public TeskMaterial, public TextureInterface {
public:
  explicit MtlGLSL(TeskPluginDesc* desc) : TeskMaterial(desc) {}
  ~MtlGLSL() override;
  static void declareParams(ParamBlock<MtlGLSL> p);

  // EXT_TEXTURE (the id EXT_UVWGEN shares) answers the texture part; the
  // rest as a material.
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void renderBegin(TeskRenderer* renderer) override;
  // The core's frameBegin, the load (once per render), the uvw generator
  // table and the frame's camera transforms.
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  void shade(TeskContext& rc, Shadeable& shadeData) override;
  int queryMaterial(TeskContext&, void*, void*) override { return 0; }
  // The closure list of the shader's run (when it may run) with the
  // surface's transparency; null when the pools are not made.
  BSDFSampler* newBSDF(TeskContext& rc, int flags, void*) override;
  void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) override;

  // The shader's colour with alpha 1; (0, 0, 0, 1) for shadow rays, closure
  // shaders, rays past the depth limit and an inert material.
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  bool isShaderReady() const { return shaderReady; }
  int getEffectiveMaxDepth() const { return effectiveMaxDepth; }
  const TUtils::MtlGLSL& getEngine() const { return engine; }
  const GLSLVariableBinding& getBinding() const { return binding; }

  // Parameters.
  CharString shaderFile;                       // "shader_file"
  CharString shaderNode;                       // "shader_node"
  TeskPluginList textures;                     // "textures"
  TeskPluginList uvwGenerators;                // "uvw_generators"
  Color transparency{0, 0, 0};                 // "transparency"
  TextureInterface* transparencyTex = nullptr; // "transparency_tex"
  float transparencyTexMult = 0;               // "transparency_tex_mult"
  int useShaderAlpha = 0;                      // "use_shader_alpha"
  TeskPluginParameter* uniforms = nullptr;     // "uniforms", read whole at the load
  int maxRayDepth = -1;                        // "max_ray_depth"
  int timeLimit = int(TUtils::MtlGLSL::kDefaultTimeLimitMs);  // "time_limit", milliseconds
  int clampResult = 1;                         // "clamp_result"
  float clampValue = 1;                        // "clamp_value"

private:
  // The load of the frame's shader_file: shader, bindings, machines; the
  // outcome logged under the parameter `about` names.
  void load(TeskRenderer* renderer);
  ErrorReport* loadAndBind(TeskRenderer* renderer, const char* path, const char*& about);
  void releaseShader();
  void forgetGenerators();
  // The surface's transparency at the point, each component in [0, 1].
  Color transparencyAt(TeskContext& rc) const;
  bool mayRun(const TeskContext& rc) const;

  MaterialEngine engine;  // its uvw table is the frame's uvw_generators
  GLSLVariableBinding binding;
  int effectiveMaxDepth = -1;
  int shaderReady = 0;
  bool begun = false;  // between renderBegin and renderEnd: one front-end user
  CriticalSection loadLock;
  std::atomic<bool> loadAttempted{false};
};

}  // namespace mtlglsl

}  // namespace TUtils

/*
 * Runs a GLSL shader as a material, and also as a texture. renderBegin settles the depth limit and
 * marks the shader as not loaded, the first frameBegin loads it and binds its inputs, frameEnd
 * drops the generator pointers, and renderEnd frees the rest. While shading, closure shaders go
 * through shadeThroughBSDF and others are run directly, with mayRun guarding both. A failed load
 * leaves shaderReady at 0, so shade then returns without touching the result.
 */
#include "shading/materials/mtlglsl/MtlGLSL.h"

#include "framework/PluginDescList.h"
#include "framework/base/RegularFile.h"
#include "glsl/host/engine/FrontEndUsers.h"
#include "glsl/host/engine/GLSLBSDFList.h"
#include "platform/core/AssetPath.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "platform/glslfront/ShaderLang.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/brdflib/ErrorReport.h"
#include "shading/materials/framework/MultipliedTexture.h"
#include "shading/materials/mtlglsl/GLSLShaderLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace TUtils::mtlglsl {

namespace {

PluginClassDesc<MtlGLSL> mtlGLSLDesc(2010021566, "MtlGLSL", {EXT_MATERIAL, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("MtlGLSL", "GLSL Material plugin for Tesk", &mtlGLSLDesc);

// Above this mean transparency the surface is let through without a run.
constexpr float kClearSurface = 0.999f;
constexpr size_t kPathRoom = 4096;  // what the scene's folder may add to a name

float unit(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }  // NaN becomes 0
Color unit(const Color& c) { return Color(unit(c.r), unit(c.g), unit(c.b)); }
Color oneMinus(const Color& c) {
  return Color(std::fmax(0.0f, 1 - c.r), std::fmax(0.0f, 1 - c.g), std::fmax(0.0f, 1 - c.b));
}

// Lets the surface through without shader colour: a transparency of 0.25 gives an alpha of 0.75 in
// that channel.
void writeClear(ShadeResult& r, const Color& t) {
  r.color = Color(0.0f);
  r.transparency = t;
  r.alphaTransparency = t;
  r.alpha = oneMinus(t);
}

ProgressCallback* logOf(TeskRenderer* renderer) { return renderer ? renderer->getSequenceData().progress : nullptr; }

// Yields null for an empty entry, a plugin without the part, or a part of another name. Callers
// store that null, so table positions keep matching the parameter list.
template <class Part>
Part* partOf(PluginBase* p, PluginInterfaceId id, const char* name) {
  PluginInterface* part = p ? p->getInterface(id) : nullptr;
  // Textures and uvw generators share an id: the part's name tells them apart.
  return part && std::strcmp(part->getName(), name) == 0 ? static_cast<Part*>(part) : nullptr;
}

}  // namespace

void MtlGLSL::declareParams(ParamBlock<MtlGLSL> p) {
  using M = MtlGLSL;
  p.String("shader_file", "").hint("fileAsset=(glsl)").bind(&M::shaderFile);
  p.String("shader_node", "", "Name of the target graph node if XMSL file is specified").bind(&M::shaderNode);
  p.Plugin("textures", EXT_TEXTURE).list().bind(&M::textures);
  p.Plugin("uvw_generators", EXT_UVWGEN).list().bind(&M::uvwGenerators);
  p.Color("transparency", Color(0, 0, 0)).bind(&M::transparency);
  p.Texture("transparency_tex").bind(&M::transparencyTex);
  p.Float("transparency_tex_mult", 0.0f).bind(&M::transparencyTexMult);
  p.Bool("use_shader_alpha", false, "Switch for using either the transparency parameteres or the shader alpha result")
      .bind(&M::useShaderAlpha);
  p.List("uniforms", "Non-varying state variables referenced by the shader").count(-1).bind(&M::uniforms);
  // A negative value means the renderer's own depth limit, as renderBegin works out.
  p.Int("max_ray_depth", -1).bind(&M::maxRayDepth);
  p.Bool("clamp_result", true, "Flag that shows whether to clamp final result or not").bind(&M::clampResult);
  p.Float("clamp_value", 1.0f, "The upper clamp limit for the result color should the clamp_result flag is true")
      .bind(&M::clampValue);
  p.Int("time_limit", int(TUtils::MtlGLSL::kDefaultTimeLimitMs),
        "Milliseconds one shading point's run may take; a longer run ends the shader for the render (0: no limit)")
      .bind(&M::timeLimit);
}

MtlGLSL::~MtlGLSL() {
  releaseShader();
  if (begun) frontEndUsers(-1);  // deleted without its renderEnd
}

// Answering for EXT_TEXTURE lets the material be plugged in where a texture is expected;
// getTexColor then supplies the colour.
PluginInterface* MtlGLSL::getInterface(PluginInterfaceId id) {
  if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
  return TeskMaterial::getInterface(id);
}

void MtlGLSL::renderBegin(TeskRenderer* renderer) {
  TeskMaterial::renderBegin(renderer);
  if (paramList) paramList->cacheParams(0);
  // `begun` keeps the user count balanced: a second renderBegin without a renderEnd adds nothing,
  // and renderEnd or the destructor takes the one count back.
  if (!begun) frontEndUsers(+1);
  begun = true;
  const OptionsFields defaults;
  const OptionsFields& o = renderer ? renderer->getSequenceData().options : defaults;
  // The whole "or" is the condition: the renderer's limit is used when the material sets none or
  // when mtlLimitDepth is on. With mtlLimitDepth on, a max_ray_depth of 3 and mtlMaxDepth of 5
  // give 5.
  effectiveMaxDepth = maxRayDepth < 0 || o.mtlLimitDepth ? o.mtlMaxDepth : maxRayDepth;
  constexpr int depthLimit = TUtils::MtlGLSL::kMaxRayDepthLimit;
  if (effectiveMaxDepth > depthLimit) {
    if (ProgressCallback* log = logOf(renderer))
      log->warning("%s: a depth of %d is beyond %d (each depth is a shader machine per thread); %d is used",
                   parameterLabel(*this, "max_ray_depth").c_str(), effectiveMaxDepth, depthLimit, depthLimit);
    effectiveMaxDepth = depthLimit;
  }
  // Every render loads the shader afresh: the scene may have changed it.
  loadAttempted = false;
  shaderReady = 0;
}

void MtlGLSL::frameBegin(TeskRenderer* renderer) {
  TeskMaterial::frameBegin(renderer);
  readGivenValues(*this);  // `uniforms`, read whole
  // Double-checked locking: the acquire load pairs with the release store below, so a thread that
  // skips the lock sees everything load() wrote. Under the lock a relaxed load is enough. The flag
  // is also set after a failed load, so the error is reported once per render and not on each
  // frame.
  if (!loadAttempted.load(std::memory_order_acquire)) {
    CriticalSectionGuard hold(loadLock);
    if (!loadAttempted.load(std::memory_order_relaxed)) {
      load(renderer);
      loadAttempted.store(true, std::memory_order_release);
    }
  }
  std::vector<UVWGenInterface*>& uvwTable = engine.uvwTable;
  // Refilled on each frame because frameEnd empties it, while the shader itself stays loaded until
  // renderEnd.
  uvwTable.assign(size_t(uvwGenerators.count()), nullptr);
  for (int i = 0; i < uvwGenerators.count(); ++i)
    uvwTable[size_t(i)] = partOf<UVWGenInterface>(uvwGenerators[i], EXT_UVWGEN, "EXT_UVWGEN");
  engine.anisotropyAxisSource = uvwTable.empty() ? nullptr : uvwTable[0];
  engine.setFrameTransforms(renderer);
}

void MtlGLSL::load(TeskRenderer* renderer) {
  const char* given = shaderFile.ptr() ? shaderFile.ptr() : "";
  // A name beside the scene file is found there; the core's string stays as it is.
  std::vector<char> path(std::strlen(given) + kPathRoom, '\0');
  // The terminator is not copied; the buffer was filled with zeros and is longer than the name.
  // The extra room is there for checkAssetPath, which gets the full buffer size.
  std::memcpy(path.data(), given, std::strlen(given));
  if (*given) checkAssetPath(path.data(), int(path.size()), nullptr);
  engine.objectName = std::string("MtlGLSL \"") + (getPluginName() ? getPluginName() : "") + "\"";

  // Names the parameter the error message points to. loadAndBind changes it to "uniforms" when a
  // uniform's declaration is at fault.
  const char* about = "shader_file";
  ErrorReport* failure = loadAndBind(renderer, path.data(), about);
  ProgressCallback* log = logOf(renderer);
  shaderReady = failure ? 0 : 1;
  if (failure) {
    // Must come before pools.init, since releaseShader frees those same pools.
    releaseShader();
    // Without a shader the closure road still hands out the surface's transparency.
    engine.pools.init(renderThreadCount(renderer), effectiveMaxDepth);
    logErrorReport(log, failure, parameterLabel(*this, about).c_str());
    failure->release();
  } else if (log) {
    log->detail("GLSL shader '%s' loaded.\n", path.data());
  }
}

// The order matters: binding needs the globals of the loaded shader, and the depth and time limits
// are set before createMachines. On failure it returns with the engine partly filled, and load()
// does the cleaning up.
ErrorReport* MtlGLSL::loadAndBind(TeskRenderer* renderer, const char* path, const char*& about) {
  binding.clear(engine.uniformMap);  // a render begun again without its end kept the old values
  if (ErrorReport* failed = loadShader(engine, path, shaderNode.ptr())) return failed;
  std::vector<TextureInterface*> textureTable(size_t(textures.count()), nullptr);
  for (int i = 0; i < textures.count(); ++i)
    textureTable[size_t(i)] = partOf<TextureInterface>(textures[i], EXT_TEXTURE, "EXT_TEXTURE");
  binding.bindSamplers(engine.shader, textureTable, engine.uniformMap);
  uint64_t codeSize = 0;
  uint32_t structCount = 0;
  glslfront::ShExGetShaderExtent(engine.frontEnd, &codeSize, &structCount);
  ErrorReport* failed = nullptr;
  const std::string refused = binding.bindUniforms(engine.shader, structCount, uniforms, engine.uniformMap);
  if (!refused.empty()) {
    about = "uniforms";
    makeErrorReport(failed, "MtlGLSL::bindUniforms", -1, "%s; the shader \"%s\" is not used", refused.c_str(), path);
    return failed;
  }
  engine.maxRayDepth = effectiveMaxDepth;
  // Negative limits become 0, which means no limit.
  engine.timeLimitMs = uint32_t(std::max(0, timeLimit));
  engine.createMachines(renderer);
  // Depths 0 to effectiveMaxDepth each need a machine, so a depth of 5 requires 6 in every
  // thread's pool. mayRun admits rays on the strength of this check.
  for (int t = 0; t < engine.getThreadCount(); ++t)
    if (engine.getPool(t)->count != effectiveMaxDepth + 1) {
      makeErrorReport(failed, "MtlGLSL::loadShader", -1,
                      "Cannot create the shader machines of render thread %d; the shader \"%s\" is not used", t, path);
      return failed;
    }
  return nullptr;
}

// Called after a failed load, at renderEnd and from the destructor, so it also runs when nothing
// is loaded.
void MtlGLSL::releaseShader() {
  binding.clear(engine.uniformMap);
  engine.clear();  // the shader, its compiler and every machine
  engine.pools.freeMem();
  forgetGenerators();
}

void MtlGLSL::forgetGenerators() {
  engine.uvwTable.clear();
  engine.anisotropyAxisSource = nullptr;
}

void MtlGLSL::frameEnd(TeskRenderer* renderer) {
  forgetGenerators();
  TeskMaterial::frameEnd(renderer);
}

void MtlGLSL::renderEnd(TeskRenderer* renderer) {
  releaseShader();
  shaderReady = 0;
  if (begun) frontEndUsers(-1);
  begun = false;
  TeskMaterial::renderEnd(renderer);
}

bool MtlGLSL::mayRun(const TeskContext& rc) const {
  return shaderReady && engine.machinePools && rc.rayDepth <= effectiveMaxDepth;
}

Color MtlGLSL::transparencyAt(TeskContext& rc) const {
  return unit(multipliedColor(rc, transparency, transparencyTex, transparencyTexMult));
}

void MtlGLSL::shade(TeskContext& rc, Shadeable&) {
  if (!mayRun(rc)) return;
  ShadeResult& r = rc.mtlresult;
  r.clear();
  Color t(0.0f);
  if (!useShaderAlpha) {
    t = transparencyAt(rc);
    // With the transparency parameters in use a shadow ray is answered without running the shader.
    // When the shader's alpha decides, it has to run for shadow rays as well.
    if (rc.rayFlags & rayFlagShadow) return writeClear(r, t);
  }
  if (engine.shaderKind == int(shadervm::kShaderKindClosures)) {
    // The core's light of the closure list, its traced rays and its
    // transparency, which already weigh the colour.
    shadeThroughBSDF(rc, this);
  } else {
    // Tests the mean of the channels: (1, 1, 0.998) averages about 0.9993 and skips the run. With
    // use_shader_alpha on, t is still 0 and the shortcut is not taken.
    if ((t.r + t.g + t.b) / 3 > kClearSurface) return writeClear(r, t);
    float out[4] = {0, 0, 0, 1};
    engine.shade(rc, nullptr);
    engine.getResult(rc, out);
    r.color = Color(out[0], out[1], out[2]);
    if (useShaderAlpha) {
      r.alpha = Color(out[3]);
      r.transparency = r.alphaTransparency = Color(1 - out[3]);
    } else {
      r.transparency = r.alphaTransparency = t;
      r.alpha = oneMinus(t);
    }
    // The colour is stored already weighted by alpha: 0.8 at an alpha of 0.5 becomes 0.4.
    r.color = Color(r.color.r * r.alpha.r, r.color.g * r.alpha.g, r.color.b * r.alpha.b);
  }
  if (clampResult) {
    // Each channel is held between 0 and clampValue, and NaN becomes 0. With a limit of 1, 1.7
    // becomes 1; alpha and transparency are left alone.
    const auto limit = [this](float v) { return std::fmin(std::fmax(v, 0.0f), clampValue); };
    r.color = Color(limit(r.color.r), limit(r.color.g), limit(r.color.b));
  }
}

BSDFSampler* MtlGLSL::newBSDF(TeskContext& rc, int flags, void*) {
  // The engine runs the shader only for a depth it has a machine for.
  BSDFSampler* bsdf = engine.newBSDF(rc, flags, nullptr);
  // The cast relies on the engine's samplers being GLSLBSDFList objects. With use_shader_alpha on,
  // the transparency parameters are not applied to the list.
  if (bsdf && !useShaderAlpha) static_cast<GLSLBSDFList*>(bsdf)->setTransparency(transparencyAt(rc));
  return bsdf;
}

void MtlGLSL::deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) { engine.deleteBSDF(rc, bsdf); }

// Opaque black is returned for closure shaders, shadow rays, and whenever mayRun refuses.
// Otherwise the shader's colour is passed on unclamped, and its alpha is replaced by 1.
AColor MtlGLSL::getTexColor(TeskContext& rc) {
  if (!mayRun(rc) || engine.shaderKind == int(shadervm::kShaderKindClosures) || (rc.rayFlags & rayFlagShadow))
    return AColor(0, 0, 0, 1);
  float out[4] = {0, 0, 0, 1};
  engine.shade(rc, nullptr);
  engine.getResult(rc, out);
  return AColor(out[0], out[1], out[2], 1);
}

void MtlGLSL::getTexColorBounds(AColor& lo, AColor& hi) {
  lo = AColor(0, 0, 0, 1);
  hi = AColor(1, 1, 1, 1);
}

}  // namespace TUtils::mtlglsl

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::mtlglsl::libDesc; }

// MtlGLSL: the engine that runs one compiled GLSL shader at every shading
// point. It owns the shader (compiled from source or loaded from a .pfrag
// archive through the front end, whose compiler object holds the data), one
// ShaderMachinePool per render thread with a machine per ray depth, the
// 83-slot host callback table (GLSLCallbacks.h), the map from shader globals
// to the host bytes that feed them, the frame's camera matrices and the
// pools of the closure road (BSDFPoolSet.h).
//
// Life cycle: compile or load whenever the shader changes; createMachines at
// render begin (maxRayDepth set first); setFrameTransforms and the filling of
// uniformMap before the first shading point of a frame; shading; then
// releaseMachines at render end. Shading (resetResult, shade, getResult,
// applyToShadeContext, setColour, newBSDF, deleteBSDF) runs concurrently on
// the render threads without locks: each touches only its own thread's
// machines and pools and reads the rest.
#pragma once
#include "framework/IntHashMap.h"
#include "glsl/host/engine/BSDFPoolSet.h"
#include "glsl/host/engine/ShaderMachinePool.h"
#include "glsl/shadervm/ShaderVM.h"

#include <atomic>
#include <string>

class ShadeContext;

namespace glslfront {
struct FrontEndCompiler;
struct ShResourceLimits;
}

namespace TUtils {

struct ErrorReport;
class BSDFSampler;
class ProgressCallback;
class UVWGenInterface;

// The resource limits every GLSL material compiles its shaders with.
extern const glslfront::ShResourceLimits glslCompileLimits;
class TeskContext;
class TeskRenderer;

// What a shader can do wrong while it runs; each is logged once per render
// (createMachines starts a render), naming the shader file.
enum class ShaderFault : int {
  ForgedHandle,  // a sampler value the engine did not hand out for this shader
  ShortRecord,   // a struct shorter than the record layout a slot reads or writes
  TimedOut,      // a run longer than the time limit: the shader is not run again in the render
  Count
};

class MtlGLSL {
public:
  // A run that takes longer ends with "Shader execution timed out." (0: no limit).
  static constexpr uint32_t kDefaultTimeLimitMs = 1000;
  // The deepest maxRayDepth a material may ask for: every render thread gets
  // a shader machine (about 148 KB) for each depth at frame start.
  static constexpr int kMaxRayDepthLimit = 150;

  MtlGLSL();
  ~MtlGLSL();
  MtlGLSL(const MtlGLSL&) = delete;
  MtlGLSL& operator=(const MtlGLSL&) = delete;

  // Null on success, else a report (code -1) the caller releases.
  ErrorReport* compileSource(const char* source);
  ErrorReport* loadArchive(const void* data, size_t size);
  void unload();
  void clear();  // unload, then every machine destroyed
  // For a caller that drives the front end itself: the shader the compiler
  // in `frontEnd` has just compiled or loaded becomes the engine's. 0 when
  // it is ready, else the machine's verify code.
  int takeCompiledShader();

  void createMachines(TeskRenderer* renderer);
  void setFrameTransforms(TeskRenderer* renderer);
  void releaseMachines();

  // Per shading point: reset, shade, then getResult (texture road) or
  // applyToShadeContext (material road). `host` is the point as the host's
  // shade context, when the caller has one (texture lookups need it).
  void resetResult(TeskContext& rc);
  void shade(TeskContext& rc, GLSLBSDFList* list, ShadeContext* host = nullptr);
  void getResult(TeskContext& rc, float out[4]);
  void applyToShadeContext(TeskContext& rc, ShadeContext* host);
  // The closure road: the shader's closures as the point's BSDF (its alpha
  // folded into the list's transparency), or null (no pools, or a pool that
  // could not grow: logged once per render under objectName). Every BSDF
  // handed out goes back through deleteBSDF on the same thread. `flags` is
  // not used.
  BSDFSampler* newBSDF(TeskContext& rc, int flags, ShadeContext* host = nullptr);
  void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf);
  // The colour callback's: the colour and alpha of a finished run.
  void setColour(TeskContext& rc, const float rgba[4]);
  // A closure whose arguments are not numbers was dropped: logged once per
  // render under objectName.
  void reportInvalidClosure(TeskContext& rc);
  // A run's fault: logged once per render and kind, "<shaderFile>: <detail>".
  void reportShaderFault(TeskContext& rc, ShaderFault fault, const char* detail);

  // Sampler values. A sampler global's value is a handle the variable hook
  // issues for this shader (a tag of the loaded shader and the global's
  // index); a lookup resolves it to the texture the uniform map holds for
  // that global. Anything else (a number the code made up, a handle of an
  // earlier shader or of another engine) resolves to nothing: `issued` false.
  uint64_t issueSamplerHandle(uint32_t globalIndex) const;
  void* textureOfHandle(uint64_t handle, bool& issued) const;

  // Called after every successful compile or load.
  virtual void onShaderLoaded() {}

  bool isReady() const { return ready; }
  const shadervm::CompiledShader& getShader() const { return shader; }
  int getThreadCount() const { return threadCount; }
  const ShaderMachinePool* getPool(int thread) const {
    return machinePools && thread >= 0 && thread < threadCount ? &machinePools[thread] : nullptr;
  }

  IntHashMap uniformMap{17};  // shader global index -> address of the bytes that feed it
  ShaderMachinePool* machinePools = nullptr;
  float cameraToWorld[16] = {};  // column-major
  float worldToCamera[16] = {};
  float refractedIor = 1, incidentIor = 1, animationTime = 0;
  int maxRayDepth = -1;  // the deepest ray depth shaded; -1: no machines
  float normalMatrix[9] = {};  // |det R| inverse transpose of the camera-to-world rotation R
  int refractedIorId = -1, incidentIorId = -1, animationTimeId = -1;
  BSDFPoolSet pools;
  bool ready = false;
  shadervm::CallbackTable callbacks{};
  shadervm::CompiledShader shader{};
  glslfront::FrontEndCompiler* frontEnd = nullptr;
  int threadCount = 0;
  int shaderKind = 1;  // 2: the shader builds closures
  bool clampColour = false;
  float clampLimit = 1.0f;
  std::string objectName;  // the owner's name, for the engine's messages
  std::string shaderFile;  // the file the shader came from, named by its messages; set before a load
  // Where the engine's messages go when the point's renderer has no log (a
  // host application's evaluation), or null.
  ProgressCallback* (*hostLog)() = nullptr;
  uint32_t timeLimitMs = kDefaultTimeLimitMs;  // per run; 0 none
  // Why the last compile or load was refused after the machine's verify (a
  // special uniform of another type, a bound built-in variable too short for
  // what the engine writes); empty otherwise.
  std::string refusal;
  // What the Blinn and Ward closures of a shader that gives no anisotropy
  // direction take their axis from (the owner's first uvw generator), or
  // null; set while nothing shades.
  UVWGenInterface* anisotropyAxisSource = nullptr;

private:
  void forgetShader();
  ErrorReport* finishLoad();
  ShaderMachinePool* poolOf(const TeskContext& rc);
  // One shader run at the point, colour and alpha reset first; false when a
  // closure's pool could not grow.
  bool run(TeskContext& rc, GLSLBSDFList* list, ShadeContext* host);
  void reportAllocationFailure(TeskContext& rc);
  void logOnce(TeskContext& rc, const char* text);  // an error under objectName

  // The shapes the engine writes, against the shader's declarations.
  bool checkHostShapes();

  std::atomic<bool> allocationFailureLogged{false};
  std::atomic<bool> invalidClosureLogged{false};
  std::atomic<uint32_t> faultsLogged{0};  // bit per ShaderFault
  std::atomic<bool> timedOut{false};      // a run hit the time limit: the render runs the shader no more
  uint32_t handleTag = 0;                 // of the loaded shader; 0 without one
};

}  // namespace TUtils

/*
 * Loads a shader, runs it per shading point and hands its result to the renderer. Source and
 * archive loads meet in takeCompiledShader, which verifies the shader, checks it against what the
 * engine writes and gives it a fresh handle tag. createMachines then builds one pool per render
 * thread, and run picks a machine by thread index and ray depth. Colour and alpha travel through
 * the thread's pool: setColour stores them, and getResult, applyToShadeContext and newBSDF read
 * them back. The flags shared between threads are atomics that limit logging and stop a shader
 * that timed out.
 */
#include "glsl/host/engine/MtlGLSL.h"

#include "glsl/host/engine/GLSLCallData.h"
#include "glsl/host/engine/GLSLCallbacks.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/glslfront/ShaderLang.h"
#include "platform/host/sdk/ShadeContext.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/brdflib/ErrorReport.h"

#include "glsl/host/engine/GLSLCallbackSupport.h"

#include <new>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace TUtils {

const glslfront::ShResourceLimits glslCompileLimits{32, 6, 32, 4, 64, 4096, 64, 32, 32, 32, 4096, 32};

namespace {

constexpr int kErrorCode = -1;

ErrorReport* failure(const char* text) {
  ErrorReport* holder = nullptr;
  makeErrorReport(holder, nullptr, kErrorCode, "%s", text);  // a log may hold '%'
  return holder;
}

int lightCount(TeskRenderer* renderer) {
  if (!renderer) return 0;
  return renderer->getSceneLights().getLightList()->count();
}

// Writes column c of the rotation from out[4 * c] on, so t.m[1].z lands in out[6]; the offset
// fills the fourth column and the bottom row is 0 0 0 1.
void fillColumns(float out[16], const TraceTransform& t) {
  for (int c = 0; c < 3; ++c) {
    out[4 * c + 0] = t.m[c].x;
    out[4 * c + 1] = t.m[c].y;
    out[4 * c + 2] = t.m[c].z;
    out[4 * c + 3] = 0;
  }
  out[12] = float(t.offs.x);
  out[13] = float(t.offs.y);
  out[14] = float(t.offs.z);
  out[15] = 1;
}

// With limit 1, 2.5 becomes 1 and -0.2 becomes 0. NaN fails the comparison and fmax then yields 0.
float clampColourChannel(float v, float limit) { return v > limit ? limit : std::fmax(v, 0.0f); }

constexpr int kRefused = -1;  // takeCompiledShader: the engine refused the shader (MtlGLSL::refusal)
constexpr int16_t kFloatType = -98, kFirstHandleType = -85, kLastHandleType = -78;
constexpr uint32_t kNoTimeLimit = 0xFFFFFFFFu;
constexpr int32_t kTimedOutCode = 11;  // "Shader execution timed out."

// Tags of loaded shaders, unique in the process: a handle of one shader
// (or engine) means nothing to another.
std::atomic<uint32_t> nextHandleTag{0x6C5A0001u};

}  // namespace

MtlGLSL::MtlGLSL() { fillCallbackTable(callbacks); }

// clear leaves the closure pools alone, so they are freed separately.
MtlGLSL::~MtlGLSL() {
  clear();
  pools.freeMem();
}

void MtlGLSL::forgetShader() {
  // Cleared before the compiler object is destroyed, because that object owns the data the shader
  // struct points to.
  std::memset(&shader, 0, sizeof shader);
  if (frontEnd) glslfront::ShDestruct(frontEnd);
  frontEnd = nullptr;
  ready = false;
  // With tag 0 no handle is issued, and textureOfHandle rejects every nonzero one.
  handleTag = 0;
  refusal.clear();
}

// The previous shader is dropped before anything is checked, so a failed compile leaves the engine
// without one. The compiler object stays after a failure, since its log is read here, and goes
// with the next forgetShader.
ErrorReport* MtlGLSL::compileSource(const char* source) {
  forgetShader();
  if (!source || !*source) return failure("Shader source not specified");
  frontEnd = glslfront::ShConstructCompiler(glslfront::kShFragmentShader, 0);
  if (!frontEnd) return failure("Could not create GLSL compiler");
  glslfront::ShExEnableExtensions(frontEnd, "GL_3DL_array_objects");
  if (!glslfront::ShSyncCompile(frontEnd, &source, 1, 1, &glslCompileLimits, 0))
    return failure(glslfront::ShGetInfoLog(frontEnd));
  return finishLoad();
}

ErrorReport* MtlGLSL::loadArchive(const void* data, size_t size) {
  forgetShader();
  if (!data || size == 0) return failure("Shader empty");
  frontEnd = glslfront::ShConstructCompiler(glslfront::kShFragmentShader, 0);
  if (!frontEnd) return failure("Could not create GLSL compiler");
  const glslfront::ShArchiveData archive{data, uint32_t(size)};
  // Only two results are reported by name; any other goes on to finishLoad, where verification
  // decides.
  switch (glslfront::ShExLoadShader(frontEnd, &archive)) {
    case glslfront::kShInvalidFormat: return failure("Invalid shader format");
    case glslfront::kShCorrupt: return failure("Corrupt shader");
    default: return finishLoad();
  }
}

ErrorReport* MtlGLSL::finishLoad() {
  if (const int code = takeCompiledShader())
    return failure(code == kRefused ? refusal.c_str() : vmGetErrorString(uint32_t(code)));
  return nullptr;
}

// The order matters: verification comes before the variable queries, the shape check needs the ids
// they return, and ready is set only once everything has passed. A direct caller also gets -1 when
// the shape check refuses the shader, with the reason in refusal.
int MtlGLSL::takeCompiledShader() {
  ready = false;
  refusal.clear();
  glslfront::ShExGetCompiledShader(frontEnd, &shader);
  if (const int32_t code = vmCompiledShaderVerify(&shader)) return code;
  refractedIorId = vmCompiledShaderGetVarId(&shader, "refracted_ior", 1);
  incidentIorId = vmCompiledShaderGetVarId(&shader, "incident_ior", 1);
  animationTimeId = vmCompiledShaderGetVarId(&shader, "animation_time", 1);
  if (!checkHostShapes()) return kRefused;
  // Skips 0 when the counter wraps, because 0 stands for no shader. Relaxed order is enough, as
  // only the uniqueness of the number matters.
  do handleTag = nextHandleTag.fetch_add(1, std::memory_order_relaxed);
  while (handleTag == 0);
  shaderKind = int(shader.kind);
  ready = true;
  onShaderLoaded();
  return 0;
}

// Every byte the engine writes into the shader's own globals has a place
// there, and each special uniform is the float the engine feeds it.
bool MtlGLSL::checkHostShapes() {
  const char* file = shaderFile.empty() ? "GLSL shader" : shaderFile.c_str();
  char text[400];
  for (const glslcallback::BoundBuiltin& b : glslcallback::boundBuiltins()) {
    const int32_t g = shader.bindings[b.binding];
    // An index outside the globals means the shader has no variable for this built-in, so there is
    // nothing to check.
    if (g < 0 || g >= shader.globalCount) continue;
    const shadervm::ShaderVariable& v = shader.globals[g];
    // Compares one element, not the whole array: 128 bytes with arrayLength 8 give 16. Length 0
    // marks a plain variable and would otherwise divide by zero.
    const uint32_t element = v.size / (v.arrayLength ? v.arrayLength : 1);
    if (element >= b.elementBytes) continue;
    std::snprintf(text, sizeof text, "%s: built-in variable \"%s\" holds %u bytes where the engine writes %u", file,
                  v.name ? v.name : "", element, b.elementBytes);
    refusal = text;
    return false;
  }
  const std::pair<const char*, int*> special[] = {
      {"refracted_ior", &refractedIorId}, {"incident_ior", &incidentIorId}, {"animation_time", &animationTimeId}};
  for (const auto& [name, id] : special) {
    // The shader does not declare this uniform, and -1 must not be used as an index.
    if (*id == -1) continue;
    const shadervm::ShaderVariable& v = shader.globals[*id];
    if (v.type == kFloatType && v.arrayLength == 0) continue;
    std::snprintf(text, sizeof text, "%s: uniform \"%s\" must be a float: the engine feeds it one", file, name);
    refusal = text;
    *id = -1;
    return false;
  }
  return true;
}

// Tag in the high half, index plus one in the low half: tag 0x6C5A0001 and global 4 give
// 0x6C5A000100000005. The plus one keeps the low half nonzero for global 0.
uint64_t MtlGLSL::issueSamplerHandle(uint32_t globalIndex) const {
  return handleTag ? (uint64_t(handleTag) << 32) | (uint64_t(globalIndex) + 1) : 0;
}

void* MtlGLSL::textureOfHandle(uint64_t handle, bool& issued) const {
  issued = handle == 0;  // the null sampler: no texture
  if (handle == 0 || !handleTag || uint32_t(handle >> 32) != handleTag) return nullptr;
  const uint32_t low = uint32_t(handle);
  // The index comes from a value the shader supplied, so it is bounded before globals is read.
  if (low == 0 || low - 1 >= shader.globalCount) return nullptr;
  const uint32_t g = low - 1;
  const int16_t type = shader.globals[g].type;
  if (type < kFirstHandleType || type > kLastHandleType) return nullptr;
  // Set before the map is searched: a genuine handle with no texture bound returns null but is not
  // reported as a fault.
  issued = true;
  const IntHashMap::Node* found = uniformMap.find(int32_t(g));
  if (!found || !found->value) return nullptr;
  void* texture = nullptr;
  // The map holds the address of the bytes that store the texture pointer, not the pointer itself,
  // so one more read is needed.
  std::memcpy(&texture, found->value, sizeof texture);
  return texture;
}

void MtlGLSL::unload() { forgetShader(); }

void MtlGLSL::clear() {
  unload();
  for (int t = 0; t < threadCount; ++t) machinePools[t].release();
  delete[] machinePools;
  machinePools = nullptr;
  threadCount = 0;
}

// Starts from a clean state, so it may be called again without a release in between. Depths 0 to
// maxRayDepth each need a machine, so maxRayDepth 3 makes 4 per thread. The log flags and the
// timeout are reset here, which lets a shader stopped in the last render run again.
void MtlGLSL::createMachines(TeskRenderer* renderer) {
  releaseMachines();
  threadCount = renderThreadCount(renderer);
  machinePools = new ShaderMachinePool[threadCount];
  const shadervm::CallbackTable* table = &callbacks;
  for (int t = 0; t < threadCount; ++t) machinePools[t].init(maxRayDepth + 1, &table);
  pools.init(threadCount, maxRayDepth);
  allocationFailureLogged = false;
  invalidClosureLogged = false;
  faultsLogged = 0;
  timedOut = false;
}

// Unlike clear, keeps the loaded shader and also frees the closure pools. Afterwards poolOf
// returns null and run does nothing.
void MtlGLSL::releaseMachines() {
  for (int t = 0; t < threadCount; ++t) machinePools[t].release();
  delete[] machinePools;
  machinePools = nullptr;
  threadCount = 0;
  pools.freeMem();
}

void MtlGLSL::setFrameTransforms(TeskRenderer* renderer) {
  if (!renderer) return;
  const TeskFrameData& frame = renderer->getFrameData();
  fillColumns(cameraToWorld, frame.camToWorld);
  fillColumns(worldToCamera, frame.worldToCam);
  const Matrix& r = frame.camToWorld.m;
  // Cross products of the other two columns give the inverse transpose times the determinant,
  // without a division.
  const Vector n[3] = {crossf(r[1], r[2]), crossf(r[2], r[0]), crossf(r[0], r[1])};
  // n[2] dot r[2] is the determinant. For a mirrored camera with columns (1,0,0), (0,1,0),
  // (0,0,-1) it is -1; without the sign the normals would come out reversed.
  const float sign = dotf(n[2], r[2]) < 0 ? -1.0f : 1.0f;
  for (int c = 0; c < 3; ++c) {
    normalMatrix[3 * c + 0] = sign * n[c].x;
    normalMatrix[3 * c + 1] = sign * n[c].y;
    normalMatrix[3 * c + 2] = sign * n[c].z;
  }
}

// Returns the calling thread's own pool, which is why colour and alpha need no lock. Null before
// createMachines or for a thread index out of range, so callers must test it.
ShaderMachinePool* MtlGLSL::poolOf(const TeskContext& rc) {
  if (!machinePools || rc.threadIndex < 0 || rc.threadIndex >= threadCount) return nullptr;
  return &machinePools[rc.threadIndex];
}

void MtlGLSL::resetResult(TeskContext& rc) {
  if (ShaderMachinePool* pool = poolOf(rc)) {
    pool->colour[0] = pool->colour[1] = pool->colour[2] = 0;
    pool->alpha = 1;
  }
}

void MtlGLSL::shade(TeskContext& rc, GLSLBSDFList* list, ShadeContext* host) { run(rc, list, host); }

// Returns false only for a failed closure allocation. A run skipped for its depth, a missing pool
// or an earlier timeout returns true, so newBSDF keeps its list in those cases.
bool MtlGLSL::run(TeskContext& rc, GLSLBSDFList* list, ShadeContext* host) {
  if (rc.rayDepth > maxRayDepth || !machinePools || timedOut.load(std::memory_order_relaxed)) return true;
  ShaderMachinePool* pool = poolOf(rc);
  if (!pool || rc.rayDepth < 0 || rc.rayDepth >= pool->count) return true;
  // A failed or discarded run delivers nothing: without this reset the point
  // would keep the previous point's colour and transparency.
  resetResult(rc);
  // Lives on this stack frame, so the callbacks may use it only while the machine executes below.
  GLSLCallData call{&rc, this, list, host, {}};
  shadervm::StartupInfo startup{};
  startup.timeLimit = timeLimitMs ? timeLimitMs : kNoTimeLimit;
  startup.userData = &call;
  startup.value258 = lightCount(rc.renderer);
  startup.value281 = uint32_t(rc.rayDepth);
  startup.value282 = uint32_t(rc.giDepth);
  startup.value285 = rc.rayFlags;
  startup.hostWord56 = uint64_t(reinterpret_cast<uintptr_t>(&rc));
  // The machine is chosen by ray depth, so a run started at a greater depth on the same thread
  // does not disturb this one.
  if (vmShaderMachineExecuteShader(pool->machines[rc.rayDepth], &shader, &startup) == kTimedOutCode) {
    // One endless shader must not hold up the frame for a limit per point.
    timedOut = true;
    char text[160];
    std::snprintf(text, sizeof text, "%s (time limit %u ms); the shader is not run again in this render",
                  vmGetErrorString(kTimedOutCode), timeLimitMs);
    reportShaderFault(rc, ShaderFault::TimedOut, text);
  }
  return !call.allocationFailed;
}

// Builds the list, lets the shader fill it, then folds in alpha. When no shader is ready the list
// is still returned, without closures from a run. Allocation failures, whether thrown here or
// flagged by the run, are logged and give null.
BSDFSampler* MtlGLSL::newBSDF(TeskContext& rc, int, ShadeContext* host) {
  GLSLBSDFList* list = nullptr;
  bool failed = false;
  try {
    list = pools.newBSDFList(rc);  // null: the pools were never made
  } catch (const std::bad_alloc&) {
    failed = true;
  } catch (const char*) {  // a pool block that could not be allocated
    failed = true;
  }
  if (failed) reportAllocationFailure(rc);
  if (!list) return nullptr;
  if (ready && !run(rc, list, host)) {
    // The partly filled list goes back to the pools first, since a caller that gets null has
    // nothing to hand to deleteBSDF.
    pools.releaseTypedEntries(rc, list);
    reportAllocationFailure(rc);
    return nullptr;
  }
  const ShaderMachinePool* pool = poolOf(rc);
  const float a = pool ? pool->alpha : 1.0f;
  const Color t = list->getTransparency(rc);
  // Scales the opacity, 1 - c, by alpha: with a = 0.5 and c = 0.2 the result is 1 - 0.5 * 0.8 =
  // 0.6. The inner fmax treats a transparency above 1 as zero opacity.
  const auto pass = [a](float c) { return std::fmax(0.0f, 1 - a * std::fmax(0.0f, 1 - c)); };
  list->setTransparency(Color(pass(t.r), pass(t.g), pass(t.b)));
  return list;
}

// The cast is unchecked, so only a sampler that came from newBSDF may be passed; null is ignored.
void MtlGLSL::deleteBSDF(TeskContext& rc, BSDFSampler* bsdf) {
  if (bsdf) pools.releaseTypedEntries(rc, static_cast<GLSLBSDFList*>(bsdf));
}

void MtlGLSL::reportAllocationFailure(TeskContext& rc) {
  // exchange returns the old value, so exactly one thread logs even when several fail together.
  if (!allocationFailureLogged.exchange(true))
    logOnce(rc, "Out of memory for BSDF closures; points are left unshaded");
}

void MtlGLSL::reportInvalidClosure(TeskContext& rc) {
  if (!invalidClosureLogged.exchange(true))
    logOnce(rc, "A BSDF closure with arguments that are not numbers is left out");
}

void MtlGLSL::reportShaderFault(TeskContext& rc, ShaderFault fault, const char* detail) {
  const uint32_t bit = 1u << int(fault);
  // fetch_or sets the bit and returns the earlier bits in one step, so one thread reports each
  // kind. ShortRecord, for example, uses bit value 2 and does not silence TimedOut, which uses 4.
  if (faultsLogged.fetch_or(bit) & bit) return;
  const std::string text = (shaderFile.empty() ? std::string("GLSL shader") : shaderFile) + ": " + detail;
  logOnce(rc, text.c_str());
}

// Does not limit repeats itself; the callers' flags do. The report is created and released here.
void MtlGLSL::logOnce(TeskContext& rc, const char* text) {
  ErrorReport* report = nullptr;
  makeErrorReport(report, nullptr, kErrorCode, "%s", text);
  if (!report) return;
  ProgressCallback* log = rc.renderer ? rc.renderer->getSequenceData().progress : nullptr;
  if (!log && hostLog) log = hostLog();
  logErrorReport(log, report, objectName.empty() ? nullptr : objectName.c_str());
  report->release();
}

// Leaves out untouched when the thread has no pool, so the caller should fill it beforehand.
void MtlGLSL::getResult(TeskContext& rc, float out[4]) {
  if (const ShaderMachinePool* pool = poolOf(rc)) {
    out[0] = pool->colour[0], out[1] = pool->colour[1], out[2] = pool->colour[2];
    out[3] = pool->alpha;
  }
}

// The colour is limited only when clampColour is set, while alpha is always brought into 0..1,
// which the transparency sums rely on.
void MtlGLSL::setColour(TeskContext& rc, const float rgba[4]) {
  ShaderMachinePool* pool = poolOf(rc);
  if (!pool) return;
  for (int c = 0; c < 3; ++c) pool->colour[c] = clampColour ? clampColourChannel(rgba[c], clampLimit) : rgba[c];
  pool->alpha = rgba[3] > 1 ? 1.0f : std::fmax(rgba[3], 0.0f);  // NaN becomes 0
}

void MtlGLSL::applyToShadeContext(TeskContext& rc, ShadeContext* host) {
  const ShaderMachinePool* pool = poolOf(rc);
  if (!pool) return;
  const float a = pool->alpha;
  const Color c(pool->colour[0], pool->colour[1], pool->colour[2]);
  if (host) {
    // The host gets colour multiplied by alpha: 0.8 at alpha 0.25 is written as 0.2 with
    // transparency 0.75.
    host->out.c = ::Color(c.r * a, c.g * a, c.b * a);
    host->out.t = ::Color(1 - a, 1 - a, 1 - a);
  }
  // Written with or without a host context; the colour itself is delivered only through the host.
  rc.mtlresult.transparency = Color(1 - a);
  rc.mtlresult.alpha = Color(a);
  rc.mtlresult.alphaTransparency = Color(1 - a);
}

}  // namespace TUtils

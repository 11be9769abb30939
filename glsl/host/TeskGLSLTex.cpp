/*
 * Evaluates a GLSL shader as a texture map, answering opaque black wherever it cannot run.
 * EvalColor filters out such points, has prepareRender ready the engine once per render, then
 * looks in the calling thread's cache before running the shader. EvalMono goes through EvalColor
 * and so shares its cache and preparation.
 */
#include "glsl/host/GLSLRenderSetup.h"
#include "glsl/host/TeskGLSLClasses.h"
#include "platform/core/TeskContext.h"
#include "platform/host/trender/TeskProgressCallback.h"

namespace {

constexpr int kClosureShader = 2;

// Two cache slots per ray depth; this renderer shades one point per depth
// at a time, so the second is never taken.
int cacheSlot(const TUtils::TeskContext& rc) { return 2 * rc.rayDepth; }

}  // namespace

AColor TeskGLSLTex::EvalColor(ShadeContext& sc) {
  AColor result(0.0f, 0.0f, 0.0f, 1.0f);
  if (GetGBufferID()) sc.SetGBufferID(int(GetGBufferID()));
  TUtils::TeskContext* rc = shadablePoint(*this, sc, inMaterialEditor);
  if (!rc) return result;
  if (shaderKind == kClosureShader || (rc->rayFlags & TUtils::rayFlagShadow) || sc.mode == SCMODE_SHADOW)
    return result;
  prepareRender(*rc);

  // Stamp 0 marks no shading point, and is what an empty entry holds.
  const bool cached = !(rc->rayFlags & TUtils::rayFlagNoResultCache) && rc->shadeStamp != 0 && rc->rayDepth >= 0;
  // A null table turns off both the lookup and the store below.
  TUtils::CacheTable<TUtils::TexCacheEntry>* table = cached ? resultCache.table(rc->threadIndex) : nullptr;
  const int slot = cacheSlot(*rc);
  // The table grows on demand, so a depth this thread has not stored yet lies past its end and
  // counts as a miss.
  if (table && slot < table->count()) {
    const TUtils::TexCacheEntry& e = (*table)[slot];
    if (e.stamp == rc->shadeStamp) return AColor(e.r, e.g, e.b, e.a);
  }
  float out[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  resetResult(*rc);
  shade(*rc, nullptr, &sc);
  getResult(*rc, out);
  result = AColor(out[0], out[1], out[2], out[3]);
  if (table) {
    const int old = table->count();
    // Entries skipped by the growth get stamp 0 so that they match no point. At depth 3 the slot
    // is 6: a table of 2 grows to 7, and entries 2 to 6 are cleared before slot 6 is written.
    if (slot >= old) {
      table->setCount(slot + 1);
      for (int i = old; i <= slot; i++) (*table)[i].stamp = 0;
    }
    (*table)[slot] = TUtils::TexCacheEntry{rc->shadeStamp, out[0], out[1], out[2], out[3]};
  }
  return result;
}

void TeskGLSLTex::prepareRender(TUtils::TeskContext& rc) {
  // The acquire load pairs with the release store at the end, so a thread that sees 1 also sees
  // the finished set-up without locking. The second test, under the lock, stops threads that
  // waited there from preparing again.
  if (prepared.load(std::memory_order_acquire)) return;
  TUtils::PlainCriticalSectionGuard hold(setupLock);
  if (prepared.load(std::memory_order_relaxed)) return;
  TUtils::TeskRenderer* renderer = rc.renderer;
  resultCache.init(renderer);
  if (sourceKind() != kSourceNone) {
    setEngineRayDepth(*this, renderer);
    createMachines(renderer);
  }
  prepareEngineFrame(*this, renderer);
  // Must stay last: once it is set, other threads shade without taking the lock.
  prepared.store(1, std::memory_order_release);
}

// The plain mean of the three components, alpha ignored: (0.9, 0.3, 0) gives 0.4.
float TeskGLSLTex::EvalMono(ShadeContext& sc) {
  const AColor c = EvalColor(sc);  // sets the G-buffer id
  return (c.r + c.g + c.b) / 3.0f;
}

Point3 TeskGLSLTex::EvalNormalPerturb(ShadeContext& sc) {
  if (GetGBufferID()) sc.SetGBufferID(int(GetGBufferID()));
  return Point3(0.0f, 0.0f, 0.0f);
}

void TeskGLSLTex::onShaderLoaded() {
  // Only a shader that loaded and builds closures gets the warning; the message is set even when
  // there is no log.
  if (!isReady() || shaderKind != kClosureShader) return;
  if (TUtils::TeskProgressCallback* log = TUtils::getTeskProgressCallback())
    log->warning(GetFullName().data(), "TeskGLSLTex does not support BRDF calls and will render black. Use TeskGLSLMtl instead.");
  setMessage("WARNING: TeskGLSLTex does not support BRDF calls and will render black.\r\nUse TeskGLSLMtl instead.");
}

// The shading of the test library's texture map and material.
#include "platform/host/testplugins/hosttest/TestChecker.h"
#include "platform/host/testplugins/hosttest/TestCheckerPattern.h"
#include "platform/host/testplugins/hosttest/TestMtl.h"
#include "platform/host/trender/TeskProgressCallback.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/brdflib/DiffuseBRDF.h"

// Evaluates the checker map's colour and runs the material's side of a render. The material reads
// its diffuse colour and bump map from the parameter block in frameBegin, and newBSDF and Shade
// use those stored values instead of asking the block again. BSDF objects come from per-thread
// pools that renderBegin sizes by the renderer's thread count and renderEnd frees, so newBSDF and
// deleteBSDF belong between the two. Shade bends the normal before it passes the context on to
// TRenderMtl.
AColor TestChecker::EvalColor(ShadeContext& sc) {
  const AColor black(0.0f, 0.0f, 0.0f, 1.0f);
  if (GetGBufferID()) sc.SetGBufferID(int(GetGBufferID()));
  if (!sc.globContext || !TUtils::teskContextOf(sc) || !mainBlock) return black;
  const TimeValue t = sc.CurTime();
  return testCheckerColor(sc.UVW(1), mainBlock->GetFloat(checker_size, t), mainBlock->GetAColor(checker_color1, t),
                          mainBlock->GetAColor(checker_color2, t), mainBlock->GetInt(checker_invert, t) != 0);
}

Point3 TestChecker::EvalNormalPerturb(ShadeContext& sc) {
  if (GetGBufferID()) sc.SetGBufferID(int(GetGBufferID()));
  return Point3(0.0f, 0.0f, 0.0f);
}

struct TestMtlPools {
  TUtils::PerThreadPools<TUtils::MyDiffuseBRDF> diffuse;
};

TestMtl::TestMtl() : pools(new TestMtlPools) {}
TestMtl::~TestMtl() = default;

void* TestMtl::GetInterface(ULONG id) {
  if (id == TUtils::I_TRENDERMTL) return static_cast<TUtils::TRenderMtl*>(this);
  return TestHostShell<Mtl, TestMtl>::GetInterface(id);
}

void TestMtl::Shade(ShadeContext& sc) {
  if (GetGBufferID()) sc.SetGBufferID(int(GetGBufferID()));
  if (frameBump) {
    // The perturbation is added to the current normal and the sum scaled back to unit length; a
    // sum of length zero leaves the normal as it was instead of dividing by zero.
    const Point3 n = sc.Normal() + frameBump->EvalNormalPerturb(sc);
    const float l = n.Length();
    if (l > 0.0f) sc.SetNormal(n / l);
  }
  TUtils::TRenderMtl::shade(sc);
}

// Reads the block at time 0, whatever the current frame; without a block the answer is a fixed
// orange.
Color TestMtl::GetDiffuse(int, BOOL) {
  return mainBlock ? mainBlock->GetColor(mtl_diffuse, 0) : Color(1.0f, 0.5f, 0.0f);
}

void TestMtl::renderBegin(TimeValue, TUtils::TeskRenderer* renderer) {
  pools->diffuse.init(TUtils::renderThreadCount(renderer));
}

void TestMtl::renderEnd(TUtils::TeskRenderer*) { pools->diffuse.freeMem(); }

void TestMtl::Update(TimeValue t, Interval& valid) {
  if (Texmap* bump = mainBlock ? mainBlock->GetTexmap(mtl_bump_map, t) : nullptr) bump->Update(t, valid);
}

void TestMtl::frameBegin(TimeValue t, TUtils::TeskRenderer*) {
  if (mainBlock) frameDiffuse = mainBlock->GetColor(mtl_diffuse, t);
  // Null without a block or a map, which makes Shade skip the bump step.
  frameBump = mainBlock ? mainBlock->GetTexmap(mtl_bump_map, t) : nullptr;
  if (frameDiffuse.r > 1 || frameDiffuse.g > 1 || frameDiffuse.b > 1)
    if (TUtils::TeskProgressCallback* log = TUtils::getTeskProgressCallback())
      log->warning(GetFullName().data(), "a diffuse colour above 1 reflects more light than it receives");
}

TUtils::BSDFSampler* TestMtl::newBSDF(TUtils::TeskContext& rc, int) {
  TUtils::MyDiffuseBRDF* b = pools->diffuse.take(rc);
  // Without an object from the pool there is nothing to fill, so the caller gets null.
  if (!b) return nullptr;
  b->diffuseColor = TUtils::Color(frameDiffuse.r, frameDiffuse.g, frameDiffuse.b);
  b->transparency = TUtils::Color(0.0f);
  b->powerHeuristic = 1;
  b->sideSelect = 0;
  b->setRoughness(0.0f);
  b->useIrradianceMapSwitch = 1;
  b->initHit(rc);
  return b;
}

void TestMtl::deleteBSDF(TUtils::TeskContext& rc, TUtils::BSDFSampler* bsdf) { pools->diffuse.giveBack(rc, bsdf); }

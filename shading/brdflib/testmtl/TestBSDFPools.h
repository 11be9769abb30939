// The test material's BSDF pools: one PerThreadPools per BSDF class it can
// hand out, and the filling of a taken element from the material's
// parameters (read at frameBegin), the colours of the hit and the context's hit. take and giveBack
// run on the render threads and touch only the calling thread's pool.
#pragma once
#include "shading/brdflib/testmtl/TestBSDFMtl.h"

namespace TUtils {

template <class T>
class PerThreadPools;

class TestBSDFPools {
public:
  TestBSDFPools();
  ~TestBSDFPools();
  TestBSDFPools(const TestBSDFPools&) = delete;
  TestBSDFPools& operator=(const TestBSDFPools&) = delete;

  void init(int threadCount);
  void freeMem();
  // Takes the frame's parameter values (called by frameBegin, no thread shading).
  void prepare(const TestBSDFMtl& mtl);
  // The hit's colours: the colour, the transparency and the filter
  // colour × (1 − transparency), clamped to 0..1.
  struct HitColors {
    Color color, transparency, filter;
  };
  static HitColors hitColors(const Color& color, const Color& transparency);
  // A filled element of the kind's class, or null (no pools, kindNone).
  BSDFSampler* take(TestBSDFMtl::Kind kind, TeskContext& rc, const HitColors& colors);
  // Gives back to the pool of the kind's class; null does nothing.
  void giveBack(TestBSDFMtl::Kind kind, TeskContext& rc, BSDFSampler* bsdf);

private:
  template <class T>
  BSDFSampler* takeFilled(PerThreadPools<T>& pools, TeskContext& rc, const HitColors& colors);

  struct Impl;
  Impl* impl;
};

}  // namespace TUtils

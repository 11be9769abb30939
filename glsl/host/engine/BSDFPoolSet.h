// BSDFPoolSet: the per-thread pools a GLSL material's closure road draws
// from: pool 0 holds the closure lists, pools 1..8 the BSDFs of closure kinds
// 0..7 (GLSLBSDFList.h; kind 6 has a pool that never hands out), so that a
// shading point allocates nothing once the pools are warm. The add*Closure
// bodies take a BSDF of their kind, fill it from the closure's arguments and
// the shading context, append it to the list and multiply the list's
// transparency by the closure's.
//
// Ownership: the engine (MtlGLSL) holds one set; lists and BSDFs are lent to
// the renderer for one shading point and given back with releaseTypedEntries.
// Threads: take, fill and give back touch only the pools of the context's
// thread and take no lock; init and freeMem run while no thread shades. A
// pool that has to grow and cannot allocate throws (the engine catches it).
#pragma once
#include "glsl/host/engine/GLSLBSDFList.h"

namespace TUtils {

class TeskContext;
class UVWGenInterface;

class BSDFPoolSet {
public:
  BSDFPoolSet();
  ~BSDFPoolSet();
  BSDFPoolSet(const BSDFPoolSet&) = delete;
  BSDFPoolSet& operator=(const BSDFPoolSet&) = delete;

  // maxDepth: the material's deepest traced ray; -1 for the renderer's.
  void init(int threadCount, int maxDepth);
  void freeMem();

  // A fresh list of the context's thread, or null (no pools).
  GLSLBSDFList* newBSDFList(const TeskContext& rc);
  // Gives the list and every closure's BSDF back; null does nothing.
  void releaseTypedEntries(const TeskContext& rc, GLSLBSDFList* list);

  // The closure bodies; each answers the red component of the list's new
  // transparency. Normals are world space and unit. The glossy lobes take
  // their anisotropy axis from `anisotropyAxisSource` when it is given.
  float addDiffuseClosure(TeskContext& rc, GLSLBSDFList& list, const Color& colour, const Color& transparency,
                          const Vector& normal, float roughness);
  float addPhongClosure(TeskContext& rc, GLSLBSDFList& list, const Color& colour, const Color& transparency,
                        const Vector& normal, float highlightGlossiness, float reflectionGlossiness, int subdivs,
                        int traceMode, float soften);
  float addBlinnClosure(TeskContext& rc, GLSLBSDFList& list, const Color& colour, const Color& transparency,
                        const Vector& normal, float highlightGlossiness, float reflectionGlossiness, int subdivs,
                        int traceMode, float soften, float anisotropy, float anisotropyRotation,
                        const Vector& anisotropyDirection, UVWGenInterface* anisotropyAxisSource = nullptr);
  float addWardClosure(TeskContext& rc, GLSLBSDFList& list, const Color& colour, const Color& transparency,
                       const Vector& normal, float highlightGlossiness, float reflectionGlossiness, int subdivs,
                       int traceMode, float soften, float anisotropy, float anisotropyRotation,
                       const Vector& anisotropyDirection, UVWGenInterface* anisotropyAxisSource = nullptr);
  float addGlossyGlassClosure(TeskContext& rc, GLSLBSDFList& list, const Color& colour, const Color& transparency,
                              const Vector& normal, float glossiness, float ior, int subdivs);
  float addMirrorClosure(TeskContext& rc, GLSLBSDFList& list, const Color& colour, const Color& transparency,
                         const Vector& normal);
  float addTwoColourClosure(TeskContext& rc, GLSLBSDFList& list, const Color& colour, const Color& transparency,
                            int doubleSided, int forwardDoubleSided);

  int maxDepth() const { return depth; }
  // Elements of a pool (0 lists, kind + 1 closures) lent out by a thread.
  int inUse(int pool, int thread) const;
  // Blocks a pool of a thread has made.
  int blockCount(int pool, int thread) const;

private:
  struct Pools;
  // The effective depth limit of reflective closures for the context.
  int effectiveMaxDepth(const TeskContext& rc) const;

  Pools* pools;
  int depth = -1;
};

}  // namespace TUtils

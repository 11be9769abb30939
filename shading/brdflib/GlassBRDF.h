// The library's clear glass BSDF: one sharp continuation, refracted or
// totally reflected, through the surface (the index of refraction from the
// volumes where the hit has one), straight on at the depth limit. Nothing is
// sampled (no subdivisions); the exit colours show at the depth limit. The
// continuation leaves from the hit's second hit point.
//
// Threads: one shading point's BSDF is used by its render thread only.
#pragma once
#include "shading/brdflib/GlassBRDFBase.h"

namespace TUtils {

class GlassBRDF : public GlassBRDFBase {
public:
  void traceForward(TeskContext& rc, int doDiffuse) override;
  int getSubdivs(const TeskContext& rc) override;
  // Null for pass 2, without tracing, at ray depth 150, for a continuation
  // that adds no more than the cutoff to the path (refraction colour times
  // the ray weight), for GI rays without refractive caustics and with
  // refractions off; else the continuation, its sample probability set and,
  // in alpha mode 2, the parent's all-channels bit handed on.
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) override;
  // Aims the child along the continuation from the second hit point; 1.
  float setupContext(const TeskContext& parent, TeskContext& child, float u, int pass) override;
  int getTraceKind(const TeskContext& rc) override;
};

}  // namespace TUtils

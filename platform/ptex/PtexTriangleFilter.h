// The filter of triangle meshes for every filter type but point: the
// footprint becomes an upright triangle of the face's shape centred on the
// lookup, and each triangular texel of the chosen mip level counts with the
// area it shares with that triangle (computed exactly from the barycentric
// bounds of both). Past an edge the triangle is unfolded into the neighbour
// through the adjacency; the parts past a mesh border or past a corner into
// the faces that only share a vertex are left out, and the weights are
// normalised.
//
// One filter per thread.
#pragma once

#include "platform/ptex/PtexFilterKernels.h"

namespace Ptex {

class PtexTriangleFilter final : public PtexFilter {
 public:
  PtexTriangleFilter(PtexReader* tx, const Options& opts) : tx_(tx), lerp_(opts.lerp) {}
  void release() override { delete this; }
  void eval(float* result, int firstchan, int nchannels, int faceid, float u, float v, float uw1, float vw1,
            float uw2, float vw2, float width, float blur) override;

 private:
  // A region of a face's plane, lo[k] <= x[k] <= hi[k] for the barycentric
  // coordinates x = (1 - u - v, u, v), whose bounds grow with the filter's
  // size s: each bound is a + b * s.
  struct Bound {
    float a, b;
  };
  struct Region {
    Bound lo[3], hi[3];
  };
  // Adds the face's portion and its neighbours' for a triangle of side `size`.
  void evalAtSize(int faceid, float u, float v, float size);
  void addPortion(int face, const Region& region, float size);
  void addLevel(int face, const Region& region, float size, int level, float share);

  PtexReader* tx_;
  bool lerp_;
  TexelAccumulator acc_;
  double weightSum_ = 0.0;
  PtexLevelReader texels_;
};

}  // namespace Ptex

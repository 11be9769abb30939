// The point filters: the texel holding (u, v) at the face's full
// resolution, square texels for quad meshes, triangular ones for triangle
// meshes. The footprint is not used.
#pragma once

#include "platform/ptex/PtexReader.h"

namespace Ptex {

// The point filter of triangle meshes: the triangular texel holding (u, v).
class PtexPointFilterTri final : public PtexFilter {
 public:
  explicit PtexPointFilterTri(PtexReader* tx) : tx_(tx) {}
  void release() override { delete this; }
  void eval(float* result, int firstchan, int nchannels, int faceid, float u, float v, float uw1, float vw1,
            float uw2, float vw2, float width, float blur) override;

 private:
  PtexReader* tx_;
};

// The point filter of quad meshes: the texel holding (u, v).
class PtexPointFilter final : public PtexFilter {
 public:
  explicit PtexPointFilter(PtexReader* tx) : tx_(tx) {}
  void release() override { delete this; }
  void eval(float* result, int firstchan, int nchannels, int faceid, float u, float v, float uw1, float vw1,
            float uw2, float vw2, float width, float blur) override;

 private:
  PtexReader* tx_;
};

}  // namespace Ptex

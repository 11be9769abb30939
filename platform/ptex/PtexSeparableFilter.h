// The filters of quad meshes: bilinear, box, Gaussian and the bicubic family
// (general bicubic by sharpness, B-spline, Catmull-Rom, Mitchell). Each is a
// separable kernel laid over the face in its (u, v) units and sampled at the
// texels of the mip level the footprint asks for. Where the kernel reaches
// past an edge it takes the neighbour's texels through the file's adjacency
// (the neighbour's own edge, orientation and resolution), diagonal neighbours
// at regular corners, and the file's border mode where the mesh ends. Texels
// are weighted by the area they stand for. The kernel's size is set by the
// footprint and the face looked up, widened near faces with larger texels by
// a field that is the same whichever face is looked up (it equals the larger
// texel on an edge and fades within a texel of the finer face), and kept
// across edges; every face is read at the level its own footprint asks for.
// Lookups either side of an edge between faces of different resolutions
// thus compute the same sum there and meet without a step. The result is
// normalised by the sum of weights.
//
// One filter per thread: `eval` keeps its scratch space in the filter.
#pragma once

#include "platform/ptex/PtexFilterKernels.h"

namespace Ptex {

class PtexSeparableFilter final : public PtexFilter {
 public:
  PtexSeparableFilter(PtexReader* tx, const Options& opts);
  void release() override { delete this; }
  void eval(float* result, int firstchan, int nchannels, int faceid, float u, float v, float uw1, float vw1,
            float uw2, float vw2, float width, float blur) override;

 private:
  // How the part of the kernel past one side of a face is handled.
  enum Side { side_skip, side_clamp, side_black, side_periodic };
  struct Portion {
    int face;
    float cu, cv;  // the kernel's centre in the face's (u, v)
    float uw, vw;  // the footprint along the face's u and v
    float su, sv;  // the kernel's scale along the face's u and v
    Side sides[4];  // by edge id
    bool swapped;   // the face's u runs along the looked-up face's v
    int edge;       // the looked-up face's edge it lies across, or -1
    int corner;     // the corner it lies diagonally past (between edges corner and corner + 1), or -1
    LevelChoice level{};  // the level the face's footprint asks for
  };

  Side borderSide(int face, int edge) const;
  // Adds the face's portion and its neighbours' read at the levels their
  // footprints ask for (pass 0), or with lerp at the next coarser ones
  // (pass 1); true when some face blends two levels.
  bool evalPass(int faceid, float u, float v, float uw, float vw, int pass);
  // The level a face is read at for a footprint of (uw, vw) in its units.
  LevelChoice readLevel(int face, float uw, float vw) const;
  void addPortion(const Portion& p, int pass);
  void addLevel(const Portion& p, int level, float share);
  // Weights of the texels of one axis with n texels; indices are real
  // (folded by the border sides); `black` collects weight that falls on the
  // black border.
  void axisWeights(float centre, float scale, int n, Side low, Side high, std::vector<int>& index,
                   std::vector<float>& weight, double& black) const;
  float kernelScale(float footprint, float spacing) const;
  float radius(float scale) const;
  float kernel(float x) const;

  PtexReader* tx_;
  FilterType type_;
  bool lerp_;
  float b_ = 0.0f, c_ = 0.0f;  // Mitchell-Netravali parameters of the cubic filters

  TexelAccumulator acc_;
  double weightSum_ = 0.0;
  PtexLevelReader texels_;
  std::vector<Portion> portions_;
  std::vector<int> ui_, vi_;
  std::vector<float> uw_, vw_, row_;
};

}  // namespace Ptex

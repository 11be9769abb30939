/*
 * Both filters reduce (u, v) to one texel position at the face's full resolution and leave
 * decoding, channel selection and unknown faces to the reader's getPixel().
 */
#include "platform/ptex/PtexPointFilter.h"

#include "platform/ptex/PtexFilterKernels.h"

namespace Ptex {

void PtexPointFilterTri::eval(float* result, int firstchan, int nchannels, int faceid, float u, float v, float, float,
                              float, float, float, float) {
  if (nchannels <= 0) return;
  u = cleanCoordinate(u);
  v = cleanCoordinate(v);
  const int n = tx_->getFaceInfo(faceid).res.u();
  const float fu = u * float(n), fv = v * float(n);
  int i = std::min(int(fu), n - 1), j = std::min(int(fv), n - 1);
  // The cell's diagonal separates its two texels. With n = 4, (0.4, 0.2) gives fu 1.6 and fv 0.8:
  // cell (1, 0), fractions 0.6 + 0.8 > 1, so the downward texel.
  bool downward = (fu - float(i)) + (fv - float(j)) > 1.0f;
  if (i + j > n - 1) {
    // Past the long edge: the nearest texel along it.
    j = n - 1 - i;
    downward = false;
  } else if (downward && i + j > n - 2) {
    // Cells on the long edge, i + j = n - 1, hold only an upward texel.
    downward = false;
  }
  int column, row;
  triangleTexelPosition(i, j, downward, n, column, row);
  tx_->getPixel(faceid, column, row, result, firstchan, nchannels);
}

void PtexPointFilter::eval(float* result, int firstchan, int nchannels, int faceid, float u, float v, float, float,
                           float, float, float, float) {
  if (nchannels <= 0) return;
  const Res res = tx_->getFaceInfo(faceid).res;
  const int i = std::min(int(cleanCoordinate(u) * float(res.u())), res.u() - 1);
  const int j = std::min(int(cleanCoordinate(v) * float(res.v())), res.v() - 1);
  tx_->getPixel(faceid, i, j, result, firstchan, nchannels);
}

}  // namespace Ptex

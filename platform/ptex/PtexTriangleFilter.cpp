#include "platform/ptex/PtexTriangleFilter.h"

namespace Ptex {

namespace {

constexpr float kUnbounded = 1e30f;

// Area, as a share of the face, of {lo <= x <= hi} on the plane
// x0 + x1 + x2 = 1, by inclusion and exclusion over the upper bounds. The
// bounds are first tightened by what the other two allow, so that every one
// is finite.
double regionArea(const double* loIn, const double* hiIn) {
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    const int j = (k + 1) % 3, l = (k + 2) % 3;
    lo[k] = std::max(loIn[k], 1.0 - hiIn[j] - hiIn[l]);
    hi[k] = std::min(hiIn[k], 1.0 - loIn[j] - loIn[l]);
    if (!(lo[k] < hi[k])) return 0.0;
  }
  double area = 0.0;
  for (int s = 0; s < 8; ++s) {
    double sum = 0.0;
    int bits = 0;
    for (int k = 0; k < 3; ++k) {
      bool upper = s & (1 << k);
      sum += upper ? hi[k] : lo[k];
      bits += upper;
    }
    double side = std::max(0.0, 1.0 - sum);
    area += (bits & 1 ? -1.0 : 1.0) * side * side;
  }
  return std::max(0.0, area);
}

}  // namespace

void PtexTriangleFilter::addLevel(int face, const Region& region, float size, int level, float share) {
  const FaceInfo& fi = tx_->face(face);
  const int n = 1 << (fi.res.ulog2 - level);
  const double fn = double(n);
  const float s = size;
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    lo[k] = double(region.lo[k].a) + double(region.lo[k].b) * double(s);
    hi[k] = double(region.hi[k].a) + double(region.hi[k].b) * double(s);
  }
  // The region's extent in u = x1 and v = x2.
  const double ulo = std::max({lo[1], 1.0 - hi[0] - hi[2], 0.0}), uhi = std::min({hi[1], 1.0 - lo[0] - lo[2], 1.0});
  const double vlo = std::max({lo[2], 1.0 - hi[0] - hi[1], 0.0}), vhi = std::min({hi[2], 1.0 - lo[0] - lo[1], 1.0});
  if (!(ulo < uhi) || !(vlo < vhi)) return;
  const int i0 = std::max(0, int(std::floor(ulo * fn))), i1 = std::min(n - 1, int(std::ceil(uhi * fn)) - 1);
  const int j0 = std::max(0, int(std::floor(vlo * fn))), j1 = std::min(n - 1, int(std::ceil(vhi * fn)) - 1);
  const double texelArea = 1.0 / (fn * fn);
  const float scale = 1.0f / OneValue(tx_->dataType());
  bool bound = false;
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1 && i + j <= n - 1; ++i)
      for (int downward = 0; downward < 2; ++downward) {
        if (downward && i + j > n - 2) break;
        double tlo[3], thi[3];
        if (!downward) {
          // {u >= i/n, v >= j/n, w >= 1 - (i + j + 1)/n}
          tlo[0] = std::max(lo[0], 1.0 - double(i + j + 1) / fn);
          tlo[1] = std::max(lo[1], double(i) / fn);
          tlo[2] = std::max(lo[2], double(j) / fn);
          for (int k = 0; k < 3; ++k) thi[k] = hi[k];
        } else {
          // {u <= (i + 1)/n, v <= (j + 1)/n, w <= 1 - (i + j + 1)/n}
          thi[0] = std::min(hi[0], 1.0 - double(i + j + 1) / fn);
          thi[1] = std::min(hi[1], double(i + 1) / fn);
          thi[2] = std::min(hi[2], double(j + 1) / fn);
          for (int k = 0; k < 3; ++k) tlo[k] = lo[k];
        }
        double area = regionArea(tlo, thi);
        if (area <= 0.0) continue;
        float w = float(std::min(area, texelArea) * double(share));
        weightSum_ += double(w);
        if (!bound) {
          texels_.bind(tx_, face, level);
          bound = true;
        }
        int column, row, run, step;
        triangleTexelPosition(i, j, downward != 0, n, column, row);
        const uint8_t* t = texels_.texel(column, row, run, step);
        acc_.add(t, step, &w, 1, scale);
      }
  if (bound) texels_.clear();
}

void PtexTriangleFilter::addPortion(int face, const Region& region, float size) {
  const FaceInfo& fi = tx_->face(face);
  // Each face reads the level whose texels are no larger than the triangle.
  addLevel(face, region, size, chooseLevel(fi.res, tx_->maxLevel(face), size, size, false).level, 1.0f);
}

void PtexTriangleFilter::eval(float* result, int firstchan, int nchannels, int faceid, float u, float v, float uw1,
                              float vw1, float uw2, float vw2, float width, float blur) {
  if (nchannels <= 0) return;
  for (int c = 0; c < nchannels; ++c) result[c] = 0.0f;
  if (faceid < 0 || faceid >= tx_->numFaces()) return;
  const int first = std::max(firstchan, 0), last = std::min(firstchan + nchannels, tx_->numChannels());
  if (first >= last) return;
  const int offset = first - firstchan, count = last - first;

  float uw, vw;
  footprintSize(uw1, vw1, uw2, vw2, width, blur, uw, vw);
  const FaceInfo& fi = tx_->face(faceid);
  const float footprint = std::max(uw, vw);
  if (u + v > 1.0f) {
    float excess = (u + v - 1.0f) / 2.0f;
    u -= excess;
    v -= excess;
  }
  // With lerp the lookup is made at the two levels around the footprint's
  // size on this face and blended.
  const LevelChoice choice = chooseLevel(fi.res, tx_->maxLevel(faceid), footprint, footprint, lerp_);
  for (int pass = 0; pass < (choice.t > 0.0f ? 2 : 1); ++pass) {
    const float share = pass == 0 ? 1.0f - choice.t : choice.t;
    // The triangle's side: the footprint, or a texel of the level when the
    // footprint is smaller; never past the face.
    const float size = std::min(std::max(footprint, std::ldexp(1.0f, choice.level + pass - fi.res.ulog2)), 1.0f);
    acc_.reset(tx_->dataType(), first, count);
    weightSum_ = 0.0;
    evalAtSize(faceid, u, v, size);
    if (!(weightSum_ > 1e-30)) {
      float constant[1024];
      tx_->getConstantValue(faceid, constant, first, std::min(count, 1024));
      for (int c = 0; c < std::min(count, 1024); ++c) result[offset + c] += share * constant[c];
      continue;
    }
    for (int c = 0; c < count; ++c) result[offset + c] += share * float(acc_.sum(c) / weightSum_);
  }
}

void PtexTriangleFilter::evalAtSize(int faceid, float u, float v, float size) {
  const FaceInfo& fi = tx_->face(faceid);
  // The upright triangle of side `size` centred on (u, v): each coordinate
  // at least its value at the centre less a third of the size.
  const float centre[3] = {1.0f - u - v, u, v};
  Region own;
  for (int k = 0; k < 3; ++k) {
    own.lo[k] = {centre[k], -1.0f / 3.0f};
    own.hi[k] = {kUnbounded, 0.0f};
  }
  addPortion(faceid, own, size);

  // Across edge e (vertex e to vertex e + 1) the neighbour lies unfolded:
  // its coordinates on the shared vertices are one less the face's
  // coordinate on the other shared vertex, and on its far vertex minus the
  // face's coordinate on the vertex opposite the edge. Lower bounds become
  // upper bounds.
  const FaceInfo& f = fi;
  for (int e = 0; e < 3; ++e) {
    const int g = f.adjface(e);
    if (g < 0) continue;
    const int ge = f.adjedge(e);
    Region r;
    auto flip = [](const Bound& b, float base) { return Bound{base - b.a, -b.b}; };
    const int a = e, b = (e + 1) % 3, c = (e + 2) % 3;
    const int ga = (ge + 1) % 3, gb = ge, gd = (ge + 2) % 3;
    r.hi[ga] = flip(own.lo[b], 1.0f);
    r.lo[ga] = flip(own.hi[b], 1.0f);
    r.hi[gb] = flip(own.lo[a], 1.0f);
    r.lo[gb] = flip(own.hi[a], 1.0f);
    r.hi[gd] = flip(own.lo[c], 0.0f);
    r.lo[gd] = flip(own.hi[c], 0.0f);
    addPortion(g, r, size);
  }
}

}  // namespace Ptex

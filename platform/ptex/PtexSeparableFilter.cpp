#include "platform/ptex/PtexSeparableFilter.h"

namespace Ptex {

namespace {

// Anisotropy beyond this is filtered as this much: the narrow side widens.
constexpr float kMaxAnisotropy = 16.0f;

}  // namespace

PtexSeparableFilter::PtexSeparableFilter(PtexReader* tx, const Options& opts)
    : tx_(tx), type_(opts.filter), lerp_(opts.lerp) {
  switch (type_) {
    case f_bicubic: {
      float sharpness = std::isfinite(opts.sharpness) ? std::clamp(opts.sharpness, 0.0f, 1.0f) : 0.0f;
      b_ = 1.0f - sharpness;
      c_ = sharpness / 2.0f;
      break;
    }
    case f_bspline: b_ = 1.0f, c_ = 0.0f; break;
    case f_catmullrom: b_ = 0.0f, c_ = 0.5f; break;
    case f_mitchell: b_ = c_ = 1.0f / 3.0f; break;
    default: break;
  }
}

float PtexSeparableFilter::kernelScale(float footprint, float spacing) const {
  // Never narrower than a texel, so that some texel always falls under it;
  // never so wide that it reaches past the neighbouring faces.
  switch (type_) {
    case f_bilinear: return spacing;
    case f_box: return std::min(std::max(footprint, spacing), 2.0f);
    default: return std::min(std::max(footprint, spacing), 0.5f);
  }
}

float PtexSeparableFilter::radius(float scale) const {
  switch (type_) {
    case f_box: return scale / 2.0f;
    case f_bilinear: return scale;
    default: return 2.0f * scale;
  }
}

float PtexSeparableFilter::kernel(float x) const {
  x = std::fabs(x);
  switch (type_) {
    case f_bilinear: return x < 1.0f ? 1.0f - x : 0.0f;
    case f_gaussian: return x < 2.0f ? std::exp(-2.0f * x * x) : 0.0f;
    default: {
      const float b = b_, c = c_;
      if (x < 1.0f)
        return ((12.0f - 9.0f * b - 6.0f * c) * x * x * x + (-18.0f + 12.0f * b + 6.0f * c) * x * x + (6.0f - 2.0f * b)) /
               6.0f;
      if (x < 2.0f)
        return ((-b - 6.0f * c) * x * x * x + (6.0f * b + 30.0f * c) * x * x + (-12.0f * b - 48.0f * c) * x +
                (8.0f * b + 24.0f * c)) /
               6.0f;
      return 0.0f;
    }
  }
}

void PtexSeparableFilter::axisWeights(float centre, float scale, int n, Side low, Side high, std::vector<int>& index,
                                      std::vector<float>& weight, double& black) const {
  index.clear();
  weight.clear();
  const float r = radius(scale);
  const float fn = float(n), spacing = 1.0f / fn;
  int i0 = int(std::floor((centre - r) * fn)), i1 = int(std::ceil((centre + r) * fn)) - 1;
  if (low == side_skip) i0 = std::max(i0, 0);
  if (high == side_skip) i1 = std::min(i1, n - 1);
  const float a = centre - scale / 2.0f, b = centre + scale / 2.0f;  // the box
  for (int i = i0; i <= i1; ++i) {
    float w;
    if (type_ == f_box) {
      float lo = std::max(a, float(i) * spacing), hi = std::min(b, float(i + 1) * spacing);
      w = hi > lo ? hi - lo : 0.0f;
    } else {
      w = kernel(((float(i) + 0.5f) * spacing - centre) / scale) * spacing;
    }
    if (w == 0.0f) continue;
    int real = i;
    Side side = i < 0 ? low : i >= n ? high : side_clamp;
    if (i < 0 || i >= n) {
      switch (side) {
        case side_black: black += double(w); continue;
        case side_clamp: real = i < 0 ? 0 : n - 1; break;
        case side_periodic: real = ((i % n) + n) % n; break;
        case side_skip: continue;
      }
    }
    if (!index.empty() && index.back() == real) weight.back() += w;
    else {
      index.push_back(real);
      weight.push_back(w);
    }
  }
}

PtexSeparableFilter::Side PtexSeparableFilter::borderSide(int face, int edge) const {
  if (tx_->face(face).adjface(edge) >= 0) return side_skip;
  BorderMode m = (edge & 1) ? tx_->uBorderMode() : tx_->vBorderMode();
  return m == m_black ? side_black : m == m_periodic ? side_periodic : side_clamp;
}

void PtexSeparableFilter::addLevel(const Portion& p, int level, float share) {
  const FaceInfo& fi = tx_->face(p.face);
  const int nu = 1 << (fi.res.ulog2 - level), nv = 1 << (fi.res.vlog2 - level);
  double blackU = 0.0, blackV = 0.0;
  axisWeights(p.cu, p.su, nu, p.sides[e_left], p.sides[e_right], ui_, uw_, blackU);
  if (ui_.empty() && blackU == 0.0) return;
  axisWeights(p.cv, p.sv, nv, p.sides[e_bottom], p.sides[e_top], vi_, vw_, blackV);
  if (vi_.empty() && blackV == 0.0) return;
  double sumU = blackU, sumV = blackV;
  for (float w : uw_) sumU += double(w);
  for (float w : vw_) sumV += double(w);
  weightSum_ += sumU * sumV * double(share);
  if (ui_.empty() || vi_.empty()) return;

  texels_.bind(tx_, p.face, level);
  const float scale = 1.0f / OneValue(tx_->dataType());
  row_.resize(uw_.size());
  for (size_t jj = 0; jj < vi_.size(); ++jj) {
    const float wv = vw_[jj] * share;
    for (size_t k = 0; k < uw_.size(); ++k) row_[k] = uw_[k] * wv;
    // Runs of neighbouring indices read straight along a tile's row.
    for (size_t k = 0; k < ui_.size();) {
      int run, step;
      const uint8_t* t = texels_.texel(ui_[k], vi_[jj], run, step);
      int count = 1;
      while (count < run && k + size_t(count) < ui_.size() && ui_[k + size_t(count)] == ui_[k] + count) ++count;
      acc_.add(t, step, &row_[k], count, scale);
      k += size_t(count);
    }
  }
  texels_.clear();
}

void PtexSeparableFilter::addPortion(const Portion& p) {
  // Each face reads the level whose texels are no larger than the kernel.
  const FaceInfo& fi = tx_->face(p.face);
  addLevel(p, chooseLevel(fi.res, tx_->maxLevel(p.face), p.su, p.sv, false).level, 1.0f);
}

void PtexSeparableFilter::eval(float* result, int firstchan, int nchannels, int faceid, float u, float v, float uw1,
                               float vw1, float uw2, float vw2, float width, float blur) {
  if (nchannels <= 0) return;
  for (int c = 0; c < nchannels; ++c) result[c] = 0.0f;
  if (faceid < 0 || faceid >= tx_->numFaces()) return;
  const int first = std::max(firstchan, 0), last = std::min(firstchan + nchannels, tx_->numChannels());
  if (first >= last) return;
  const int offset = first - firstchan, count = last - first;

  const FaceInfo& f = tx_->face(faceid);
  float uw, vw;
  footprintSize(uw1, vw1, uw2, vw2, width, blur, uw, vw);
  uw = std::max(uw, vw / kMaxAnisotropy);
  vw = std::max(vw, uw / kMaxAnisotropy);
  u = cleanCoordinate(u);
  v = cleanCoordinate(v);

  // With lerp the lookup is made at the two levels around the footprint's
  // size on this face and blended.
  const LevelChoice choice = chooseLevel(f.res, tx_->maxLevel(faceid), uw, vw, lerp_);
  for (int pass = 0; pass < (choice.t > 0.0f ? 2 : 1); ++pass) {
    const float share = pass == 0 ? 1.0f - choice.t : choice.t;
    const int level = choice.level + pass;
    acc_.reset(tx_->dataType(), first, count);
    weightSum_ = 0.0;
    evalAtLevel(faceid, u, v, uw, vw, level);
    if (!(weightSum_ > 1e-30)) {
      float constant[1024];
      tx_->getConstantValue(faceid, constant, first, std::min(count, 1024));
      for (int c = 0; c < std::min(count, 1024); ++c) result[offset + c] += share * constant[c];
      continue;
    }
    for (int c = 0; c < count; ++c) result[offset + c] += share * float(acc_.sum(c) / weightSum_);
  }
}

void PtexSeparableFilter::evalAtLevel(int faceid, float u, float v, float uw, float vw, int level) {
  const FaceInfo& f = tx_->face(faceid);
  // The kernel's size: the footprint, or a texel of the level when the
  // footprint is smaller.
  const float su = kernelScale(uw, std::ldexp(1.0f, level - f.res.ulog2));
  const float sv = kernelScale(vw, std::ldexp(1.0f, level - f.res.vlog2));

  Portion own{faceid, u, v, uw, vw, su, sv, {}};
  for (int e = 0; e < 4; ++e) own.sides[e] = borderSide(faceid, e);
  addPortion(own);

  for (int e = 0; e < 4; ++e) {
    const int g = f.adjface(e);
    if (g < 0) continue;
    const int ge = f.adjedge(e);
    Portion p{g, u, v, uw, vw, su, sv, {}};
    crossQuadEdge(e, ge, p.cu, p.cv);
    if (crossingSwapsAxes(e, ge)) std::swap(p.uw, p.vw), std::swap(p.su, p.sv);
    // Only the strip across the edge belongs to the neighbour; past its two
    // other sides it takes the corner regions that meet a mesh border on
    // both faces.
    p.sides[ge] = side_skip;
    p.sides[(ge + 2) & 3] = side_skip;
    const int before = (ge + 1) & 3, after = (ge + 3) & 3;
    p.sides[before] = f.adjface((e + 3) & 3) < 0 ? borderSide(g, before) : side_skip;
    p.sides[after] = f.adjface((e + 1) & 3) < 0 ? borderSide(g, after) : side_skip;
    addPortion(p);

    // The diagonal face at the corner between this edge and the next, when
    // the two ways round the corner reach the same face.
    const int h = f.adjface((e + 1) & 3);
    if (h < 0) continue;
    const int he = f.adjedge((e + 1) & 3);
    const FaceInfo& gi = tx_->face(g);
    const int d = gi.adjface((ge + 3) & 3);
    if (d < 0 || d != tx_->face(h).adjface((he + 1) & 3)) continue;
    const int de = gi.adjedge((ge + 3) & 3);
    Portion q{d, p.cu, p.cv, p.uw, p.vw, p.su, p.sv, {side_skip, side_skip, side_skip, side_skip}};
    crossQuadEdge((ge + 3) & 3, de, q.cu, q.cv);
    if (crossingSwapsAxes((ge + 3) & 3, de)) std::swap(q.uw, q.vw), std::swap(q.su, q.sv);
    addPortion(q);
  }
}

}  // namespace Ptex

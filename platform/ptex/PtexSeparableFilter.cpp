#include "platform/ptex/PtexSeparableFilter.h"

namespace Ptex {

namespace {

// Anisotropy beyond this is filtered as this much: the narrow side widens.
constexpr float kMaxAnisotropy = 16.0f;
// A face whose texels are this many times smaller than the kernel is read
// at a coarser level.
constexpr int kMaxTexelsPerScale = 8;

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
      w = hi > lo ? (hi - lo) / scale : 0.0f;
    } else {
      w = kernel(((float(i) + 0.5f) * spacing - centre) / scale) * spacing / scale;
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

LevelChoice PtexSeparableFilter::readLevel(int face, float uw, float vw) const {
  return chooseLevel(tx_->face(face).res, tx_->maxLevel(face), uw, vw, lerp_);
}

void PtexSeparableFilter::addPortion(const Portion& p, int pass) {
  // Each face is read at the level its own footprint asks for (with lerp,
  // the two around it by its own share), so that the faces on either side
  // of an edge are read alike whichever of them is looked up; a kernel
  // widened far past that level's texels reads a coarser level, to bound
  // the texels summed.
  const FaceInfo& fi = tx_->face(p.face);
  const int top = tx_->maxLevel(p.face);
  const float share = pass == 0 ? 1.0f - p.level.t : p.level.t;
  if (!(share > 0.0f)) return;
  const float limit = float(kMaxTexelsPerScale);
  const int level = std::max(std::min(p.level.level + pass, top),
                             chooseLevel(fi.res, top, p.su / limit, p.sv / limit, false).level);
  addLevel(p, level, share);
}

void PtexSeparableFilter::eval(float* result, int firstchan, int nchannels, int faceid, float u, float v, float uw1,
                               float vw1, float uw2, float vw2, float width, float blur) {
  if (nchannels <= 0) return;
  for (int c = 0; c < nchannels; ++c) result[c] = 0.0f;
  if (faceid < 0 || faceid >= tx_->numFaces()) return;
  const int first = std::max(firstchan, 0), last = std::min(firstchan + nchannels, tx_->numChannels());
  if (first >= last) return;
  const int offset = first - firstchan, count = last - first;

  float uw, vw;
  footprintSize(uw1, vw1, uw2, vw2, width, blur, uw, vw);
  uw = std::max(uw, vw / kMaxAnisotropy);
  vw = std::max(vw, uw / kMaxAnisotropy);
  u = cleanCoordinate(u);
  v = cleanCoordinate(v);

  acc_.reset(tx_->dataType(), first, count);
  weightSum_ = 0.0;
  if (evalPass(faceid, u, v, uw, vw, 0)) evalPass(faceid, u, v, uw, vw, 1);
  if (!(weightSum_ > 1e-30)) {
    float constant[1024];
    tx_->getConstantValue(faceid, constant, first, std::min(count, 1024));
    for (int c = 0; c < std::min(count, 1024); ++c) result[offset + c] = constant[c];
    return;
  }
  for (int c = 0; c < count; ++c) result[offset + c] = float(acc_.sum(c) / weightSum_);
}

namespace {

// How far (u, v) lies from the face's edge `edge`.
float edgeDistance(int edge, float u, float v) {
  switch (edge & 3) {
    case e_bottom: return v;
    case e_right: return 1.0f - u;
    case e_top: return 1.0f - v;
    default: return u;
  }
}

}  // namespace

bool PtexSeparableFilter::evalPass(int faceid, float u, float v, float uw, float vw, int pass) {
  const FaceInfo& f = tx_->face(faceid);
  // The face's texel at the level it is read at.
  const int level = std::min(readLevel(faceid, uw, vw).level + pass, tx_->maxLevel(faceid));
  const float ownU = std::ldexp(1.0f, level - f.res.ulog2), ownV = std::ldexp(1.0f, level - f.res.vlog2);
  portions_.clear();
  Portion own{faceid, u, v, uw, vw, 0.0f, 0.0f, {}, false, -1, -1};
  for (int e = 0; e < 4; ++e) own.sides[e] = borderSide(faceid, e);
  portions_.push_back(own);

  for (int e = 0; e < 4; ++e) {
    const int g = f.adjface(e);
    if (g < 0) continue;
    const int ge = f.adjedge(e);
    Portion p{g, u, v, uw, vw, 0.0f, 0.0f, {}, crossingSwapsAxes(e, ge), e, -1};
    crossQuadEdge(e, ge, p.cu, p.cv);
    if (p.swapped) std::swap(p.uw, p.vw);
    // Only the strip across the edge belongs to the neighbour; past its two
    // other sides it takes the corner regions that meet a mesh border on
    // both faces.
    p.sides[ge] = side_skip;
    p.sides[(ge + 2) & 3] = side_skip;
    const int before = (ge + 1) & 3, after = (ge + 3) & 3;
    p.sides[before] = f.adjface((e + 3) & 3) < 0 ? borderSide(g, before) : side_skip;
    p.sides[after] = f.adjface((e + 1) & 3) < 0 ? borderSide(g, after) : side_skip;
    portions_.push_back(p);

    // The diagonal face at the corner between this edge and the next, when
    // the two ways round the corner reach the same face.
    const int h = f.adjface((e + 1) & 3);
    if (h < 0) continue;
    const int he = f.adjedge((e + 1) & 3);
    const FaceInfo& gi = tx_->face(g);
    const int d = gi.adjface((ge + 3) & 3);
    if (d < 0 || d != tx_->face(h).adjface((he + 1) & 3)) continue;
    const int de = gi.adjedge((ge + 3) & 3);
    const bool turn = crossingSwapsAxes((ge + 3) & 3, de);
    Portion q{d, p.cu, p.cv, p.uw, p.vw, 0.0f, 0.0f, {side_skip, side_skip, side_skip, side_skip},
              p.swapped != turn, -1, e};
    crossQuadEdge((ge + 3) & 3, de, q.cu, q.cv);
    if (turn) std::swap(q.uw, q.vw);
    portions_.push_back(q);
  }

  // The kernel's size: the footprint, or a texel of the level when the
  // footprint is smaller, widened near faces whose texels are larger. The
  // widening is one field over the surface, the same whichever face is
  // looked up: across each edge it falls from the larger of the two faces'
  // texels on the edge to the smaller one a texel of the finer face away,
  // and round each corner from the largest texel of the faces there to the
  // smallest one that far (an edge falls at least as fast as its corners,
  // so that near a corner the corner decides). Lookups either side of an
  // edge thus lay the same kernel over the same texels and meet without a
  // step, and a texel or more inside a face the kernel is the face's own.
  struct Texel {
    float u, v;
  };
  const Texel ownTexel{ownU, ownV};
  Texel across[4];
  bool hasNeighbour[4] = {false, false, false, false};
  Texel largest[4], smallest[4];  // of the faces round corner c, between edges c and c + 1
  float finest[4];                // the smallest texel side of any face round corner c
  for (int c = 0; c < 4; ++c) largest[c] = smallest[c] = ownTexel, finest[c] = std::min(ownU, ownV);
  auto addToCorner = [&](int c, const Texel& t) {
    largest[c] = {std::max(largest[c].u, t.u), std::max(largest[c].v, t.v)};
    smallest[c] = {std::min(smallest[c].u, t.u), std::min(smallest[c].v, t.v)};
    finest[c] = std::min({finest[c], t.u, t.v});
  };
  for (size_t k = 1; k < portions_.size(); ++k) {
    const Portion& p = portions_[k];
    const FaceInfo& pi = tx_->face(p.face);
    const int at = std::min(readLevel(p.face, p.uw, p.vw).level + pass, tx_->maxLevel(p.face));
    Texel t{std::ldexp(1.0f, at - pi.res.ulog2), std::ldexp(1.0f, at - pi.res.vlog2)};
    if (p.swapped) std::swap(t.u, t.v);
    if (p.edge >= 0) {
      across[p.edge] = t;
      hasNeighbour[p.edge] = true;
      addToCorner(p.edge, t);
      addToCorner((p.edge + 3) & 3, t);
    } else {
      addToCorner(p.corner, t);
    }
  }
  auto fall = [](float high, float low, float over) { return over > 0.0f ? (high - low) / over : 0.0f; };
  Texel slope[4];  // of the field round each corner, per unit of distance
  for (int c = 0; c < 4; ++c)
    slope[c] = {fall(largest[c].u, smallest[c].u, finest[c]), fall(largest[c].v, smallest[c].v, finest[c])};
  float tu = ownU, tv = ownV;
  for (int c = 0; c < 4; ++c) {
    const float distance = std::max(edgeDistance(c, u, v), edgeDistance(c + 1, u, v));
    tu = std::max(tu, largest[c].u - slope[c].u * distance);
    tv = std::max(tv, largest[c].v - slope[c].v * distance);
  }
  for (int e = 0; e < 4; ++e) {
    if (!hasNeighbour[e]) continue;
    const Texel& t = across[e];
    const float finer = (e & 1) ? std::min(ownU, t.u) : std::min(ownV, t.v);  // across the edge
    const int c0 = (e + 3) & 3, c1 = e;  // the corners at the edge's ends
    const float fu = std::max({fall(std::max(ownU, t.u), std::min(ownU, t.u), finer), slope[c0].u, slope[c1].u});
    const float fv = std::max({fall(std::max(ownV, t.v), std::min(ownV, t.v), finer), slope[c0].v, slope[c1].v});
    const float distance = edgeDistance(e, u, v);
    tu = std::max(tu, std::max(ownU, t.u) - fu * distance);
    tv = std::max(tv, std::max(ownV, t.v) - fv * distance);
  }
  const float su = kernelScale(uw, tu), sv = kernelScale(vw, tv);
  bool blends = false;
  for (Portion& p : portions_) {
    p.su = p.swapped ? sv : su;
    p.sv = p.swapped ? su : sv;
    p.level = readLevel(p.face, p.uw, p.vw);
    blends = blends || p.level.t > 0.0f;
    addPortion(p, pass);
  }
  return blends;
}

}  // namespace Ptex

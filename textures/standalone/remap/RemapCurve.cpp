/*
 * Turns three parameter lists into a key curve and finds its value at a scalar x. build reads the
 * keys and either sorts them once, when their positions are constants, or gives each render thread
 * an array of entries that point into the key list. The evaluators hand those keys to one shared
 * interpolate through small accessors, and it picks the segment and blends one or four channels.
 * build has to finish before an evaluation starts, as it replaces the keys and arrays that
 * evaluation reads.
 */
#include "textures/standalone/remap/RemapCurve.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"
#include "textures/framework/ListElements.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
// Keys this much apart or nearer keep the order they were met in.
constexpr float sortTolerance = 1e-6f;
constexpr float halfTurn = 3.1415927f;
// A cubic Hermite segment whose tangents are at most the range of the key
// values passes beyond them by at most 2 x 4/27 of it.
constexpr float cubicOvershoot = 8.0f / 27.0f;

// pos reads an element's position, so one sort serves both the keys and the per-thread entries. It
// takes quadratic time, and a curve with textured positions pays that at each shading point.
template <class T, class Position>
void selectionSort(std::vector<T>& v, Position pos) {
  for (size_t i = 0; i < v.size(); i++) {
    size_t m = i;
    for (size_t j = i + 1; j < v.size(); j++)
      if (pos(v[m]) - sortTolerance > pos(v[j])) m = j;
    std::swap(v[i], v[m]);
  }
}

// The curve at x over n ordered keys, C channels: pos(i), val(i, out),
// type(i).
template <int C, class Pos, class Val, class Type>
void interpolate(int n, float x, Pos pos, Val val, Type type, float out[C]) {
  // i stops at the first key whose position is at or above x, so inside the curve pos(a) < x <=
  // pos(b) and t below is above 0. A NaN x passes no test, runs to n and takes the last key's
  // value.
  int i = 0;
  while (i < n && !(x <= pos(i))) i++;
  // A single key ends here for any x. n must be above 0, since val(0) is read even for an empty
  // curve; the callers answer that case first.
  if (i == 0 || i == n) {
    val(i == 0 ? 0 : n - 1, out);
    return;
  }
  const int a = i - 1, b = i;
  const float pa = pos(a), pb = pos(b), t = pb - pa, u = (x - pa) / t;
  float va[C], vb[C];
  // Just the left value is fetched up front: it may be a texture, and hold never needs the right
  // one.
  val(a, va);
  switch (type(a)) {
    case RemapCurve::hold:
      for (int c = 0; c < C; c++) out[c] = va[c];
      return;
    case RemapCurve::smooth: {
      val(b, vb);
      const float w = (1 - std::cos(u * halfTurn)) / 2;
      for (int c = 0; c < C; c++) out[c] = va[c] * (1 - w) + vb[c] * w;
      return;
    }
    case RemapCurve::cubic: {
      // In the first segment prev falls back to a, in the last next falls back to b, so no key
      // outside the list is read.
      const int prev = i >= 2 ? i - 2 : i - 1, next = i + 1 < n ? i + 1 : i;
      const float d0 = pb - pos(prev);
      if (d0 == 0) {
        for (int c = 0; c < C; c++) out[c] = va[c];
        return;
      }
      val(b, vb);
      const float d1 = pos(next) - pa;
      if (d1 == 0) {
        for (int c = 0; c < C; c++) out[c] = vb[c];
        return;
      }
      float vp[C], vn[C];
      val(prev, vp);
      val(next, vn);
      for (int c = 0; c < C; c++) {
        const float delta = vb[c] - va[c];
        // Each tangent is the slope across the neighbouring keys, scaled to this segment's width
        // t. With just two keys, of values 0 and 1, both come to 1 and are halved to 0.5; the
        // result is then about 0.203 at u = 0.25 and 0.5 at u = 0.5.
        float m0 = (vb[c] - vp[c]) * t / d0, m1 = (vn[c] - va[c]) * t / d1;
        if (i < 2) m0 *= 0.5f;
        if (i + 1 == n) m1 *= 0.5f;
        // Whatever the tangents, this gives va at u = 0 and va + delta = vb at u = 1, so the
        // segment meets both its keys.
        out[c] = va[c] + u * (m0 + u * ((m0 + m1 - 2 * delta) * u - 2 * m0 - m1 + 3 * delta));
      }
      return;
    }
    default:
      val(b, vb);
      for (int c = 0; c < C; c++) out[c] = va[c] * (pb - x) / t + vb[c] * u;
  }
}

float positionOf(const RemapKey& k) { return k.position; }
}  // namespace

RemapCurve::Problems RemapCurve::build(int threadCount, int newKind, TeskPluginParameter* positions,
                                       TeskPluginParameter* values, TeskPluginParameter* types, double time,
                                       PluginBase* self) {
  Problems problems;
  kind = newKind == colorKind ? colorKind : floatKind;
  const int np = listCount(positions, time), nv = listCount(values, time), nt = listCount(types, time);
  const int n = std::min({np, nv, nt});
  problems.unequalLengths = np != nv || nv != nt;
  keys.clear();
  for (int k = 0; k < n; k++) {
    RemapKey key;
    if (kind == colorKind) {
      key.colorTex = static_cast<TextureInterface*>(listElementPart(values, k, time, self, EXT_TEXTURE));
      key.color = values->getAColor(k, time);
    } else {
      key.valueTex = static_cast<TextureFloatInterface*>(listElementPart(values, k, time, self, EXT_TEXTURE_FLOAT));
      key.value = values->getFloat(k, time);
    }
    key.positionTex =
        static_cast<TextureFloatInterface*>(listElementPart(positions, k, time, self, EXT_TEXTURE_FLOAT));
    key.position = positions->getFloat(k, time);
    key.type = types->getInt(k, time);
    const AColor& c = key.color;
    // A textured part is not checked, as its value is known only at a shading point. A constant
    // has to be finite: a NaN position compares false with everything and would upset the sort.
    const bool finite = (key.positionTex || std::isfinite(key.position)) &&
                        (kind == colorKind ? key.colorTex || (std::isfinite(c.color.r) && std::isfinite(c.color.g) &&
                                                              std::isfinite(c.color.b) && std::isfinite(c.alpha))
                                           : key.valueTex || std::isfinite(key.value));
    if (!finite) {
      problems.notFinite = true;
      continue;
    }
    if (key.positionTex) texturedPositions = true;
    keys.push_back(key);
  }
  problems.used = int(keys.size());
  perThread.clear();
  if (!texturedPositions) {
    selectionSort(keys, positionOf);
  } else {
    // The entries point into keys, so they are made after the last push_back; a later change to
    // keys could leave them dangling. keys itself stays in list order here.
    perThread.assign(size_t(std::max(1, threadCount)), std::vector<Entry>());
    for (std::vector<Entry>& entries : perThread)
      for (const RemapKey& k : keys) entries.push_back({&k, k.position});
  }
  return problems;
}

float RemapCurve::evalFloat(float x, TeskContext& rc) const {
  const int n = int(keys.size());
  if (n == 0) return 0;
  float out[1];
  interpolate<1>(
      n, x, [&](int i) { return keys[size_t(i)].position; },
      [&](int i, float* v) {
        const RemapKey& k = keys[size_t(i)];
        v[0] = k.valueTex ? k.valueTex->getTexFloat(rc) : k.value;
      },
      [&](int i) { return keys[size_t(i)].type; }, out);
  return out[0];
}

AColor RemapCurve::evalColor(float x, TeskContext& rc) const {
  const int n = int(keys.size());
  if (n == 0) return AColor(0, 0, 0, 1);
  float out[4];
  interpolate<4>(
      n, x, [&](int i) { return keys[size_t(i)].position; },
      [&](int i, float* v) {
        const RemapKey& k = keys[size_t(i)];
        const AColor c = k.colorTex ? k.colorTex->getTexColor(rc) : k.color;
        v[0] = c.color.r, v[1] = c.color.g, v[2] = c.color.b, v[3] = c.alpha;
      },
      [&](int i) { return keys[size_t(i)].type; }, out);
  return AColor(out[0], out[1], out[2], out[3]);
}

std::vector<RemapCurve::Entry>* RemapCurve::threadEntries(TeskContext& rc) {
  const size_t t = size_t(rc.threadIndex);
  // An index past the arrays gives null, which the callers treat as an empty curve; a negative
  // index becomes a huge size_t and ends here too.
  if (t >= perThread.size()) return nullptr;
  std::vector<Entry>& entries = perThread[t];
  // Positions are taken afresh for this point before the sort, since the array still holds those
  // of the thread's previous point.
  for (Entry& e : entries) e.position = e.key->positionTex ? e.key->positionTex->getTexFloat(rc) : e.key->position;
  selectionSort(entries, [](const Entry& e) { return e.position; });
  return &entries;
}

float RemapCurve::evalFloatPerPoint(float x, TeskContext& rc) {
  std::vector<Entry>* entries = threadEntries(rc);
  if (!entries || entries->empty()) return 0;
  const std::vector<Entry>& e = *entries;
  float out[1];
  interpolate<1>(
      int(e.size()), x, [&](int i) { return e[size_t(i)].position; },
      [&](int i, float* v) {
        const RemapKey& k = *e[size_t(i)].key;
        v[0] = k.valueTex ? k.valueTex->getTexFloat(rc) : k.value;
      },
      [&](int i) { return e[size_t(i)].key->type; }, out);
  return out[0];
}

AColor RemapCurve::evalColorPerPoint(float x, TeskContext& rc) {
  std::vector<Entry>* entries = threadEntries(rc);
  if (!entries || entries->empty()) return AColor(0, 0, 0, 1);
  const std::vector<Entry>& e = *entries;
  float out[4];
  interpolate<4>(
      int(e.size()), x, [&](int i) { return e[size_t(i)].position; },
      [&](int i, float* v) {
        const RemapKey& k = *e[size_t(i)].key;
        const AColor c = k.colorTex ? k.colorTex->getTexColor(rc) : k.color;
        v[0] = c.color.r, v[1] = c.color.g, v[2] = c.color.b, v[3] = c.alpha;
      },
      [&](int i) { return e[size_t(i)].key->type; }, out);
  return AColor(out[0], out[1], out[2], out[3]);
}

void RemapCurve::floatRange(float& lo, float& hi) const {
  if (keys.empty()) {
    lo = hi = 0;
    return;
  }
  lo = 1e18f, hi = -1e18f;
  bool anyCubic = false;
  for (const RemapKey& k : keys) {
    float l = k.value, h = k.value;
    if (k.valueTex) k.valueTex->getTexFloatBounds(l, h);
    lo = std::min(lo, l), hi = std::max(hi, h);
    anyCubic |= k.type == cubic;
  }
  if (anyCubic) {
    // One cubic key widens the whole range: values 0 to 1 become about -0.296 to 1.296. A cubic
    // type on the last key starts no segment and merely loosens the range.
    const float w = (hi - lo) * cubicOvershoot;
    lo -= w, hi += w;
  }
}

void RemapCurve::colorRange(AColor& lo, AColor& hi) const {
  if (keys.empty()) {
    lo = hi = AColor(0, 0, 0, 1);
    return;
  }
  float l[4] = {1e18f, 1e18f, 1e18f, 1e18f}, h[4] = {-1e18f, -1e18f, -1e18f, -1e18f};
  bool anyCubic = false;
  for (const RemapKey& k : keys) {
    AColor kl = k.color, kh = k.color;
    if (k.colorTex) k.colorTex->getTexColorBounds(kl, kh);
    const float a[4] = {kl.color.r, kl.color.g, kl.color.b, kl.alpha}, b[4] = {kh.color.r, kh.color.g, kh.color.b, kh.alpha};
    for (int c = 0; c < 4; c++) l[c] = std::min(l[c], a[c]), h[c] = std::max(h[c], b[c]);
    anyCubic |= k.type == cubic;
  }
  if (anyCubic)
    for (int c = 0; c < 4; c++) {
      // Each channel widens by its own range, so a channel that is equal in all keys stays exact.
      const float w = (h[c] - l[c]) * cubicOvershoot;
      l[c] -= w, h[c] += w;
    }
  lo = AColor(l[0], l[1], l[2], l[3]);
  hi = AColor(h[0], h[1], h[2], h[3]);
}

}  // namespace TUtils

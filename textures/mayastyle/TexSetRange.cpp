/*
 * Remaps three channels by a linear formula whose terms all come from textures, and works out the
 * range of the result from the inputs' bounds. Evaluation computes one quotient per channel; the
 * bounds code applies the same formula to interval ends. The two must change together, their
 * treatment of equal old bounds included.
 */
#include "textures/mayastyle/TexSetRange.h"

#include "platform/core/TeskParameterList.h"
#include "textures/framework/ColorBounds.h"
#include "textures/mayastyle/MayaNodeMath.h"

#include <algorithm>

namespace TUtils {

TexSetRange::TexSetRange(TeskPluginDesc* desc) : TeskTexture(desc) {
  if (paramList) paramList->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

void TexSetRange::declareParams(ParamBlock<TexSetRange> p) {
  p.Texture("value").bind(&TexSetRange::value);
  p.Texture("oldMin").bind(&TexSetRange::oldMin);
  p.Texture("oldMax").bind(&TexSetRange::oldMax);
  p.Texture("newMin").bind(&TexSetRange::newMin);
  p.Texture("newMax").bind(&TexSetRange::newMax);
  p.OutputTexture("color");
}

AColor TexSetRange::getTexColor(TeskContext& rc) {
  auto read = [&](TextureInterface* t) { return t ? t->getTexColor(rc).color : zero; };
  const Color v = read(value), a = read(oldMin), n0 = read(newMin), n1 = read(newMax);
  Color b = read(oldMax);
  Color out;
  for (int k = 0; k < 3; k++) {
    float& bk = channel(b, k);
    // Keeps the divisor from being 0. With both old bounds 1, the maximum becomes 1000001, so a
    // value of 3 gives a quotient of only 0.000002.
    if (channel(a, k) == bk) bk += oldMaxOffset;
    channel(out, k) = (channel(v, k) - channel(a, k)) / (bk - channel(a, k)) * (channel(n1, k) - channel(n0, k)) +
                      channel(n0, k);
  }
  return AColor(out, 1);
}

void TexSetRange::getTexColorBounds(AColor& lo, AColor& hi) {
  struct Range {
    Color lo, hi;
  };
  auto read = [&](TextureInterface* t) {
    Range r{zero, zero};
    if (t) {
      AColor l, h;
      t->getTexColorBounds(l, h);
      r = {l.color, h.color};
    }
    return r;
  };
  const Range v = read(value), a = read(oldMin), n0 = read(newMin), n1 = read(newMax);
  Range b = read(oldMax);
  lo.alpha = hi.alpha = 1;
  for (int k = 0; k < 3; k++) {
    const float al = channel(a.lo, k), ah = channel(a.hi, k);
    float& bl = channel(b.lo, k);
    float& bh = channel(b.hi, k);
    // Old ranges that overlap without being one constant make the divisor
    // pass through 0: the mapping has no bound there.
    const bool constantOld = al == ah && bl == bh && al == bl;
    // The divisor runs from bl - ah to bh - al: old minimum 0 to 0.5 with old maximum 0.4 to 1
    // gives -0.1 to 1, which contains 0. The constant case passes because evaluation moves such
    // bounds apart.
    if (!constantOld && bl - ah <= 0 && bh - al >= 0) {
      channel(lo.color, k) = -unbounded;
      channel(hi.color, k) = unbounded;
      continue;
    }
    // Equal pairs moved apart in this order, each seeing the ones before.
    if (ah == bh) bh += oldMaxOffset;
    // With ordered bounds, only the constant case still has equal pairs here: four zeros end as bl
    // = bh = 1000000.
    if (al == bh) bh += oldMaxOffset;
    if (ah == bl) bl += oldMaxOffset;
    if (al == bl) bl += oldMaxOffset;
    const float vs[2] = {channel(v.lo, k), channel(v.hi, k)}, as[2] = {al, ah}, bs[2] = {bl, bh};
    const float ms[2] = {channel(n1.lo, k), channel(n1.hi, k)}, ns[2] = {channel(n0.lo, k), channel(n0.hi, k)};
    float quotients[16], widths[4];
    int nq = 0, nw = 0;
    // The old minimum's ends are picked separately for numerator and divisor, hence 16 quotients;
    // that can widen the range but not narrow it.
    for (float V : vs)
      for (float A : as)
        for (float B : bs)
          for (float A2 : as) quotients[nq++] = (V - A) / (B - A2);
    for (float M : ms)
      for (float N2 : ns) widths[nw++] = M - N2;
    float l = unbounded, h = -unbounded;
    for (float q : quotients)
      for (float w : widths) {
        // Value 0 to 1, old range 0 to 2 and new range 10 to 20 give quotients 0 to 0.5, so 10 to
        // 15.
        l = std::min(l, ns[0] + q * w);
        h = std::max(h, ns[1] + q * w);
      }
    channel(lo.color, k) = l;
    channel(hi.color, k) = h;
  }
}

}  // namespace TUtils

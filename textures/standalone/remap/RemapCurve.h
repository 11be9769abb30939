// RemapCurve: the key curve of TexRemap, float or colour valued, built each
// frame from three list parameters (positions, values, interpolation types)
// and evaluated at a scalar x. A position or value may be a texture,
// evaluated at the shading point. Keys are sorted by position at build
// (a selection sort that only lets a key ahead when lower by more than
// 1e-6); once any position is a texture the curve orders its keys per
// shading point instead, on the calling thread's own copy of the key list.
// Interpolation by the type of a segment's left key: 0 hold, 1 linear (and
// any unknown type), 2 smooth (cosine), 3 cubic (Catmull-Rom-like tangents,
// halved at the curve's ends); outside the keys the end key's value; no
// keys: 0, or opaque black.
//
// Lists of unequal length keep the shortest; a key whose constant position
// or value is not a finite number is left out; build says which happened.
//
// Owns its keys and per-thread arrays; the textures are the core's.
// Threads: build runs at frame start; evaluation runs on every render
// thread at once, writing only the calling thread's array (indexed by the
// context's thread index, below the thread count build was given).
#pragma once
#include "framework/base/PluginBase.h"
#include "framework/base/Vector.h"

#include <vector>

namespace TUtils {

class TeskContext;
class TeskPluginParameter;
class TextureFloatInterface;
class TextureInterface;

struct RemapKey {
  TextureFloatInterface* positionTex = nullptr;
  float position = 0;
  TextureFloatInterface* valueTex = nullptr;
  float value = 0;
  TextureInterface* colorTex = nullptr;
  AColor color{0, 0, 0, 0};
  int type = 0;
};

class RemapCurve {
public:
  enum Kind { floatKind = 0, colorKind = 1 };
  enum Type { hold = 0, linear = 1, smooth = 2, cubic = 3 };
  struct Problems {
    bool unequalLengths = false;
    bool notFinite = false;
    int used = 0;  // the keys kept
  };

  // `self`: the owning plug-in (an element naming it is no texture).
  Problems build(int threadCount, int kind, TeskPluginParameter* positions, TeskPluginParameter* values,
                 TeskPluginParameter* types, double time, PluginBase* self);
  float evalFloat(float x, TeskContext& rc) const;
  float evalFloatPerPoint(float x, TeskContext& rc);
  AColor evalColor(float x, TeskContext& rc) const;
  AColor evalColorPerPoint(float x, TeskContext& rc);
  // evalFloat or evalFloatPerPoint, as the keys ask.
  float floatAt(float x, TeskContext& rc) { return texturedPositions ? evalFloatPerPoint(x, rc) : evalFloat(x, rc); }
  AColor colorAt(float x, TeskContext& rc) { return texturedPositions ? evalColorPerPoint(x, rc) : evalColor(x, rc); }
  // The range every value lies in (textures by their bounds, constants by
  // their values, widened for cubic overshoot); that of an empty curve's
  // value when there are no keys.
  void floatRange(float& lo, float& hi) const;
  void colorRange(AColor& lo, AColor& hi) const;

  std::vector<RemapKey> keys;
  bool texturedPositions = false;

  // An entry of a per-thread array: a key and its position at the point.
  struct Entry {
    const RemapKey* key;
    float position;
  };

private:
  std::vector<Entry>* threadEntries(TeskContext& rc);
  std::vector<std::vector<Entry>> perThread;
  int kind = floatKind;
};

}  // namespace TUtils

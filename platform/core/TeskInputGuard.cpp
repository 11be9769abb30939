/*
 * Wraps the texture parts plugged into a plug-in's parameters so that an input leading back to
 * itself ends in a fallback value instead of endless recursion. A guard implements the same
 * interface as its target, forwards identity calls straight through and sends evaluations through
 * guarded(), which tracks the nesting depth and marks the guard once it is too deep. Guards are
 * built from a parameter's description, which supplies the fallback, or from the target alone,
 * with zero or identity. The functions at the end route a part through its plug-in's parameter
 * list and report the inputs found looping.
 */
#include "platform/core/TeskInputGuard.h"

#include "framework/base/LayerNesting.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskParameterType.h"

#include <cstring>
#include <tuple>
#include <utility>

namespace TUtils {

namespace {

// A UVW generator answers the textures' identifier with a part of its own kind.
bool isUVWGen(PluginInterface* part) {
  const char* name = part ? part->getName() : nullptr;
  return name && std::strcmp(name, "EXT_UVWGEN") == 0;
}

}  // namespace

// The guard keeps a bare pointer and takes no ownership here. Clearing after the switch keeps a
// loop found with the former target from silencing the new one.
void InputGuard::setTarget(PluginInterface* to) {
  target = to;
  clear();
}

// Tells whether this guard can be pointed at another part without being rebuilt. The identifier
// alone is not enough, because a UVW generator shares it with colour textures but needs a
// different guard class. A target must already be set, since part()->getId() forwards to it.
bool InputGuard::fits(PluginInterface* other) {
  return other && part()->getId() == other->getId() && isUVWGen(target) == isUVWGen(other);
}

// Runs one evaluation of the target, or answers the fallback. Only the guard that meets the depth
// limit is marked; the calls already under way above it finish normally with the fallback as their
// input.
template <class T, class Call>
T InputGuard::guarded(const T& fallback, Call call) {
  if (looped()) return fallback;
  // Has to stay a named local: it lives until call() has returned, so everything the target
  // evaluates meanwhile counts as nested inside this level.
  const LayerNesting nesting;
  if (nesting.tooDeep()) {
    mark();
    return fallback;
  }
  return call();
}

namespace {

// The part operations every guard hands to its target.
template <class Part>
class GuardOf : public InputGuard, public Part {
public:
  // The cast picks the Part base of this object, which is the pointer that users of the input hold
  // in place of the target.
  PluginInterface* part() override { return static_cast<Part*>(this); }
  PluginInterfaceId getId() override { return target->getId(); }
  const char* getName() override { return target->getName(); }
  PluginBase* getPlugin() override { return target->getPlugin(); }
  // Goes to the target alone; the guard itself is not deleted by it.
  void release() override { target->release(); }

protected:
  // Unchecked downcast: it holds only while the target is of the kind this guard was made for,
  // which the factories' type switches and fits() are there to ensure.
  Part* to() const { return static_cast<Part*>(target); }
};

class ColorGuard : public GuardOf<TextureInterface> {
public:
  explicit ColorGuard(const AColor& fallback) : fallback(fallback) {}
  AColor getTexColor(TeskContext& rc) override {
    return guarded(fallback, [&] { return to()->getTexColor(rc); });
  }
  void getTexColorBounds(AColor& lo, AColor& hi) override {
    // Both bounds come back as one pair, so they fall back together: with a fallback of 0.5 grey
    // the range collapses to lo = hi = 0.5 grey, which matches what getTexColor then answers.
    std::tie(lo, hi) = guarded(std::pair(fallback, fallback), [&] {
      AColor l, h;
      to()->getTexColorBounds(l, h);
      return std::pair(l, h);
    });
  }
  Vector getTexBump(TeskContext& rc) override {
    // The bump falls back to no displacement whatever the colour fallback is.
    return guarded(Vector(0, 0, 0), [&] { return to()->getTexBump(rc); });
  }
  AColor fallback;
};

class FloatGuard : public GuardOf<TextureFloatInterface> {
public:
  explicit FloatGuard(float fallback) : fallback(fallback) {}
  float getTexFloat(TeskContext& rc) override {
    return guarded(fallback, [&] { return to()->getTexFloat(rc); });
  }
  void getTexFloatBounds(float& lo, float& hi) override {
    std::tie(lo, hi) = guarded(std::pair(fallback, fallback), [&] {
      float l = 0, h = 0;
      to()->getTexFloatBounds(l, h);
      return std::pair(l, h);
    });
  }
  Vector getTexBump(TeskContext& rc) override {
    return guarded(Vector(0, 0, 0), [&] { return to()->getTexBump(rc); });
  }
  float fallback;
};

class IntGuard : public GuardOf<TextureIntInterface> {
public:
  explicit IntGuard(int fallback) : fallback(fallback) {}
  int getTexInt(TeskContext& rc) override {
    return guarded(fallback, [&] { return to()->getTexInt(rc); });
  }
  int fallback;
};

class VectorGuard : public GuardOf<TextureVectorInterface> {
public:
  explicit VectorGuard(const Vector& fallback) : fallback(fallback) {}
  Vector getTexVector(TeskContext& rc) override {
    return guarded(fallback, [&] { return to()->getTexVector(rc); });
  }
  void getTexVectorBounds(Vector& lo, Vector& hi) override {
    std::tie(lo, hi) = guarded(std::pair(fallback, fallback), [&] {
      Vector l, h;
      to()->getTexVectorBounds(l, h);
      return std::pair(l, h);
    });
  }
  Vector getTexBump(TeskContext& rc) override {
    return guarded(Vector(0, 0, 0), [&] { return to()->getTexBump(rc); });
  }
  Vector fallback;
};

class MatrixGuard : public GuardOf<TextureMatrixInterface> {
public:
  Matrix getTexMatrix(TeskContext& rc) override {
    // Always identity: this guard takes no default from the parameter's description.
    return guarded(Matrix::identity(), [&] { return to()->getTexMatrix(rc); });
  }
};

class TransformGuard : public GuardOf<TextureTransformInterface> {
public:
  explicit TransformGuard(const Transform& fallback) : fallback(fallback) {}
  Transform getTexTransform(TeskContext& rc) override {
    return guarded(fallback, [&] { return to()->getTexTransform(rc); });
  }
  Transform fallback;
};

// A generator's answer without a uvw: not valid, zero, identity.
class UVWGenGuard : public GuardOf<UVWGenInterface> {
public:
  Vector getUVW(TeskContext& rc, bool* valid) override {
    return answer(valid, Vector(0, 0, 0), [&](bool* v) { return to()->getUVW(rc, v); });
  }
  Vector getUVWFootprint(TeskContext& rc, bool* valid) override {
    return answer(valid, Vector(0, 0, 0), [&](bool* v) { return to()->getUVWFootprint(rc, v); });
  }
  Transform getUVWTransform(TeskContext& rc, bool* valid) override {
    return answer(valid, Transform::identity(), [&](bool* v) { return to()->getUVWTransform(rc, v); });
  }
  int64_t queryChannel(int64_t first, UVWChannelQuery* object, int64_t third, int64_t fourth) override {
    return guarded(int64_t(0), [&] { return to()->queryChannel(first, object, third, fourth); });
  }

private:
  // The target's answer and validity, or `fallback` and not valid.
  template <class T, class Call>
  T answer(bool* valid, const T& fallback, Call call) {
    // The caller's flag is passed on as the target's starting value, and a null pointer counts as
    // true. A target that leaves the flag alone thus keeps what the caller put in.
    const bool given = valid ? *valid : true;
    const auto [value, ok] = guarded(std::pair(fallback, false), [&] {
      bool v = given;
      T t = call(&v);
      return std::pair(t, v);
    });
    if (valid) *valid = ok;
    return value;
  }
};

}  // namespace

// Chooses the guard by the parameter's registered type, so the target has to implement that type's
// interface. Returns a newly allocated guard, or null for types that are not textures.
InputGuard* InputGuard::make(const TeskParameterDescRecord& r, PluginInterface* target) {
  // A texture parameter registered without a default answers zero (black,
  // transparent), as a texture part without content does.
  const bool def = r.hasDefault;
  const float* c = r.acolorDefault;
  const float* v = r.vectorDefault;
  InputGuard* guard = nullptr;
  switch (r.type) {
    case PARAM_TEXTURE: guard = new ColorGuard(def ? AColor(c[0], c[1], c[2], c[3]) : AColor(0, 0, 0, 0)); break;
    case PARAM_TEXTURE_FLOAT: guard = new FloatGuard(def ? r.floatDefault : 0.0f); break;
    case PARAM_TEXTURE_INT: guard = new IntGuard(def ? r.intDefault : 0); break;
    case PARAM_TEXTURE_VECTOR: guard = new VectorGuard(def ? Vector(v[0], v[1], v[2]) : Vector(0, 0, 0)); break;
    case PARAM_TEXTURE_MATRIX: guard = new MatrixGuard; break;
    case PARAM_TEXTURE_TRANSFORM: {
      Transform t = Transform::identity();
      // The default is copied as raw bytes, so the record must hold a complete Transform in the
      // same layout.
      if (def) std::memcpy(static_cast<void*>(&t), r.transformDefault, sizeof(Transform));
      guard = new TransformGuard(t);
      break;
    }
    default: return nullptr;
  }
  guard->setTarget(target);
  return guard;
}

// Chooses by what the target says it is, for use without a parameter description. Null and unknown
// kinds get no guard.
InputGuard* InputGuard::makeFor(PluginInterface* target) {
  if (!target) return nullptr;
  InputGuard* guard = nullptr;
  switch (target->getId()) {
    case EXT_TEXTURE:
      // Generators and colour textures arrive under the same identifier; a ColorGuard around a
      // generator would make to() cast to the wrong interface.
      if (isUVWGen(target)) guard = new UVWGenGuard;
      else guard = new ColorGuard(AColor(0, 0, 0, 0));
      break;
    case EXT_TEXTURE_FLOAT: guard = new FloatGuard(0.0f); break;
    case EXT_TEXTURE_INT: guard = new IntGuard(0); break;
    case EXT_TEXTURE_VECTOR: guard = new VectorGuard(Vector(0, 0, 0)); break;
    case EXT_TEXTURE_MATRIX: guard = new MatrixGuard; break;
    case EXT_TEXTURE_TRANSFORM: guard = new TransformGuard(Transform::identity()); break;
    default: return nullptr;
  }
  guard->setTarget(target);
  return guard;
}

void reportLoopingInputs(TeskPluginInterface* plugin, ProgressCallback* progress) {
  if (!plugin || !plugin->paramList || !progress) return;
  const std::vector<std::string> looping = plugin->paramList->loopingInputs();
  if (looping.empty()) return;
  // The plug-in may not derive from Plugin or may have no name; the warning then prints an empty
  // one, as %s must not receive null.
  auto* self = dynamic_cast<Plugin*>(plugin->getPlugin());
  const char* name = self && self->getPluginName() ? self->getPluginName() : "";
  for (const std::string& param : looping)
    progress->warning("plugin \"%s\", parameter \"%s\": its input leads back to it (nested deeper than %d); it "
                      "answers its default for the rest of the frame\n",
                      name, param.c_str(), maxLayerNesting);
}

// Returns the part unchanged when it is null or when its owner has no parameter list to keep a
// guard in, so callers can use the result just as they would the part.
PluginInterface* guardedInput(PluginBase* self, const char* param, PluginInterface* part) {
  auto* tesk = self && part ? static_cast<TeskPluginInterface*>(self->getInterface(EXT_TESK_PLUGIN)) : nullptr;
  if (!tesk || !tesk->paramList) return part;
  return tesk->paramList->guardElement(tesk->paramList->getParam(param), 0, part);
}

UVWGenInterface* guardedUVWGenOf(PluginBase* self, const char* param, PluginBase* plugin) {
  // The cast relies on a guarded generator still being a generator, which UVWGenGuard provides.
  return static_cast<UVWGenInterface*>(guardedInput(self, param, uvwGenOf(plugin)));
}

}  // namespace TUtils

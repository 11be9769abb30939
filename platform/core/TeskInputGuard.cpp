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

void InputGuard::setTarget(PluginInterface* to) {
  target = to;
  loopedFlag.store(false, std::memory_order_relaxed);
}

template <class T, class Call>
T InputGuard::guarded(const T& fallback, Call call) {
  if (looped()) return fallback;
  const LayerNesting nesting;
  if (nesting.tooDeep()) {
    loopedFlag.store(true, std::memory_order_relaxed);
    return fallback;
  }
  return call();
}

namespace {

// The part operations every guard hands to its target.
template <class Part>
class GuardOf : public InputGuard, public Part {
public:
  PluginInterface* part() override { return static_cast<Part*>(this); }
  PluginInterfaceId getId() override { return target->getId(); }
  const char* getName() override { return target->getName(); }
  PluginBase* getPlugin() override { return target->getPlugin(); }
  void release() override { target->release(); }

protected:
  Part* to() const { return static_cast<Part*>(target); }
};

class ColorGuard : public GuardOf<TextureInterface> {
public:
  explicit ColorGuard(const AColor& fallback) : fallback(fallback) {}
  AColor getTexColor(TeskContext& rc) override {
    return guarded(fallback, [&] { return to()->getTexColor(rc); });
  }
  void getTexColorBounds(AColor& lo, AColor& hi) override {
    std::tie(lo, hi) = guarded(std::pair(fallback, fallback), [&] {
      AColor l, h;
      to()->getTexColorBounds(l, h);
      return std::pair(l, h);
    });
  }
  Vector getTexBump(TeskContext& rc) override {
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

}  // namespace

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
      if (def) std::memcpy(static_cast<void*>(&t), r.transformDefault, sizeof(Transform));
      guard = new TransformGuard(t);
      break;
    }
    default: return nullptr;
  }
  guard->setTarget(target);
  return guard;
}

InputGuard* InputGuard::makeFor(PluginInterface* target) {
  if (!target) return nullptr;
  InputGuard* guard = nullptr;
  const char* name = target->getName();
  switch (target->getId()) {
    case EXT_TEXTURE:
      // A UVW generator answers the textures' identifier with a part of its own kind.
      if (name && std::strcmp(name, "EXT_UVWGEN") == 0) return nullptr;
      guard = new ColorGuard(AColor(0, 0, 0, 0));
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
  auto* self = dynamic_cast<Plugin*>(plugin->getPlugin());
  const char* name = self && self->getPluginName() ? self->getPluginName() : "";
  for (const std::string& param : looping)
    progress->warning("plugin \"%s\", parameter \"%s\": its input leads back to it (nested deeper than %d); it "
                      "answers its default for the rest of the frame\n",
                      name, param.c_str(), maxLayerNesting);
}

}  // namespace TUtils

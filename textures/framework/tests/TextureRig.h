// Test fixture of the texture tests: textures and uvw generators of a loaded
// library (the test textures of tesk_TestTextures unless a test names
// another), made through their descriptors, given parameter values as a scene gives
// them, taken through renderBegin/frameBegin on a renderer of one thread, and
// a shading context whose stamp a test moves on.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"
#include "platform/testing/LoadedLibrary.h"

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace textest {

using namespace TUtils;

inline LoadedLibrary& testTextures() {
  static LoadedLibrary lib(testPluginPath("TestTextures"));
  return lib;
}
inline LoadedLibrary& rtTestTextures() {
  static LoadedLibrary lib(testPluginPath("TestRTTextures"));
  return lib;
}

typedef std::vector<std::pair<const char*, TeskParamValue>> Params;

inline TeskParamValue F(double v) { return TeskParamValue::ofFloat(v); }
inline TeskParamValue I(int v) { return TeskParamValue::ofInt(v); }
inline TeskParamValue B(bool v) { return TeskParamValue::ofBool(v); }
inline TeskParamValue C(float r, float g, float b) { return TeskParamValue::ofColor(Color(r, g, b)); }
inline TeskParamValue AC(float r, float g, float b, float a) { return TeskParamValue::ofAColor(AColor(r, g, b, a)); }
inline TeskParamValue V(float x, float y, float z) { return TeskParamValue::ofVector(Vector(x, y, z)); }
inline TeskParamValue XF(const Transform& t) { return TeskParamValue::ofTransform(t); }
inline TeskParamValue P(PluginBase* p, const std::string& output = std::string()) {
  return TeskParamValue::ofPlugin(p, output);
}

class TextureRig {
public:
  struct Texture {
    PluginDesc* desc = nullptr;
    Plugin* plugin = nullptr;
    TeskPluginInterface* tesk() const { return static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN)); }
    TextureInterface* color() const { return static_cast<TextureInterface*>(plugin->getInterface(EXT_TEXTURE)); }
    // The part that other plug-ins reach as output `name`.
    template <class I>
    I* output(const char* name) const {
      return static_cast<I*>(tesk()->paramList->getOutputParamCache(name));
    }
    void set(const char* name, const TeskParamValue& v) const { tesk()->setParameter(new TeskPluginParameter(name, v)); }
    // An animated value: keys (time, value).
    void setKeys(const char* name, std::vector<TeskPluginParameter::Key> keys) const {
      tesk()->setParameter(new TeskPluginParameter(name, std::move(keys)));
    }
  };

  TextureRig() : threads(1) { renderer.getSequenceData().threadManager = &threads; }
  ~TextureRig() {
    if (begun) end();
    for (Texture& t : textures)
      if (t.desc) t.desc->deletePlugin(t.plugin);
  }

  // A new texture of `type` ("TestCommonTexture", "TestNoiseTexture", "TestRTTexture") with the values.
  Texture& make(const char* type, const Params& params = {}) {
    Texture& t = make(testTextures(), type, params);
    if (!t.desc) {
      textures.pop_back();
      return make(rtTestTextures(), type, params);
    }
    return t;
  }
  // A new plug-in of `type` from `library`.
  Texture& make(LoadedLibrary& library, const char* type, const Params& params = {}) {
    textures.push_back(Texture());
    Texture& t = textures.back();
    t.desc = library.find(type);
    if (t.desc) t.plugin = t.desc->newPlugin(nullptr);
    if (t.plugin)
      for (const auto& [name, value] : params) t.set(name, value);
    return t;
  }
  void begin() {
    for (Texture& t : textures) t.tesk()->renderBegin(&renderer);
    for (Texture& t : textures) t.tesk()->frameBegin(&renderer);
    begun = true;
  }
  void frame() {
    for (Texture& t : textures) t.tesk()->frameBegin(&renderer);
  }
  void end() {
    for (Texture& t : textures) t.tesk()->frameEnd(&renderer);
    for (Texture& t : textures) t.tesk()->renderEnd(&renderer);
    begun = false;
  }
  // The context moved to a new shading point.
  TeskContext& next() {
    rc.shadeStamp++;
    return rc;
  }

  ThreadManager threads;
  TeskRenderer renderer;
  TeskContext rc;
  std::deque<Texture> textures;  // stable addresses
  bool begun = false;
};

}  // namespace textest

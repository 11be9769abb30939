// Test textures of the GLSL engine, so that shaders render before the host
// classes exist:
//   TestGLSLTex runs the GLSL file `shader_file` through MtlGLSL at every
//   shading point (machines for ray depths 0 .. max_depth), the point's uvw
//   (from `uvwgen`, else (0, 0, 0)) as gl_TexCoord; a file that cannot be
//   read or compiled is logged once with the object's name and the texture
//   answers the engine's reset colour (black, opaque).
//   TestGLSLNativeTex answers the GLM port of scenes/glsl/rings.frag, the
//   yardstick of the rings shader.
// Threads: shading reads the engine's shared state and the thread's pool.
#include "framework/ParamBlock.h"
#include "framework/base/CharString.h"
#include "framework/PluginDescList.h"
#include "framework/base/RegularFile.h"
#include "glsl/host/engine/MtlGLSL.h"
#include "glsl/host/engine/tests/plugins/GLSLShaderFile.h"
#include "glsl/host/engine/tests/plugins/RingsPattern.h"
#include "platform/core/AssetPath.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/glslfront/ShaderLang.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "shading/brdflib/ErrorReport.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace TUtils {

namespace {

// The texture's uvw: what `uvwgen` answers when it is a generator.
Vector uvwOf(PluginBase* uvwgen, TeskContext& rc) {
  PluginInterface* part = uvwgen ? uvwgen->getInterface(EXT_UVWGEN) : nullptr;
  if (!part || std::strcmp(part->getName(), "EXT_UVWGEN") != 0) return Vector(0, 0, 0);
  bool valid = true;
  const Vector p = static_cast<UVWGenInterface*>(part)->getUVW(rc, &valid);
  return valid ? p : Vector(0, 0, 0);
}

class TestGLSLTex : public TeskPlugin, public TextureInterface {
public:
  explicit TestGLSLTex(TeskPluginDesc* desc) : TeskPlugin(desc) {}

  static void declareParams(ParamBlock<TestGLSLTex> p) {
    using T = TestGLSLTex;
    p.String("shader_file", "", "The GLSL fragment shader run at every shading point").bind(&T::shaderFile);
    p.Int("max_depth", 3, "The deepest ray depth the shader runs at").bind(&T::maxDepth);
    p.Plugin("uvwgen", EXT_UVWGEN, "The UVW generator of gl_TexCoord").bind(&T::uvwgen);
  }

  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void renderBegin(TeskRenderer* renderer) override {
    frontEndUsers(+1);
    loaded = false;
  }
  // The parameters hold their values from the first frame on: the shader is
  // compiled then, once per render.
  void frameBegin(TeskRenderer* renderer) override {
    TeskPlugin::frameBegin(renderer);
    if (!loaded) load(renderer);
    engine.setFrameTransforms(renderer);
  }
  void load(TeskRenderer* renderer) {
    loaded = true;
    loadShaderFile(*this, engine, file(), renderer);
    engine.maxRayDepth = maxDepth;
    engine.createMachines(renderer);
  }
  void renderEnd(TeskRenderer*) override {
    engine.clear();
    frontEndUsers(-1);
  }
  const char* file() const { return shaderFile.ptr() ? shaderFile.ptr() : ""; }

  AColor getTexColor(TeskContext& rc) override {
    TeskShadeContext host(rc, nullptr, 0);
    const Vector uvw = uvwOf(uvwgen, rc);
    host.uvw = Point3(uvw.x, uvw.y, uvw.z);
    float out[4] = {0, 0, 0, 1};
    engine.resetResult(rc);
    engine.shade(rc, nullptr, &host);
    engine.getResult(rc, out);
    return AColor(Color(out[0], out[1], out[2]), out[3]);
  }
  void getTexColorBounds(AColor& lo, AColor& hi) override {
    lo = AColor(Color(0.0f), 0);
    hi = AColor(Color(1.0f), 1);
  }

  CharString shaderFile;
  int maxDepth = 3;
  bool loaded = false;
  PluginBase* uvwgen = nullptr;
  MtlGLSL engine;
};

class TestGLSLNativeTex : public TeskPlugin, public TextureInterface {
public:
  explicit TestGLSLNativeTex(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TestGLSLNativeTex> p) {
    p.Plugin("uvwgen", EXT_UVWGEN, "The UVW generator of the pattern").bind(&TestGLSLNativeTex::uvwgen);
  }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  AColor getTexColor(TeskContext& rc) override {
    const Vector uvw = uvwOf(uvwgen, rc);
    const glm::vec4 c = ringsPattern(glm::vec2(uvw.x, uvw.y));
    return AColor(Color(c.r, c.g, c.b), c.a);
  }
  void getTexColorBounds(AColor& lo, AColor& hi) override {
    lo = AColor(Color(0.0f), 0);
    hi = AColor(Color(1.0f), 1);
  }
  PluginBase* uvwgen = nullptr;
};

PluginClassDesc<TestGLSLTex> testGLSLTexDesc(2026121981, "TestGLSLTex", {EXT_TESK_PLUGIN, EXT_TEXTURE}, true);
PluginClassDesc<TestGLSLNativeTex> testGLSLNativeTexDesc(2026121982, "TestGLSLNativeTex", {EXT_TESK_PLUGIN, EXT_TEXTURE},
                                                         true);

}  // namespace

}  // namespace TUtils

namespace TUtils {
namespace {
ListLibDesc libDesc("TestGLSLTex", "GLSL shaders run by the engine as textures, and their native yardstick");
}
}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }

// A shader is outside input: the engine against the small files of
// tests/data/ (a forged sampler value, a legal one-element gl_TexCoord, a
// light struct shorter than the light record, an endless loop, a special
// uniform of the wrong type) and against the values a shader can make up.
// Each fault answers black (or refuses the load) with one message naming the
// shader file; the sanitizers see every machine heap block, so a write
// past a shader's global is a failure here.
#include "glsl/host/engine/GLSLCallData.h"
#include "glsl/host/engine/GLSLCallbacks.h"
#include "glsl/host/engine/tests/EngineFixture.h"
#include "platform/core/RecordingProgress.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/testing/FileBytes.h"

#include <chrono>
#include <fstream>
#include <iterator>

namespace glslengine_test {

namespace {

const std::string kShaderData = std::string(TESK_SOURCE_DIR) + "/glsl/host/engine/tests/data/";

std::string dataBytes(const std::string& path) { return TUtils::readFileBytes(path); }

// A texture map whose colour is the uvw it is evaluated at, alpha 0.5.
class CoordinateMap : public Texmap {
public:
  ::AColor EvalColor(ShadeContext& sc) override {
    const Point3 p = sc.UVW(1);
    return ::AColor(p.x, p.y, p.z, 0.5f);
  }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
};

class UntrustedShader : public EngineFixture {
protected:
  UntrustedShader() { renderer.getSequenceData().progress = &progress; }
  ~UntrustedShader() override { renderer.getSequenceData().progress = nullptr; }

  // Loads a file of tests/data/ as the host classes do (text or archive).
  std::string load(const std::string& name) {
    const std::string path = kShaderData + name;
    const std::string bytes = dataBytes(path);
    engine.shaderFile = path;
    ErrorReport* e = name.size() > 6 && name.substr(name.size() - 6) == ".pfrag"
                         ? engine.loadArchive(bytes.data(), bytes.size())
                         : engine.compileSource(bytes.c_str());
    const std::string text = e ? e->message : "";
    if (e) e->release();
    return text;
  }
  void machines() {
    engine.maxRayDepth = 0;
    engine.createMachines(&renderer);
    engine.setFrameTransforms(&renderer);
  }
  // The messages logged so far that name `file`.
  int messagesNaming(const std::string& file) const {
    int n = 0;
    for (const auto& e : progress.entries()) n += e.text.find(file) != std::string::npos ? 1 : 0;
    return n;
  }

  TUtils::RecordingProgress progress;
};

}  // namespace

TEST_F(UntrustedShader, SamplerValuesAreHandlesOnlyTheLoadedShaderResolves) {
  CoordinateMap uvw;
  Texmap* map = &uvw;
  TeskShadeContext host(rc, nullptr, 0);
  compile("uniform sampler2D tex; uniform float gain;\n"
          "void main() { gl_FragColor = texture2D(tex, vec2(0.25, 0.75)) * gain; }");
  bind("tex", &map);
  const float gain = 1;
  bind("gain", &gain);
  expectNear(shade(rc, &host), {0.25f, 0.75f, 0, 0.5f});

  const int tex = vmCompiledShaderGetVarId(&engine.getShader(), "tex", 1);
  const int gainId = vmCompiledShaderGetVarId(&engine.getShader(), "gain", 1);
  const uint64_t issued = engine.issueSamplerHandle(uint32_t(tex));
  MtlGLSL other;
  std::string source = "uniform sampler2D tex; void main() { gl_FragColor = texture2D(tex, vec2(0.0)); }";
  ASSERT_EQ(other.compileSource(source.c_str()), nullptr);
  const struct {
    const char* label;
    uint64_t handle;
    bool issued;
    void* texture;
  } cases[] = {
      {"the issued handle", issued, true, map},
      {"the null sampler", 0, true, nullptr},
      {"a number the code made up", 0x41, false, nullptr},
      {"the texture's own address", uint64_t(reinterpret_cast<uintptr_t>(map)), false, nullptr},
      {"another engine's handle", other.issueSamplerHandle(uint32_t(tex)), false, nullptr},
      {"the handle of a float global", engine.issueSamplerHandle(uint32_t(gainId)), false, nullptr},
      {"past the globals", engine.issueSamplerHandle(1000), false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    bool was = !c.issued;
    EXPECT_EQ(engine.textureOfHandle(c.handle, was), c.texture);
    EXPECT_EQ(was, c.issued);
  }
  // A handle of the shader loaded before is stale.
  compile(source);
  bool was = true;
  EXPECT_EQ(engine.textureOfHandle(issued, was), nullptr);
  EXPECT_FALSE(was);
}

TEST_F(UntrustedShader, EachFileEndsWithOneMessageNamingItAndTheNextPointShades) {
  CoordinateMap uvw;
  Texmap* map = &uvw;
  TeskShadeContext host(rc, nullptr, 0);
  const struct {
    const char* file;
    const char* refusal;  // the load's message, or "" for a shader that loads
    RGBA colour;          // of every point, when it loads
    int messages;
  } cases[] = {
      {"forged.pfrag", "", {0, 0, 0, 1}, 1},
      {"shortrecord.pfrag", "", {0, 0.5f, 0.5f, 1}, 1},
      {"texcoord1.frag", "", {0, 0.25f, 0.25f, 1}, 0},
      {"endless.frag", "", {0, 0, 0, 1}, 1},
      {"mistyped.frag", "uniform \"refracted_ior\" must be a float", {}, 0},
  };
  engine.timeLimitMs = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    engine.releaseMachines();
    engine.uniformMap.clear();
    const std::string message = load(c.file);
    if (*c.refusal) {
      EXPECT_NE(message.find(kShaderData + c.file), std::string::npos) << message;
      EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
      EXPECT_FALSE(engine.isReady());
      EXPECT_EQ(engine.refractedIorId, -1);
      continue;
    }
    ASSERT_EQ(message, "");
    machines();
    const int tex = vmCompiledShaderGetVarId(&engine.getShader(), "tex", 1);
    if (tex >= 0) engine.uniformMap.insertOrAssign(tex, &map);
    const auto start = std::chrono::steady_clock::now();
    for (int point = 0; point < 3; ++point) expectNear(shade(rc, &host), c.colour);
    // An endless shader costs one time limit, not one per point.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(messagesNaming(kShaderData + c.file), c.messages) << (progress.entries().empty() ? "" : progress.entries().back().text);
  }
}

// The built-in variables the header binds are written at most as far as the
// shader's global reaches: element by element up to the count the machine
// passes (the global's array length; a global that is no array takes one).
TEST_F(UntrustedShader, BoundBuiltInArraysWriteNoMoreThanTheirDeclaredLength) {
  TeskShadeContext host(rc, nullptr, 0);
  compile("varying vec4 gl_TexCoord[1];\n"
          "void main() { gl_FragColor = vec4(gl_TexCoord[0].w, 0.25, 0.0, 1.0); }", 0);
  expectNear(shade(rc, &host), {0, 0.25f, 0, 1});
  TUtils::GLSLCallData call{&rc, &engine, nullptr, &host, {}};
  const struct {
    const char* label;
    int slot, count;
    size_t written;  // bytes from the start
  } cases[] = {
      {"texture coordinates of one set", 45, 1, 16},  {"texture coordinates of two sets", 45, 2, 32},
      {"texture coordinates, all four", 45, 9, 64},   {"two texture matrices", 26, 2, 128},
      {"a texture matrix that is no array", 27, 0, 64}, {"one clip plane", 30, 1, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto slot = reinterpret_cast<void (*)(void*, int32_t, int32_t, void*)>(engine.callbacks.slots[c.slot]);
    uint8_t dest[512];
    std::memset(dest, 0xAB, sizeof dest);
    slot(dest, c.count, -1, &call);
    size_t last = 0;
    for (size_t b = 0; b < sizeof dest; ++b)
      if (dest[b] != 0xAB) last = b + 1;
    EXPECT_LE(last, c.written);
    EXPECT_GT(last, c.written - 16);
  }
}

}  // namespace glslengine_test

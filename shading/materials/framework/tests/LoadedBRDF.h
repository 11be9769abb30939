// A BRDF plug-in library built in this tree, loaded into a test as the
// render program loads it (platform/testing/LoadedPlugin.h): one plug-in of
// it, what its real-time part writes, and a test texture that describes
// itself to the real-time renderer.
#pragma once
#include "framework/base/PluginBase.h"
#include "platform/core/RTMtlInterface.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskTexture.h"
#include "platform/testing/LoadedPlugin.h"
#include "platform/testing/TestTexture.h"

#include <gtest/gtest.h>

#include <string>

namespace TUtils::Testing {

// A BSDF plug-in's descriptor lists the BSDF and plug-in interfaces only;
// the object itself answers the real-time part when `realTime` says so
// (the descriptor never does: the core looks for it on the object).
inline void expectBSDFDescriptor(const LoadedPlugin& m, bool realTime) {
  ASSERT_NE(m.plugin, nullptr);
  PluginDesc* desc = m.plugin->getPluginDesc();
  ASSERT_NE(desc, nullptr);
  EXPECT_TRUE(desc->supportsInterface(EXT_BSDF));
  EXPECT_TRUE(desc->supportsInterface(EXT_TESK_PLUGIN));
  EXPECT_FALSE(desc->supportsInterface(EXT_RTMTL));
  EXPECT_FALSE(desc->supportsInterface(EXT_MATERIAL));
  EXPECT_EQ(m.plugin->getInterface(EXT_RTMTL) != nullptr, realTime);
}

// A test texture that describes itself: "color r g b a" or "float v" as
// text, an assignment of its colour or value through a function of its own
// in OpenCL ("OCL").
struct DescribedTexture : TestTexture, RTTexInterface {
  using TestTexture::TestTexture;
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
    return TestTexture::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData*) override {
    const std::string out(output), to(target);
    const Color& c = color.color;
    if (out == "color" && to == "MaterialDescriptor") {
      source.printf("color %f %f %f %f\n", c.r, c.g, c.b, color.alpha);
      return 1;
    }
    if (out == "float" && to == "MaterialDescriptor") {
      source.printf("float %f\n", value);
      return 1;
    }
    if (out != "color" || to != "OCL") return 0;
    source.printf("%s = testTexColor((float4)(%ff, %ff, %ff, 0.0f));\n", varName, c.r, c.g, c.b);
    return 1;
  }
};
// The OpenCL function the described texture's code calls.
inline constexpr const char* describedTextureOCL = "float4 testTexColor(float4 c) { return c; }\n";

// A BRDF plug-in: the loaded plug-in named after its type ("BRDFMirror1"),
// and what its real-time part writes.
class LoadedBRDF : public LoadedPlugin {
public:
  // The plug-in `type` of the library file `library` ("tesk_BRDFMirror").
  LoadedBRDF(const char* library, const char* type) : LoadedPlugin(library, type, std::string(type) + "1") {}

  // What the real-time part writes; `answer` receives its result.
  std::string write(const char* what, const char* result, const char* mode, int* answer = nullptr) {
    ShaderSource s;
    const int a = rt()->writeRTSource(what, result, mode, s, nullptr);
    if (answer) *answer = a;
    return s.getText();
  }
};

}  // namespace TUtils::Testing

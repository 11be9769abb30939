// tesk_TestRTTextures: TestRTTexture, a CommonTexture of parameter-given raw
// colour and alpha with a real-time part: for "MaterialDescriptor" and the
// output "color" it writes "color r g b a\n" (one decimal each), then its
// modifier lines (CommonTexture::writeRTModifiers); anything else answers 0.
// TestOCLTexture answers only "OCL" and "color": it assigns its colour to
// the variable through the function testOCLColor and registers that
// function, the float array "testocl_values" (r, g, b, a) and the include
// file "testocl.cl" (beside this file, in ocl/), whose helper the colour
// code calls. TestOCLConstant answers "OCL" and "color" with its
// colour as an OpenCL constant assigned to the variable, and "bumpVector"
// with the zero vector (a constant has no bump), nothing else.
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "textures/framework/CommonTexture.h"
#include "textures/framework/RTDescription.h"

#include <cstring>

namespace TUtils {

namespace {

class TestRTTexture : public CommonTexture, public RTTexInterface {
public:
  explicit TestRTTexture(TeskPluginDesc* desc) : CommonTexture(desc, 0) {}
  static void declareParams(ParamBlock<TestRTTexture> p) {
    CommonTexture::addCommonTextureParams(p);
    p.Color("raw_color", Color(0.5f, 0.5f, 0.5f), "The raw colour").bind(&TestRTTexture::rawColor);
    p.Float("raw_alpha", 1.0f, "The raw alpha").bind(&TestRTTexture::rawAlpha);
  }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
    return CommonTexture::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  AColor evalColor(TeskContext&, bool*) override { return AColor(rawColor, rawAlpha); }
  void evalColorBounds(AColor& lo, AColor& hi) override { lo = hi = AColor(rawColor, rawAlpha); }
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override {
    if (!isRTTarget(target, rtTargetMaterialDescriptor) || !output || std::strcmp(output, rtOutputColor) != 0)
      return 0;
    source.printf("color %.1f %.1f %.1f %.1f\n", rawColor.r, rawColor.g, rawColor.b, rawAlpha);
    return writeRTModifiers(output, varName, target, source, data);
  }

  Color rawColor{0.5f, 0.5f, 0.5f};
  float rawAlpha = 1;
};

class TestOCLTexture : public TestRTTexture {
public:
  explicit TestOCLTexture(TeskPluginDesc* desc) : TestRTTexture(desc) {}
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override {
    if (!isRTTarget(target, rtTargetOCL) || !output || std::strcmp(output, rtOutputColor) != 0) return 0;
    ShaderSource body;
    body.printf("float4 testOCLColor() { return testOCLIdentity((float4)(%.1f, %.1f, %.1f, %.1f)); }\n",
                rawColor.r, rawColor.g, rawColor.b, rawAlpha);
    source.addFunction("testOCLColor", body);
    source.printf("%s = testOCLColor();\n", varName ? varName : "");
    if (data) {
      const float values[4] = {rawColor.r, rawColor.g, rawColor.b, rawAlpha};
      data->addFloatArray("testocl_values", values, 4);
      data->addIncludeFile("testocl.cl");
    }
    return 1;
  }
};

class TestOCLConstant : public TestRTTexture {
public:
  explicit TestOCLConstant(TeskPluginDesc* desc) : TestRTTexture(desc) {}
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData*) override {
    if (!isRTTarget(target, rtTargetOCL) || !output || !varName) return 0;
    if (std::strcmp(output, rtOutputBump) == 0) {
      source.printf("%s = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n", varName);
      return 1;
    }
    if (std::strcmp(output, rtOutputColor) != 0) return 0;
    source.printf("%s = (float4)(%.9ef, %.9ef, %.9ef, %.9ef);\n", varName, rawColor.r, rawColor.g, rawColor.b,
                  rawAlpha);
    return 1;
  }
};

PluginClassDesc<TestRTTexture> testRTTextureDesc(2026122601, "TestRTTexture", {EXT_TESK_PLUGIN, EXT_TEXTURE}, true);
PluginClassDesc<TestOCLTexture> testOCLTextureDesc(2026122690, "TestOCLTexture", {EXT_TESK_PLUGIN, EXT_TEXTURE}, true);
PluginClassDesc<TestOCLConstant> testOCLConstantDesc(2026122910, "TestOCLConstant", {EXT_TESK_PLUGIN, EXT_TEXTURE},
                                                     true);
ListLibDesc libDesc("TestRTTextures", "Test textures with real-time descriptions");

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }

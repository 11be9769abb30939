// tesk_TestEchoRT: TestEchoRTTexture, a colour and float texture whose
// real-time part writes one line naming what it was asked for, "echo
// <output> <variable> <target>\n" ("-" for a null or empty name), and
// answers `answer`; so that tests see what a writer passes on.
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "platform/core/ShaderSource.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

namespace {

class TestEchoRTTexture : public TeskTexture, public TextureFloatInterface, public RTTexInterface {
public:
  explicit TestEchoRTTexture(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TestEchoRTTexture> p) {
    p.Int("answer", 1, "What the writer answers").bind(&TestEchoRTTexture::answer);
  }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
    if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    return TeskTexture::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData*) override {
    auto shown = [](const char* s) { return s && s[0] ? s : "-"; };
    source.printf("echo %s %s %s\n", shown(output), shown(varName), shown(target));
    return answer;
  }

  int answer = 1;
};

PluginClassDesc<TestEchoRTTexture> testEchoDesc(2026121727, "TestEchoRTTexture",
                                               {EXT_TESK_PLUGIN, EXT_TEXTURE, EXT_TEXTURE_FLOAT});
SingleLibDesc libDesc("TestEchoRT", "A test texture that echoes its real-time requests", &testEchoDesc);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }

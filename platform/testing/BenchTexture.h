// Benchmark fixture: one texture plug-in of a loaded library, given its
// parameters and taken through its render and frame start; its render is
// ended and the plug-in deleted when the fixture goes. One thread.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/testing/LoadedLibrary.h"

namespace TUtils::Testing {

struct BenchTexture {
  BenchTexture(LoadedLibrary& lib, const char* type, TeskRenderer& renderer) : renderer(renderer) {
    desc = lib.find(type);
    plugin = desc ? desc->newPlugin(nullptr) : nullptr;
    if (plugin) tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  }
  ~BenchTexture() {
    if (!plugin) return;
    if (begun) tesk->frameEnd(&renderer), tesk->renderEnd(&renderer);
    desc->deletePlugin(plugin);
  }
  BenchTexture(const BenchTexture&) = delete;
  BenchTexture& operator=(const BenchTexture&) = delete;
  void set(const char* name, const TeskParamValue& v) { tesk->setParameter(new TeskPluginParameter(name, v)); }
  void begin() {
    tesk->renderBegin(&renderer);
    tesk->frameBegin(&renderer);
    begun = true;
  }
  TextureInterface* texture() const { return static_cast<TextureInterface*>(plugin->getInterface(EXT_TEXTURE)); }
  TeskRenderer& renderer;
  PluginDesc* desc = nullptr;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  bool begun = false;
};

}  // namespace TUtils::Testing

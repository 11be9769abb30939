// Test-only stand-ins for what the settings and the light linker meet in a
// scene: a light, a scene node with a render identifier, a volumetric, a
// texture, and a plug-in that answers EXT_GEOM_GEN without being a node.
#include "framework/PluginDescList.h"
#include "platform/core/TeskLights.h"
#include "platform/core/TeskNode.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskVolume.h"

using namespace TUtils;

namespace {

class TestLight : public TeskPlugin, public LightInterface {
public:
  explicit TestLight(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_LIGHT) return static_cast<LightInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
};

struct NodeParams : TeskParameterListDesc {
  NodeParams() { addParamInt("render_id", 0, -1, "The node's render identifier"); }
} nodeParams;

class TestNode : public TeskPlugin, public GeomGenInterface, public TeskNodeInterface {
public:
  explicit TestNode(TeskPluginDesc* desc) : TeskPlugin(desc) { paramList->setParamCache("render_id", &renderID); }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_GEOM_GEN) return static_cast<GeomGenInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  int getRenderID(TeskContext& context) override { return context.volume || context.volumeHook ? -1 : renderID; }
  int renderID = 0;
};

// Answers EXT_GEOM_GEN but has no node part.
class TestNotANode : public TeskPlugin, public GeomGenInterface {
public:
  explicit TestNotANode(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_GEOM_GEN) return static_cast<GeomGenInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
};

class TestVolume : public TeskPlugin, public VolumetricInterface {
public:
  explicit TestVolume(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_VOLUMETRIC) return static_cast<VolumetricInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
};

class TestTexture : public TeskPlugin, public TextureInterface {
public:
  explicit TestTexture(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
};

ListLibDesc libDesc("SettingsTestPlugins", "Scene stand-ins for the settings tests");
PluginClassDesc<TestLight> lightDesc(2026121701, "TestLight", nullptr, {EXT_TESK_PLUGIN, EXT_LIGHT}, true);
PluginClassDesc<TestNode> nodeDesc(2026121702, "TestNode", &nodeParams, {EXT_TESK_PLUGIN, EXT_GEOM_GEN}, true);
PluginClassDesc<TestNotANode> notANodeDesc(2026121703, "TestNotANode", nullptr, {EXT_TESK_PLUGIN, EXT_GEOM_GEN}, true);
PluginClassDesc<TestVolume> volumeDesc(2026121704, "TestVolume", nullptr, {EXT_TESK_PLUGIN, EXT_VOLUMETRIC}, true);
PluginClassDesc<TestTexture> textureDesc(2026121705, "TestTexture", nullptr, {EXT_TESK_PLUGIN, EXT_TEXTURE}, true);

}  // namespace

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &libDesc; }

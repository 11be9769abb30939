// TestRenderChannel: a render channel for the light tests. It answers
// EXT_RENDER_CHANNEL with the id its `channel_id` parameter gives, read from
// the value the scene gave (so that a light asking at renderBegin, before the
// channel's own frame set-up, gets it).
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "platform/core/TeskLights.h"
#include "platform/core/TeskPluginParameter.h"

namespace TUtils {

namespace {

class TestRenderChannel : public TeskPlugin, public RenderChannelInterface {
public:
  explicit TestRenderChannel(TeskPluginDesc* desc) : TeskPlugin(desc) {}

  static void declareParams(ParamBlock<TestRenderChannel> p) {
    p.Int("channel_id", 0, "The id under which the channel is stored");
  }

  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RENDER_CHANNEL) return static_cast<RenderChannelInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  int getChannelId() override {
    TeskPluginParameter* p = getParameter("channel_id");
    return p ? p->getInt() : 0;
  }
};

PluginClassDesc<TestRenderChannel> testRenderChannelDesc(2026121732, "TestRenderChannel",
                                                         {EXT_TESK_PLUGIN, EXT_RENDER_CHANNEL}, true);

}  // namespace

}  // namespace TUtils

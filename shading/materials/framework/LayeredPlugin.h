// What the plug-ins that stack other plug-ins' BSDFs into the core's
// LayeredBSDF share (the layered BRDF, the two-sided material): the
// `channels` list with its table of render-channel ids, collected at
// renderBegin and emptied at renderEnd, the per-thread pools of the layered
// element E (a LayeredBSDF), made at frameBegin and freed at frameEnd, and
// the frame's check of the scene's values.
//
// Ownership: a BSDF still on loan is invalid after frameEnd; the channel
// table's address is handed to every element and lives with the plug-in.
// Threads: takeElement and giveBackElement run on every render thread at
// once on the calling thread's pool; the rest while nothing shades.
#pragma once
#include "framework/RenderChannelIds.h"
#include "framework/base/Table.h"
#include "platform/core/LayeredBSDF.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginList.h"
#include "shading/brdflib/BRDFPool.h"
#include "framework/base/LayerNesting.h"
#include "shading/materials/framework/SceneValueCheck.h"

namespace TUtils {

// The growth step of the channel-id table (the core's tables of ids use it).
inline constexpr int channelIdTableStep = 100;

// The description of the `channels` parameter.
inline constexpr const char* layeredChannelsText = "Render channels the result of this BRDF will be written to";

// Base: TeskBSDF or TeskMaterial; E: the pooled LayeredBSDF class.
template <class Base, class E>
class LayeredPlugin : public Base {
public:
  LayeredPlugin(TeskPluginDesc* desc, const char* typeName) : Base(desc), check(typeName) {}
  ~LayeredPlugin() override { pools.freeMem(); }

  // The parameters at time 0, then the ids of the channels list's render
  // channels (items without the render-channel part are left out).
  void renderBegin(TeskRenderer* renderer) override {
    Base::renderBegin(renderer);
    if (this->paramList) this->paramList->cacheParams(0);
    fillChannelList(*this, "channels", channelIds);
  }
  void renderEnd(TeskRenderer* renderer) override {
    channelIds.setCount(0);
    channels.setCount(0);
    Base::renderEnd(renderer);
  }
  void frameEnd(TeskRenderer* renderer) override {
    pools.freeMem();
    Base::frameEnd(renderer);
  }

  TeskPluginList channels;  // "channels"
  Table<int> channelIds{channelIdTableStep};
  PerThreadPools<E> pools;

protected:
  // The pools for the renderer's render threads (at frameBegin).
  void makePools(TeskRenderer* renderer) { pools.init(renderThreadCount(renderer)); }

  SceneValueCheck check;
};

}  // namespace TUtils

#include "cameras/uvwgenchannel/UVWGenChannel.h"

#include "framework/MappedSurface.h"
#include "framework/PluginDescList.h"
#include "framework/TeskShadeData.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/TeskInputGuard.h"

namespace TUtils {

namespace {

constexpr const char* uvwgenName = "uvwgen";

// The `uvwgen` a channel generator has been given: its parameter, since
// the bound member of a generator whose frameBegin comes later still holds
// the last frame's value.
const PluginBase* givenInput(const UVWGenChannel& g) {
  if (!g.paramList) return g.uvwgen;
  const TeskPluginParameter* p = g.paramList->getParam(uvwgenName);
  return p ? p->getPlugin() : nullptr;
}

}  // namespace

void UVWGenChannel::declareParams(ParamBlock<UVWGenChannel> p) {
  UVWGenBase::declareParams(p);
  p.Int("uvw_channel", 1).bind(&UVWGenChannel::uvw_channel);
  p.Plugin(uvwgenName, EXT_UVWGEN,
           "Optional UVWGen from which the initial uvw coordinates will be taken, instead of the surface point")
      .bind(&UVWGenChannel::uvwgen);
}

PluginInterface* UVWGenChannel::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return UVWGenBase::getInterface(id);
}

bool UVWGenChannel::chainReturnsHere() const {
  // Every hop is a channel generator of this library; a walk that loops
  // without passing here has gone round its loop within as many hops as
  // there are generators, so a hop count bounds it.
  const PluginBase* self = static_cast<const TeskPlugin*>(this);
  const PluginBase* at = givenInput(*this);
  for (int hops = 0; at && hops < 4096; hops++) {
    if (at == self) return true;
    const auto* next = dynamic_cast<const UVWGenChannel*>(at);
    if (!next) return false;
    at = givenInput(*next);
  }
  return false;
}

void UVWGenChannel::frameBegin(TeskRenderer* renderer) {
  UVWGenBase::frameBegin(renderer);
  inputGenerator = guardedUVWGenOf(static_cast<TeskPlugin*>(this), uvwgenName, uvwgen);
  if (inputGenerator && chainReturnsHere()) {
    inputGenerator = nullptr;
    if (renderer)
      if (ProgressCallback* log = renderer->getSequenceData().progress) {
        const char* name = static_cast<TeskPlugin*>(this)->getPluginName();
        log->warning("[UVWGenChannel] The uvwgen chain of \"%s\" leads back to it; using its surface channel\n",
                     name ? name : "");
      }
  }
}

Transform UVWGenChannel::computeUVWTransform(TeskContext& rc, bool* valid) {
  if (inputGenerator) return inputGenerator->getUVWTransform(rc, valid);
  if (PluginBase* data = rc.rayresult.shadeData)
    if (auto* surface = static_cast<MappedSurface*>(data->getInterface(EXT_MAPPED_SURFACE)))
      return surface->getLocalUVWTransform(rc, uvw_channel);
  return Transform(Matrix::identity(), Vector(0, 0, 0));
}

int64_t UVWGenChannel::queryChannel(int64_t first, UVWChannelQuery* object, int64_t third, int64_t fourth) {
  return object ? object->withChannel(first, uvw_channel, third, fourth) : 0;
}

namespace {
PluginClassDesc<UVWGenChannel> channelDesc(2004120801, "UVWGenChannel", {EXT_UVWGEN, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("UVWGenChannel", "Channel-based UVWGen plugin for Tesk", &channelDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }

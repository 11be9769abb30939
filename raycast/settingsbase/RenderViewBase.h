// The base of the plug-ins that the core sets up through EXT_RENDER_VIEW
// (the EXR settings, the render view): a TeskPlugin with a
// RenderViewExtension part whose two set-up calls copy into the sequence and
// frame data, like those of the render settings.
#pragma once
#include "framework/base/TeskPlugin.h"

namespace TUtils {

class TeskSequenceData;
class TeskFrameData;

class RenderViewExtension : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_RENDER_VIEW; }
  const char* getName() override { return nullptr; }
  virtual void setupSequenceData(TeskSequenceData& sdata) = 0;
  virtual void setupFrameData(TeskFrameData& fdata) = 0;
};

class RenderViewBase : public TeskPlugin, public RenderViewExtension {
public:
  explicit RenderViewBase(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RENDER_VIEW) return static_cast<RenderViewExtension*>(this);
    if (id == EXT_TESK_PLUGIN) return static_cast<TeskPluginInterface*>(this);
    return PluginBase::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
};

}  // namespace TUtils

// The descriptor family of the settings library: one static descriptor per
// class, holding its parameter description (made from the class's parameter
// block when the descriptor is constructed; its objects' members are bound as
// they are made) and joining the library's descriptor list at the head. Settings descriptors answer
// EXT_RENDER_SETTINGS and EXT_TESK_PLUGIN; the light linker's only the latter.
#pragma once
#include "framework/PluginDescList.h"
#include "platform/core/TeskParameterListDesc.h"

namespace TUtils {

template <class P>
class SettingsDesc : public TeskPluginDesc {
public:
  SettingsDesc(int id, const char* name, bool renderSettings = true)
      : TeskPluginDesc(nullptr), id(id), name(name), renderSettings(renderSettings) {
    registerParamBlock<P>(params);
    paramListDesc = &params;
    libraryPluginDescs().add(this);
  }
  int getPluginID() override { return id; }
  Plugin* newPlugin(TeskPluginHost* host) override { return newBoundPlugin<P>(this); }
  void deletePlugin(Plugin* plugin) override { delete plugin; }
  int supportsInterface(PluginInterfaceId iid) override {
    return iid == EXT_TESK_PLUGIN || (renderSettings && iid == EXT_RENDER_SETTINGS) ? 1 : 0;
  }
  const char* getName() override { return name; }

private:
  TeskParameterListDesc params;
  int id;
  const char* name;
  bool renderSettings;
};

}  // namespace TUtils

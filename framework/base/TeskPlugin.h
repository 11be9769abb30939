// The renderer plug-in object: a Plugin with an EXT_TESK_PLUGIN part that owns
// the object's parameter list, made from its descriptor's parameter description.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginDesc.h"
#include "framework/base/TeskCoreApi.h"

namespace TUtils {

class TeskParameterListDesc;
class TeskParameterList;
class TeskPluginParameter;
class TeskRenderer;
class TeskPluginHost;

// A descriptor with a parameter description (a static object of the library;
// may be null, and may be set after construction).
class TeskPluginDesc : public PluginDesc {
public:
  explicit TeskPluginDesc(TeskParameterListDesc* paramListDesc = nullptr) : paramListDesc(paramListDesc) {}
  // Announces the descriptor to the host, then has the core register its parameters.
  void registerDesc(TeskPluginHost* host) override;
  void unregisterDesc(TeskPluginHost* host) override;

  TeskParameterListDesc* paramListDesc;
};

class TeskPluginInterface : public PluginInterface {
public:
  explicit TeskPluginInterface(TeskPluginDesc* desc);
  ~TeskPluginInterface() override;
  PluginInterfaceId getId() override { return EXT_TESK_PLUGIN; }
  const char* getName() override { return "EXT_TESK_PLUGIN"; }

  virtual void renderBegin(TeskRenderer* renderer) {}
  virtual void renderEnd(TeskRenderer* renderer) {}
  // The core's per-frame step: every bound member takes its value at the frame
  // time. Overrides call it first.
  TESK_CORE_API virtual void frameBegin(TeskRenderer* renderer);
  virtual void frameEnd(TeskRenderer* renderer) {}
  virtual int setParameter(TeskPluginParameter* param);
  virtual TeskPluginParameter* getParameter(const char* name);

  TeskPluginDesc* desc;
  TeskParameterList* paramList;
};

class TeskPlugin : public Plugin, public TeskPluginInterface {
public:
  explicit TeskPlugin(TeskPluginDesc* desc) : TeskPluginInterface(desc) {}
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginDesc* getPluginDesc() override { return desc; }
  PluginBase* getPlugin() override { return this; }
};

}  // namespace TUtils

// The writable-parameter part of a scene plug-in (EXT_SETTABLE_PARAM,
// 0xBABADED3): another plug-in writes one of its parameters at a time, as if
// the scene had given that value there, so that the plug-in's next
// evaluation at that time (its frameBegin) reads it. The spherical-harmonics
// relight switches lights off through it. Only int and bool parameters are
// writable; a key written into an animated value joins its keys (replacing
// a key at the same time).
//
// Ownership: the core attaches one to every scene plug-in it makes and
// deletes it after the plug-in. Threads: written while nothing evaluates the
// plug-in's parameters (render begin, frame begin).
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"
#include "framework/base/TeskCoreApi.h"

namespace TUtils {

class TeskPluginInterface;

class TESK_CORE_API SettableParamInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_SETTABLE_PARAM; }
  const char* getName() override { return "EXT_SETTABLE_PARAM"; }
  // Writes `value` into the int or bool parameter `name` at `time`: 1 when
  // written, 0 when the plug-in has no such parameter or it is of another type.
  virtual int setParam(const char* name, int value, double time) = 0;
};

class TESK_CORE_API TeskSettableParam final : public SettableParamInterface {
public:
  explicit TeskSettableParam(TeskPluginInterface* plugin) : plugin(plugin) {}
  ~TeskSettableParam() override;
  PluginBase* getPlugin() override { return nullptr; }
  int setParam(const char* name, int value, double time) override;

private:
  TeskPluginInterface* plugin;
};

}  // namespace TUtils

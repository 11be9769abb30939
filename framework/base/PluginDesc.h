// The library protocol: a library's single export getLibDesc answers its
// PluginLibDesc, which hands each plug-in descriptor (one per class) to the
// caller's callback. Descriptors are static objects of the library, alive from
// load to unload; objects are made and deleted through them.
#pragma once
#include "framework/base/PluginBase.h"

namespace TUtils {
class TeskPluginHost;
}

class PluginDesc;

// A plug-in object: interfaces by identifier, the descriptor that made it, and
// the instance identifier and name the manager gives it.
class Plugin : public PluginBase {
public:
  Plugin() = default;
  ~Plugin() override;
  virtual PluginDesc* getPluginDesc() { return nullptr; }
  // Keeps a copy of name (a null name changes nothing).
  virtual void setPluginName(const char* name);
  const char* getPluginName() const { return pluginName; }

  uint64_t instanceId = 0;

private:
  char* pluginName = nullptr;
};

class PluginDesc : public PluginBase {
public:
  virtual int getPluginID() = 0;
  virtual Plugin* newPlugin(TUtils::TeskPluginHost* host) = 0;
  virtual void deletePlugin(Plugin* plugin) = 0;
  virtual int supportsInterface(PluginInterfaceId id) = 0;
  virtual const char* getName() = 0;
  virtual void registerDesc(TUtils::TeskPluginHost* host) {}
  virtual void unregisterDesc(TUtils::TeskPluginHost* host) {}
  virtual const char* getNotice() { return nullptr; }
};

class EnumPluginDescCallback {
public:
  // Nonzero to go on; library descriptors ignore the answer.
  virtual int onDesc(PluginDesc* desc) = 0;

protected:
  ~EnumPluginDescCallback() = default;
};

class PluginLibDesc : public PluginBase {
public:
  virtual const char* getName() = 0;
  virtual const char* getDescription() = 0;
  // Hands every descriptor to cb (when not null); answers their number.
  virtual int enumPluginDescs(EnumPluginDescCallback* cb) = 0;
};

// Destroys an object through its virtual deleting destructor; null is ignored.
template <class T>
inline void deleteThroughDestructor(T* object) {
  delete object;
}

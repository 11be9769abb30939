// Descriptors of a library with several plug-in classes: each descriptor joins
// the library's list when it is constructed (newest first), and the library
// descriptor enumerates the list. Also the one-class and class-template
// descriptors that most libraries need, so that no library writes its own.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskParameterListDesc.h"

#include <initializer_list>

#define TESK_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace TUtils {

struct PluginDescListNode {
  PluginDesc* desc;
  PluginDescListNode* next;
};

// Zero-initialised, so it exists before any static initialiser of the library runs.
struct PluginDescList {
  PluginDescListNode* head;
  int count;

  void add(PluginDesc* desc);
  // Hands every descriptor to cb (when not null), whatever it answers; the count.
  int enumerate(EnumPluginDescCallback* cb) const;
  // Hands the descriptors to cb until it answers 0; the number handed out
  // (the one that stopped the walk included), the count for a null cb.
  int enumerateUntilStopped(EnumPluginDescCallback* cb) const;
  void clear();
};

// The list of the library this code is linked into (each library has its own).
PluginDescList& libraryPluginDescs();

// A library descriptor that enumerates libraryPluginDescs(): every
// descriptor whatever the callback answers, or, built with stopWhenAsked,
// until the callback answers 0 (enumerateUntilStopped).
class ListLibDesc : public PluginLibDesc {
public:
  static constexpr bool stopWhenAsked = true;
  ListLibDesc(const char* name, const char* description, bool stops = false)
      : name(name), description(description), stops(stops) {}
  ~ListLibDesc() override { libraryPluginDescs().clear(); }
  const char* getName() override { return name; }
  const char* getDescription() override { return description; }
  int enumPluginDescs(EnumPluginDescCallback* cb) override {
    return stops ? libraryPluginDescs().enumerateUntilStopped(cb) : libraryPluginDescs().enumerate(cb);
  }

private:
  const char* name;
  const char* description;
  bool stops;
};

// A library descriptor with a single plug-in class.
class SingleLibDesc : public PluginLibDesc {
public:
  SingleLibDesc(const char* name, const char* description, PluginDesc* desc)
      : name(name), description(description), desc(desc) {}
  const char* getName() override { return name; }
  const char* getDescription() override { return description; }
  int enumPluginDescs(EnumPluginDescCallback* cb) override {
    if (cb) cb->onDesc(desc);
    return 1;
  }

private:
  const char* name;
  const char* description;
  PluginDesc* desc;
};

// The descriptor of plug-in class P (constructed as P(desc)): its class
// identifier, type name and the interfaces its objects answer. `joinList`
// adds it to the library's descriptor list. A class that declares its
// parameters (ParamBlock.h) gets its description from its block, and its
// objects' members are bound as they are made.
template <class P>
class PluginClassDesc : public TeskPluginDesc {
public:
  static constexpr int maxInterfaces = 8;

  PluginClassDesc(int id, const char* name, TeskParameterListDesc* params,
                  std::initializer_list<PluginInterfaceId> interfaces, bool joinList = false)
      : TeskPluginDesc(params), id(id), name(name) {
    for (PluginInterfaceId i : interfaces)
      if (numInterfaces < maxInterfaces) this->interfaces[numInterfaces++] = i;
    if (joinList) libraryPluginDescs().add(this);
  }
  PluginClassDesc(int id, const char* name, std::initializer_list<PluginInterfaceId> interfaces, bool joinList = false)
    requires DeclaresParams<P>
      : PluginClassDesc(id, name, &declared, interfaces, joinList) {
    registerParamBlock<P>(declared);
  }
  int getPluginID() override { return id; }
  Plugin* newPlugin(TeskPluginHost* host) override { return newBoundPlugin<P>(this); }
  void deletePlugin(Plugin* plugin) override { delete plugin; }
  int supportsInterface(PluginInterfaceId iid) override {
    for (int i = 0; i < numInterfaces; i++)
      if (interfaces[i] == iid) return 1;
    return 0;
  }
  const char* getName() override { return name; }

private:
  TeskParameterListDesc declared;  // made from P's block, when P declares one
  int id;
  const char* name;
  PluginInterfaceId interfaces[maxInterfaces] = {};
  int numInterfaces = 0;
};

}  // namespace TUtils

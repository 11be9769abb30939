// The object model's two roots. Every object the core talks to is a PluginBase
// that answers roles by 64-bit identifier; every role is a PluginInterface part.
#pragma once
#include <cstdint>

typedef uint64_t PluginInterfaceId;

class PluginBase;

class PluginInterface {
public:
  PluginInterface() = default;
  virtual ~PluginInterface();
  virtual PluginInterfaceId getId() = 0;
  // The object that owns this part; null for parts that belong to nobody.
  virtual PluginBase* getPlugin() = 0;
  virtual const char* getName() { return nullptr; }
  // Hands the part back to its owner (its releaseInterface).
  virtual void release();
  // The instance id of the plug-in object whose part `iface` is (its
  // getPlugin); 0 for null, a part of no plug-in object, or a holder that is
  // no Plugin. Generated real-time names carry it, so that several
  // textures can write into one source.
  static uint32_t getPluginId(PluginInterface* iface);
};

// Keeps a list of attached interface parts; parts that are sub-objects of a
// class are answered by its getInterface override and never attached.
// The list is not locked: attach while building, read while rendering.
class PluginBase {
public:
  PluginBase() = default;
  PluginBase(const PluginBase&) = delete;
  PluginBase& operator=(const PluginBase&) = delete;
  virtual ~PluginBase();
  virtual PluginInterface* getInterface(PluginInterfaceId id);
  virtual void releaseInterface(PluginInterface* iface) {}
  // Links the part in front of the list; owned parts are released with the object.
  virtual int addInterface(PluginInterface* iface, int owned);
  // Unlinks the first node holding the part, without releasing it.
  virtual int removeInterface(PluginInterface* iface);

private:
  struct InterfaceNode {
    PluginInterface* iface;
    int owned;
    InterfaceNode* next;
  };
  static void freeNodes(InterfaceNode* node);
  InterfaceNode* interfaces = nullptr;
};

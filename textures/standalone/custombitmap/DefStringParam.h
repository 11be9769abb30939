// DefStringParam: a self-contained string parameter a plug-in owns and
// hands to a plug-in it creates. It carries its name (copied or shared),
// its value (a heap copy, may be null), and two parts: the settable one
// (EXT_SETTABLE_PARAM), whose string setter replaces the value, and the
// cloneable one (EXT_CLONEABLE_PARAM), which makes an independent copy.
// It answers a single value (count -1) of type code 9 (string); every
// other value query answers zero or null (DefParamBase's type code is
// 10000).
//
// The core's TeskPluginParameter here is a plain value class that carries
// no parts, so the list of the created plug-in gets the value as one
// (toParameter); the parts stay on this object.
//
// Owns its value, and its name when it copied it. One thread at a time.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskPluginParameter;

class DefParamBase : public PluginBase {
public:
  static constexpr int typeString = 9;
  static constexpr int typeBase = 10000;

  virtual const char* getParamName() const { return nullptr; }
  virtual int getCount() const { return -1; }
  virtual int getType() const { return typeBase; }
  virtual int getInt(int, double) const { return 0; }
  virtual float getFloat(int, double) const { return 0; }
  virtual AColor getColor(int, double) const { return AColor(); }
  virtual Vector getVector(int, double) const { return Vector(); }
  virtual const char* getString(int, double) const { return nullptr; }
  virtual PluginBase* getPlugin(int, double) const { return nullptr; }
};

class TeskSettableParamInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_SETTABLE_PARAM; }
  virtual void setString(const char* value, int index, double time) {}
  virtual void setInt(int value, int index, double time) {}
  virtual void setFloat(float value, int index, double time) {}
};

class DefStringParam;
class TeskCloneableParamInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_CLONEABLE_PARAM; }
  // A new parameter of the same name and value; the caller deletes it.
  virtual DefParamBase* clone() = 0;
};

class DefStringParam : public DefParamBase {
public:
  // `copyName`: the name is copied (and freed with this object), else only
  // pointed at (it must outlive this object).
  DefStringParam(const char* name, const char* value, bool copyName);
  ~DefStringParam() override;
  DefStringParam(const DefStringParam&) = delete;
  DefStringParam& operator=(const DefStringParam&) = delete;

  PluginInterface* getInterface(PluginInterfaceId id) override;
  const char* getParamName() const override { return name; }
  int getType() const override { return typeString; }
  const char* getString(int, double) const override { return value; }
  bool ownsName() const { return ownName; }

  // The value as the core's parameter, for a plug-in's list (which owns it);
  // an empty text for a null value.
  TeskPluginParameter* toParameter() const;

private:
  struct Settable : TeskSettableParamInterface {
    explicit Settable(DefStringParam& owner) : owner(owner) {}
    PluginBase* getPlugin() override { return nullptr; }
    void setString(const char* value, int index, double time) override;
    DefStringParam& owner;
  };
  struct Cloneable : TeskCloneableParamInterface {
    explicit Cloneable(DefStringParam& owner) : owner(owner) {}
    PluginBase* getPlugin() override { return nullptr; }
    DefParamBase* clone() override;
    DefStringParam& owner;
  };

  bool ownName;
  const char* name;
  Settable settable{*this};
  Cloneable cloneable{*this};
  char* value = nullptr;
};

}  // namespace TUtils

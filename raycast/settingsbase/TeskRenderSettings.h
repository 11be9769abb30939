// The base of the render-settings plug-ins: a TeskPlugin with a
// RenderSettingsInterface part, through which the core has the object copy
// its evaluated parameters into the sequence data (once per render) and the
// frame data (once per frame). setupSequenceData evaluates the parameters at
// time 0; setupFrameData writes what that evaluation left in the members.
// Each class declares its parameters in a block (framework/ParamBlock.h);
// isGiven(*this, member) tells whether the scene gave a member's parameter.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CharString.h"
#include "framework/base/TeskPlugin.h"

namespace TUtils {

class TeskSequenceData;
class TeskFrameData;

class RenderSettingsInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_RENDER_SETTINGS; }
  const char* getName() override { return nullptr; }
  virtual void setupSequenceData(TeskSequenceData& sdata) = 0;
  virtual void setupFrameData(TeskFrameData& fdata) {}
};

// Lets a camera object have the settings set up a projection directly.
class TeskSetupForProjectionInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_TESK_SETUP_FOR_PROJECTION; }
  const char* getName() override { return "EXT_TESK_SETUP_FOR_PROJECTION"; }
  virtual void setupSequenceData(TeskSequenceData& sdata) = 0;
  virtual void setupFrameData(TeskFrameData& fdata) = 0;
};

class TeskRenderSettings : public TeskPlugin, public RenderSettingsInterface {
public:
  explicit TeskRenderSettings(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

protected:
  // Evaluates every bound member at time 0 and the origin.
  void evaluateParams();
};

// The copy of a bound string whose text the core keeps: renewed at each
// setupSequenceData, so the text stays valid until the next one even when
// the bound string changes meanwhile.
class HeldString {
public:
  // Takes a reference on the bound string's current buffer; its text or null.
  const char* renew(const CharString& bound) {
    held = bound;
    return held.ptr();
  }
  const char* ptr() const { return held.ptr(); }

private:
  CharString held;
};

// A line for the sequence data's progress and log object, when it has one.
void reportWarning(TeskSequenceData& sdata, const char* text);

}  // namespace TUtils

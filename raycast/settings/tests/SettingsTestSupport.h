// Shared by the settings tests: the settings library and the scene stand-ins
// loaded with dlopen, objects made through their descriptors, parameter
// values, and the render and frame calls in the core's order.
#pragma once
#include "platform/testing/LoadedLibrary.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace settingstest {

using namespace TUtils;

inline LoadedLibrary& settingsLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_Settings.so");
  return lib;
}

inline LoadedLibrary& scenePlugins() {
  static LoadedLibrary lib(testPluginPath("SettingsTestPlugins"));
  return lib;
}

// A plug-in object made by its descriptor and deleted by it.
class Object {
public:
  Object(LoadedLibrary& lib, const char* type) : desc(lib.find(type)) {
    if (desc) plugin = desc->newPlugin(nullptr);
  }
  ~Object() {
    if (desc) desc->deletePlugin(plugin);
  }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  bool ok() const { return plugin != nullptr; }
  Plugin* get() const { return plugin; }
  TeskPluginInterface* tesk() const {
    return static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  }
  RenderSettingsInterface* settings() const {
    return static_cast<RenderSettingsInterface*>(plugin->getInterface(EXT_RENDER_SETTINGS));
  }
  void set(const char* name, const TeskParamValue& value) const {
    tesk()->setParameter(new TeskPluginParameter(name, value));
  }
  void setKeys(const char* name, std::vector<TeskPluginParameter::Key> keys) const {
    tesk()->setParameter(new TeskPluginParameter(name, std::move(keys)));
  }

  PluginDesc* desc;
  Plugin* plugin = nullptr;
};

inline Object* settingsObject(const char* type) { return new Object(settingsLibrary(), type); }

inline TeskParamValue I(int v) { return TeskParamValue::ofInt(v); }
inline TeskParamValue F(double v) { return TeskParamValue::ofFloat(v); }
inline TeskParamValue B(bool v) { return TeskParamValue::ofBool(v); }
inline TeskParamValue C(float r, float g, float b) { return TeskParamValue::ofColor(Color(r, g, b)); }
inline TeskParamValue V(float x, float y, float z) { return TeskParamValue::ofVector(Vector(x, y, z)); }
inline TeskParamValue S(const char* s) { return TeskParamValue::ofText(s); }
inline TeskParamValue P(PluginBase* p) { return TeskParamValue::ofPlugin(p); }
inline TeskParamValue L(std::vector<TeskParamValue> items) { return TeskParamValue::ofList(std::move(items)); }

typedef std::vector<std::pair<const char*, TeskParamValue>> Params;

// One row of a class's table: parameters to give, the records to prepare,
// and what the records must hold after the render and frame set-up.
struct Case {
  const char* label;
  Params params;
  std::function<void(TeskRenderer&)> preset;
  std::function<void(TeskRenderer&, Object&)> check;
};

// renderBegin, frameBegin, setupSequenceData, setupFrameData.
inline void beginRenderAndFrame(Object& o, TeskRenderer& r) {
  o.tesk()->renderBegin(&r);
  o.tesk()->frameBegin(&r);
  o.settings()->setupSequenceData(r.getSequenceData());
  o.settings()->setupFrameData(r.getFrameData());
}

inline void endFrameAndRender(Object& o, TeskRenderer& r) {
  o.tesk()->frameEnd(&r);
  o.tesk()->renderEnd(&r);
}

// The warnings a settings plug-in wrote, in order.
inline std::vector<std::string> warnings(const RecordingProgress& log) {
  std::vector<std::string> lines;
  for (const auto& e : log.entries())
    if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) lines.push_back(e.text);
  return lines;
}

inline void runCases(const char* type, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(type) + ": " + c.label);
    Object o(settingsLibrary(), type);
    ASSERT_TRUE(o.ok());
    for (const auto& p : c.params) o.set(p.first, p.second);
    TeskRenderer r;
    if (c.preset) c.preset(r);
    beginRenderAndFrame(o, r);
    c.check(r, o);
    endFrameAndRender(o, r);
  }
}

// A field that one parameter feeds, read back as a number.
struct Field {
  const char* param;
  std::function<double(TeskRenderer&)> get;
};

// Gives every parameter a value of its own (bools the opposite of their
// default) and checks that each lands in its field: a swapped, missing or
// narrowed copy shows as a mismatch naming the parameter.
void checkEachParameterReachesItsField(const char* type, const std::vector<Field>& fields,
                                       const std::function<void(TeskRenderer&)>& preset = nullptr);

}  // namespace settingstest

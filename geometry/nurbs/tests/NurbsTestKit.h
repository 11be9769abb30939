// Test fixture: NURBS plug-ins made in-process from the library's own
// descriptors (the kit tesk_nurbs), with a renderer whose log records their
// warnings, parameter values built from short literals, and the debugger
// output captured. One test thread; the fixture owns every object it makes.
#pragma once
#include "framework/PluginDescList.h"
#include "framework/base/MemoryDiagnostics.h"
#include "geometry/nurbs/GeomStaticNURBS.h"
#include "geometry/nurbs/NURBSCurvePlugin.h"
#include "geometry/nurbs/NURBSTrimmingRegionPlugin.h"
#include "geometry/nurbs/NurbsDescriptors.h"
#include "geometry/nurbs/TrimsComplexPlugin.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <string>
#include <vector>

namespace TUtils::Testing {

// The descriptor of the library's class `type`, or null.
inline PluginDesc* nurbsDesc(const char* type) {
  struct Find : EnumPluginDescCallback {
    const char* type;
    PluginDesc* found = nullptr;
    // The return value is the same for a match and a miss, so a match is only noted in found. If
    // two visited descriptors had the same name, the later one would be returned.
    int onDesc(PluginDesc* d) override {
      if (std::string(d->getName()) == type) found = d;
      return 1;
    }
  } find;
  // The member has no initializer, so it must be set before the enumeration, whose callback
  // compares every name with it.
  find.type = type;
  nurbsLibDesc()->enumPluginDescs(&find);
  return find.found;
}

// Values.
inline TeskParamValue list(std::vector<TeskParamValue> items) { return TeskParamValue::ofList(std::move(items)); }
inline TeskParamValue vectors(const std::vector<Vector>& v) {
  std::vector<TeskParamValue> items;
  for (const Vector& x : v) items.push_back(TeskParamValue::ofVector(x));
  return list(std::move(items));
}
inline TeskParamValue floats(const std::vector<double>& v) {
  std::vector<TeskParamValue> items;
  for (double x : v) items.push_back(TeskParamValue::ofFloat(x));
  return list(std::move(items));
}
inline TeskParamValue ints(const std::vector<int>& v) {
  std::vector<TeskParamValue> items;
  for (int x : v) items.push_back(TeskParamValue::ofInt(x));
  return list(std::move(items));
}
inline TeskParamValue plugins(const std::vector<PluginBase*>& v) {
  std::vector<TeskParamValue> items;
  for (PluginBase* x : v) items.push_back(TeskParamValue::ofPlugin(x));
  return list(std::move(items));
}
// Rows of `width` vectors (row i, column j: (i, j, 0)) and of weights 1.
inline TeskParamValue cvRows(int rows, int width) {
  std::vector<TeskParamValue> out;
  for (int i = 0; i < rows; i++) {
    std::vector<Vector> row;
    for (int j = 0; j < width; j++) row.push_back(Vector(float(i), float(j), 0));
    out.push_back(vectors(row));
  }
  return list(std::move(out));
}
// One row of ones per entry, so rows may differ in length: {2, 3} gives [[1, 1], [1, 1, 1]]. The
// parentheses choose the vector constructor taking a count and a value. A width must not be
// negative, since the cast to size_t would turn it into a huge count.
inline TeskParamValue weightRows(const std::vector<int>& widths) {
  std::vector<TeskParamValue> out;
  for (int w : widths) out.push_back(floats(std::vector<double>(size_t(w), 1.0)));
  return list(std::move(out));
}

// Makes plug-ins through their descriptors and remembers each one in creation order; the frame
// calls and the cleanup walk that record. Copying is disabled because two copies would delete the
// same plug-ins, and a copied renderer could still point at the first object's log.
class NurbsObjects {
public:
  NurbsObjects() { renderer.getSequenceData().progress = &log; }
  // Deletes in reverse order of creation, so a plug-in made later goes before the earlier ones it
  // may refer to. The renderer and the log still exist here, as members are destroyed after this
  // body.
  ~NurbsObjects() {
    for (auto it = made.rbegin(); it != made.rend(); ++it) it->first->deletePlugin(it->second);
  }
  NurbsObjects(const NurbsObjects&) = delete;
  NurbsObjects& operator=(const NurbsObjects&) = delete;

  // Returns null, and records nothing, when the type is unknown or its descriptor makes no
  // plug-in. The cast is unchecked: P has to be the class that the descriptor of this type
  // creates.
  template <class P>
  P* make(const char* type, const char* name) {
    PluginDesc* desc = nurbsDesc(type);
    Plugin* plugin = desc ? desc->newPlugin(nullptr) : nullptr;
    if (!plugin) return nullptr;
    plugin->setPluginName(name);
    made.push_back({desc, plugin});
    return static_cast<P*>(plugin);
  }
  GeomStaticNURBS* surface(const char* name = "surface") { return make<GeomStaticNURBS>("GeomStaticNURBS", name); }
  // Sets only the points and the boundary flag, the flag as a list of one as in the scene files;
  // degree and knots stay unset until the caller adds them.
  NURBSCurvePlugin* curve(const char* name, const std::vector<Vector>& cvs, bool boundary) {
    auto* c = make<NURBSCurvePlugin>("NURBSCurve", name);
    set(c, "cvs", vectors(cvs));
    set(c, "boundary", list({TeskParamValue::ofBool(boundary)}));
    return c;
  }
  NURBSTrimmingRegionPlugin* region(const char* name) {
    return make<NURBSTrimmingRegionPlugin>("TrimmingRegion", name);
  }
  // All three lists are passed on flat and are not checked against each other here.
  TrimsComplexPlugin* complex(const char* name, const std::vector<int>& count, const std::vector<double>& cvs,
                              const std::vector<double>& knots) {
    auto* t = make<TrimsComplexPlugin>("TrimmingRegionsComplex", name);
    set(t, "count", ints(count));
    set(t, "cvs", floats(cvs));
    set(t, "knots", floats(knots));
    return t;
  }

  static void set(TeskPlugin* plugin, const char* name, const TeskParamValue& v) {
    plugin->setParameter(new TeskPluginParameter(name, v));
  }
  // Keyed form, for a value that changes over the frame's times.
  static void set(TeskPlugin* plugin, const char* name, std::vector<TeskPluginParameter::Key> keys) {
    plugin->setParameter(new TeskPluginParameter(name, std::move(keys)));
  }

  // frameBegin on every object, in the order they were made (as the core
  // does before any geometry compiles).
  void frameBegin() {
    for (auto& [desc, plugin] : made)
      static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN))->frameBegin(&renderer);
  }
  // Runs in creation order too, not reversed.
  void frameEnd() {
    for (auto& [desc, plugin] : made)
      static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN))->frameEnd(&renderer);
  }
  // Filters the whole log, which is not cleared between frames, so a second call also returns the
  // earlier warnings.
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) out.push_back(e.text);
    return out;
  }

  TeskRenderer renderer;
  RecordingProgress log;

private:
  // The descriptor is kept beside its plug-in because deletePlugin is called on the one that made
  // it.
  std::vector<std::pair<PluginDesc*, Plugin*>> made;
};

// Collects the debugger output while it lives.
class DebugOutputCapture {
public:
  // Only one capture should live at a time: a second would clear the text of the first, and its
  // end would remove the sink for both.
  DebugOutputCapture() {
    text().clear();
    setDebugOutputSink([](const char* s) { text() += s; });
  }
  ~DebugOutputCapture() { setDebugOutputSink(nullptr); }
  static std::string& text() {
    // Static, so the sink reaches it without a capture object and the text can still be read after
    // the capture ends, until the next one clears it.
    static std::string captured;
    return captured;
  }
};

}  // namespace TUtils::Testing

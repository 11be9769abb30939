// Test support: the front end and machine initialised once, objects of the
// GLSL classes made in process and deleted at the end of a test, the
// debugger output caught, and hostprobe over the build's host plug-ins.
#pragma once
#include "framework/base/MemoryDiagnostics.h"
#include "glsl/host/TeskGLSLClasses.h"
#include "glsl/shadervm/ShaderVM.h"
#include "platform/glslfront/ShaderLang.h"
#include "platform/core/ProgressCallback.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/host/trender/TeskProgressCallback.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

inline const std::string kTweaksShader = std::string(GLSL_HOST_TEST_DATA) + "/tweaks.frag";

inline void initialiseShaderServices() {
  static bool done = [] {
    glslfront::ShSyncInitialize();
    vmInitialize();
    return true;
  }();
  (void)done;
}

// The debugger output while it lives.
struct DebugCapture {
  static std::string& text() {
    static std::string t;
    return t;
  }
  DebugCapture() {
    text().clear();
    TUtils::setDebugOutputSink([](const char* s) { text() += s; });
  }
  ~DebugCapture() { TUtils::setDebugOutputSink(nullptr); }
  // How often `line` was written.
  static int count(const std::string& line) {
    int n = 0;
    for (size_t p = text().find(line); p != std::string::npos; p = text().find(line, p + 1)) n++;
    return n;
  }
};

// The error and warning lines of the render's log while it lives.
struct LogCapture : TUtils::ProgressCallback {
  std::string errors, warnings;
  LogCapture() { TUtils::setTeskProgress(this); }
  ~LogCapture() override { TUtils::setTeskProgress(nullptr); }
  void writeLine(LineKind kind, int, const char* text) override {
    if (kind == lineError) errors += text;
    if (kind == lineWarning) warnings += text;
  }
};

template <class T>
struct Owned {
  T* obj;
  Owned() : obj(new T) { initialiseShaderServices(); }
  explicit Owned(T* o) : obj(o) {}
  ~Owned() {
    if (obj) obj->DeleteMe();
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  T* operator->() const { return obj; }
};

inline const std::string kGLSLHostLibrary = std::string(TESK_HOST_PLUGIN_DIR) + "/teskglsl2011.so";

// teskglsl2011.so loaded once by the host's loader, for every test of the program.
inline HostPluginManager& glslHostLibrary() {
  static HostPluginManager* m = [] {
    auto* pm = new HostPluginManager;  // lives to the end: objects of tests may outlive a test
    std::ostringstream log;
    EXPECT_TRUE(pm->loadLibrary(kGLSLHostLibrary, log)) << log.str();
    EXPECT_EQ(log.str(), "");
    return pm;
  }();
  return *m;
}

inline std::string runHostprobe(const std::string& args, int& status) {
  return runCommand(std::string(TESK_BIN_DIR) + "/hostprobe -plugindir " + TESK_HOST_PLUGIN_DIR + " " + args, status);
}

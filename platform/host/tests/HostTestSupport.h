// Test support: the test host library (or another of the build) loaded
// through the host's loader,
// objects of its classes made by class name, their test state, and a run of
// a program with its output.
#pragma once
#include "platform/host/HostPluginManager.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/tests/RunCommand.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/testplugins/hosttest/TestHostState.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

inline HostPluginManager& testHostLibrary() {
  static HostPluginManager* m = [] {
    auto* pm = new HostPluginManager;  // lives to the end: objects of tests may outlive a test
    std::ostringstream log;
    pm->loadFolder(TESK_HOST_TEST_PLUGIN_DIR, log);
    EXPECT_EQ(log.str(), "");
    return pm;
  }();
  return *m;
}

// A host library of the build (a full path) loaded once through the host's
// loader, for the tests of that library.
inline HostPluginManager& loadedHostLibrary(const std::string& path) {
  static auto* loaded = new std::map<std::string, HostPluginManager*>;  // objects of tests may outlive a test
  HostPluginManager*& m = (*loaded)[path];
  if (!m) {
    m = new HostPluginManager;
    std::ostringstream log;
    EXPECT_TRUE(m->loadLibrary(path, log)) << log.str();
  }
  return *m;
}

// A new object of the class (null when the class is missing).
inline ReferenceTarget* makeHostObject(const char* cls) {
  const HostClass* c = testHostLibrary().registry().find(cls);
  if (!c) return nullptr;
  Animatable* a = c->desc->Create(FALSE);
  return a && a->IsRefTarget() ? static_cast<ReferenceTarget*>(a) : nullptr;
}

inline TestHostState* hostState(Animatable* obj) {
  return static_cast<TestHostState*>(obj->GetInterface(TEST_HOST_STATE_INTERFACE));
}

// Deletes the object when the test ends.
struct HostObject {
  ReferenceTarget* obj;
  explicit HostObject(const char* cls) : obj(makeHostObject(cls)) {}
  explicit HostObject(ReferenceTarget* o) : obj(o) {}
  ~HostObject() {
    if (obj) obj->DeleteMe();
  }
  HostObject(const HostObject&) = delete;
  HostObject& operator=(const HostObject&) = delete;
  IParamBlock2* block() const { return obj->GetParamBlock(0); }
  TestHostState* state() const { return hostState(obj); }
};


// The entry points of a host library of the build (a full path), loaded
// as the host does: its description, its classes in table order (null past
// them) and the host's version.
inline void expectHostEntryPoints(const std::string& path, const char* description,
                                  const std::vector<Class_ID>& classes) {
  void* so = dlopen(path.c_str(), RTLD_NOW);
  ASSERT_TRUE(so) << path;
  auto describe = reinterpret_cast<const char* (*)()>(dlsym(so, "LibDescription"));
  auto count = reinterpret_cast<int (*)()>(dlsym(so, "LibNumberClasses"));
  auto classAt = reinterpret_cast<ClassDesc* (*)(int)>(dlsym(so, "LibClassDesc"));
  auto version = reinterpret_cast<ULONG (*)()>(dlsym(so, "LibVersion"));
  EXPECT_TRUE(describe && count && classAt && version) << path;
  if (describe && count && classAt && version) {
    EXPECT_STREQ(describe(), description);
    EXPECT_EQ(count(), int(classes.size()));
    for (size_t i = 0; i < classes.size(); i++) {
      ClassDesc* d = classAt(int(i));
      EXPECT_TRUE(d && d->ClassID() == classes[i]) << "class " << i;
    }
    EXPECT_EQ(classAt(int(classes.size())), nullptr);
    EXPECT_EQ(version(), ULONG(VERSION_3DSMAX));
  }
  dlclose(so);
}

inline std::string hostprobe(const std::string& args, int& status) {
  return runCommand(std::string(TESK_BIN_DIR) + "/hostprobe -plugindir " + TESK_HOST_TEST_PLUGIN_DIR + " " + args, status);
}

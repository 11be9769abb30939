// Test support for a host library of the build's host plug-in folder
// (TESK_HOST_PLUGIN_DIR): the library loaded once per test program through
// the host's loader, and runs of hostprobe on that folder.
#pragma once
#include "platform/host/HostPluginManager.h"
#include "platform/host/tests/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include <sys/wait.h>

// The host's loader holding the library `file`, loaded on the first call (one
// library per test program).
inline HostPluginManager& hostLibrary(const std::string& file) {
  static HostPluginManager* m = [&] {
    auto* pm = new HostPluginManager;  // objects of tests may outlive a test
    std::ostringstream log;
    EXPECT_TRUE(pm->loadLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/" + file, log)) << log.str();
    return pm;
  }();
  return *m;
}

// hostprobe with the host plug-in folder and `args`: its standard output
// and error, and its exit status.
inline std::string hostprobe(const std::string& args, int& status) {
  return runCommand(std::string(TESK_BIN_DIR) + "/hostprobe -plugindir " + TESK_HOST_PLUGIN_DIR + " " + args, status);
}

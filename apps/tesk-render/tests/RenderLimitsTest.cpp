// tesk-render under the system's limits, each run in a child under prlimit:
// the render threads cannot start, or a plug-in's allocation fails inside a
// frame. Each ends with one line saying why and exit status 1, never a
// signal. The sanitizers' shadow memory rules out an address-space limit in
// the test build, so there a thread stack larger than any memory stands in
// for it (the threads take their stack size from the stack limit); a build
// without sanitizers also runs the address-space limits themselves.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace TUtils;

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESK_SHADOW_MEMORY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TESK_SHADOW_MEMORY 1
#endif

// Standard error without the sanitizer's own note of a failed allocation and
// the framework's heap diagnostics, which go to its debug output (standard
// error here) before the failure is thrown.
std::string withoutDiagnostics(const std::string& errors) {
  std::istringstream in(errors);
  std::string line, kept;
  while (std::getline(in, line))
    if (line.find("WARNING: AddressSanitizer failed to allocate") == std::string::npos &&
        line.rfind("[operator new] ", 0) != 0 && line.rfind("[getFreeHeapMemory] ", 0) != 0)
      kept += line + "\n";
  return kept;
}

TEST(RenderLimitsTest, EachLimitEndsTheRenderWithOneLine) {
  TempFolder dir;
  const std::string out = dir.file("out.png");
  auto scene = [&](const std::string& plugins) {
    static int scenes = 0;
    return dir.write("scene" + std::to_string(scenes++) + ".json", R"({"render": {"width": 8, "height": 6, "samples": 1, "output": ")" + out + R"("},
      "plugins": [{"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1]}})" + plugins + "]}");
  };
  const std::string render = std::string(TESK_BIN_DIR) + "/tesk-render -q -plugindir \"" + TESK_PLUGIN_DIR + ";" +
                             TESK_TEST_PLUGIN_DIR + "\" ";
  const std::string hugeStacks = "prlimit --stack=1099511627776 ";  // 1 TiB a thread
#ifdef TESK_SHADOW_MEMORY
  // The sanitizer's allocator refuses what the limit would (and returns null, as malloc does).
  const std::string memoryLimit = "env ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=1024 ";
#else
  const std::string memoryLimit = "prlimit --as=2048000000 ";
#endif
  const std::string allocation = R"(, {"type": "TestAllocation", "name": "table", "params": {"megabytes": MB}})";
  auto asking = [&](const char* mb) {
    std::string a = allocation;
    return a.replace(a.find("MB"), 2, mb);
  };
  struct Case {
    const char* what;
    std::string command;
    std::string message;  // empty: the scene renders
  } cases[] = {
      {"the threads start", render + "-threads 8 " + scene(""), ""},
      {"no thread can start", hugeStacks + render + "-threads 8 " + scene(""),
       "the system cannot start the render threads ("},
      {"one thread cannot start either", hugeStacks + render + "-threads 1 " + scene(""),
       "the system cannot start the render threads ("},
      {"a plug-in's allocation that the allocator serves", render + scene(asking("1")), ""},
      {"a plug-in's allocation beyond the memory limit", memoryLimit + render + scene(asking("3000")),
       ": out of memory while rendering (plugin \"table\"): Memory allocation failure; 3145728000 bytes requested; "},
#ifndef TESK_SHADOW_MEMORY
      {"1024 threads in 4 GB", "prlimit --as=4096000000 " + render + "-threads 1024 " + scene(""), "?"},
      {"8 threads in 60 MB", "prlimit --as=61440000 " + render + "-threads 8 " + scene(""), "?"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(out);
    const RunResult r = runProgram(c.command);
    const std::string errors = withoutDiagnostics(r.errors);
    EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
    if (c.message.empty()) {
      EXPECT_EQ(r.exitCode, 0) << errors;
      EXPECT_EQ(errors, "");
      EXPECT_TRUE(std::filesystem::exists(out));
      continue;
    }
    if (c.message == "?") {
      // A real limit may leave enough to render, on fewer threads: then a warning; else one line.
      EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.exitCode << " " << errors;
      if (r.exitCode == 1) EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
      continue;
    }
    EXPECT_EQ(r.exitCode, 1) << errors;
    EXPECT_EQ(errors.rfind("tesk-render: ", 0), 0u) << errors;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace

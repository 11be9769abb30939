// A test that needs the shared data, run as its own program: without the
// data it skips, saying where it looked, unless CI is set, where it fails
// with a message that names the missing folder; with the data it runs.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct ProbeRun {
  int exitCode;
  std::string output;
};

ProbeRun runProbe(const std::string& command) {
  ProbeRun r{-1, {}};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) r.output.append(buf, n);
  const int status = pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(TestData, MissingDataSkipsButFailsInCI) {
  const struct Case {
    const char* what;
    const char* probe;
    const char* environment;  // for env(1)
    bool passes;
    const char* says;  // a piece of the output
  } cases[] = {
      {"no data, CI unset", PROBE_MISSING, "-u CI", true, "no shared test data in "},
      {"no data, CI=false", PROBE_MISSING, "CI=false", true, "[  SKIPPED ] Probe.NeedsSharedData"},
      {"no data, CI=true", PROBE_MISSING, "CI=true", false, "the shared test data is missing: no folder "},
      {"no data, CI=1", PROBE_MISSING, "CI=1", false, "[  FAILED  ] Probe.NeedsSharedData"},
      {"data, CI=true", PROBE_PRESENT, "CI=true", true, "[       OK ] Probe.NeedsSharedData"},
      {"data, CI unset", PROBE_PRESENT, "-u CI", true, "[       OK ] Probe.NeedsSharedData"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProbeRun r = runProbe(std::string("env ") + c.environment + " '" + c.probe + "'");
    EXPECT_EQ(r.exitCode == 0, c.passes) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    if (!c.passes) {
      // The message names the folder it looked for.
      EXPECT_NE(r.output.find("no-such-data/meshes"), std::string::npos) << r.output;
    }
  }
}

}  // namespace

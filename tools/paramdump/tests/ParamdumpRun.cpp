/*
 * Runs the built program through the shell, collecting its standard output until the pipe closes
 * and then its exit status, and fills scratch folders with links for such runs to load from.
 */
#include "tools/paramdump/tests/ParamdumpRun.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

RunResult runParamdump(const std::vector<std::string>& args, const char* pluginsEnv) {
  // Null removes a value inherited from the test's own environment; an empty string sets the
  // variable to nothing.
  std::string command = pluginsEnv ? "TESK_PLUGINS_x64='" + std::string(pluginsEnv) + "' " : "env -u TESK_PLUGINS_x64 ";
  command += "'" PARAMDUMP_PATH "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>/dev/null";
  RunResult run{"", -1};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) run.out.append(buf, n);
  int status = pclose(pipe);
  // A program ended by a signal has no exit status and gives -1, as a failed popen does.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

PluginFolder::PluginFolder(std::initializer_list<std::string> libraries) {
  char pattern[] = "/tmp/paramdump-programs-XXXXXX";
  path = mkdtemp(pattern);
  for (const std::string& library : libraries)
    std::filesystem::create_symlink(library, std::filesystem::path(path) / std::filesystem::path(library).filename());
}

PluginFolder::~PluginFolder() { std::filesystem::remove_all(path); }

// Test helpers: paramdump run as users run it (the built program, its output
// and exit status), and a scratch plug-in folder that holds links to chosen
// libraries only, so that other libraries of the build do not change a listing.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

struct RunResult {
  std::string out;
  int exitCode;
};

// Runs paramdump with the arguments (each quoted) and, when given,
// TESK_PLUGINS_x64; standard error is dropped.
RunResult runParamdump(const std::vector<std::string>& args, const char* pluginsEnv = nullptr);

class PluginFolder {
public:
  // Links each library (a full path) into a fresh folder under /tmp.
  explicit PluginFolder(std::initializer_list<std::string> libraries);
  ~PluginFolder();
  PluginFolder(const PluginFolder&) = delete;
  PluginFolder& operator=(const PluginFolder&) = delete;

  std::string path;
};

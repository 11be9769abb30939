// Runs a shell command for the host tests (hostprobe, mostly): its standard
// output and error in one text, and its exit status.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/wait.h>

// The lines the host hair loader's notification writes to the debug output
// when its library loads and unloads: every hostprobe over the host plug-in
// folder prints them, whatever it is asked, so a test of another library's
// answer leaves them out (the loader's own tests read them in process).
inline void dropHairLoaderLines(std::string& out) {
  for (const char* line : {"HairTrRenderNotify -- register\n", "HairTrRenderNotify -- unregister\n"})
    for (size_t at; (at = out.find(line)) != std::string::npos;) out.erase(at, std::strlen(line));
}

// Runs a shell command; its standard output and error, and its exit status.
inline std::string runCommand(const std::string& command, int& status) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int raw = pclose(p);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  dropHairLoaderLines(out);
  return out;
}

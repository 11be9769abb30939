// A GLSL fragment shader through the project's own road: compiled with
// glslc-tesk and run once with vmrun (both from TESK_BIN_DIR), the colour it
// writes read back. For the tests of what generates shader text.
#pragma once
#include "platform/testing/TempFolder.h"

#include <cstdio>
#include <string>

namespace TUtils {

// The standard output of a command, "failed: " in front when it fails.
inline std::string commandOutput(const std::string& command) {
  std::string text;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof(buffer), p)) text += buffer;
    if (pclose(p) != 0) text = "failed: " + text;
  }
  return text;
}

// glslc-tesk's messages for `source` written to dir as `name`.frag (empty
// when it compiled); the archive is `name`.pfrag.
inline std::string compileFragmentShader(const TempFolder& dir, const std::string& name, const std::string& source) {
  const std::string file = dir.write(name + ".frag", source);
  return commandOutput(std::string(TESK_BIN_DIR) + "/glslc-tesk " + file + " -o " + dir.file(name + ".pfrag") + " 2>&1");
}

// The colour vmrun reports for a compiled `name`.pfrag; false, with the
// run's output in `message`, when it reports none.
inline bool runFragmentShader(const TempFolder& dir, const std::string& name, float colour[4], std::string& message) {
  message = commandOutput(std::string(TESK_BIN_DIR) + "/vmrun " + dir.file(name + ".pfrag"));
  const size_t at = message.find("colour ");
  return at != std::string::npos &&
         std::sscanf(message.c_str() + at, "colour %f %f %f %f", &colour[0], &colour[1], &colour[2], &colour[3]) == 4;
}

}  // namespace TUtils

/*
 * Runs Blender as a child process on one scene and collects its results through files in the
 * caller's folder. The script is told where to put the image and the time, and both are read only
 * after the process has ended well. A missing program, a failed run or unreadable results fill the
 * failure text.
 */
#include "apps/tesk-render/bench/CyclesPeer.h"

#include "platform/testing/BenchProcess.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace TUtils {

namespace {

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  // Empty PATH entries, which a shell takes as the current folder, are skipped.
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

// The log's last line that says something, for a failure's message.
std::string lastLine(const std::string& log) {
  std::ifstream in(log);
  std::string line, last;
  while (std::getline(in, line))
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
  return last;
}

}  // namespace

PeerRender renderWithCycles(const std::string& scene, int threads, const TempFolder& dir) {
  PeerRender r;
  if (!onPath("blender")) {
    r.failure = "blender is not installed (scripts/bench-peer-deps installs it)";
    return r;
  }
  const std::string image = dir.file("cycles.exr"), seconds = dir.file("cycles-seconds.txt"),
                    log = dir.file("blender.log");
  const pid_t pid = spawnProcess({"blender", "-b", "--factory-startup", "--python",
                                  TESK_SOURCE_DIR "/apps/tesk-render/bench/cycles_scene.py", "--", scene, image,
                                  std::to_string(threads), seconds},
                                 log);
  if (!endedWell(pid)) {
    r.failure = "blender failed: " + lastLine(log);
    return r;
  }
  std::ifstream in(seconds);
  std::string error;
  // The time is read first: without it the image is not tried, error stays empty and the message
  // carries no detail.
  if (!(in >> r.seconds) || !readEXR(image, r.image, error))
    r.failure = "blender ended but left no render time or image" + (error.empty() ? "" : ": " + error);
  return r;
}

}  // namespace TUtils

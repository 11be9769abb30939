// An X display of the test's own: an Xvfb server (a black root of 640 x 480,
// no TCP) that picks a free display number itself and says it through a
// pipe, so that tests started side by side never race for one; DISPLAY
// names it until the object goes, which stops the server. A missing Xvfb is
// a failure that says so (scripts/install-deps installs xvfb), never a skip.
// Screenshots: the whole screen through xwd, converted with netpbm to a PPM
// the test can read and a PNG to look at.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace TUtils {

class XvfbDisplay {
public:
  static constexpr int kStartSeconds = 20;

  XvfbDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                          "-br", "-noreset", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      close(fds[0]);
      server = 0;
      problem = "Xvfb cannot be started (scripts/install-deps installs xvfb)";
      return;
    }
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    char c;
    while (poll(&wait, 1, kStartSeconds * 1000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      problem = "Xvfb gave no display number within " + std::to_string(kStartSeconds) + " s";
      return;
    }
    name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
  }
  ~XvfbDisplay() {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool ok() const { return !name.empty(); }
  const std::string& why() const { return problem; }
  const std::string& display() const { return name; }

  // The screen as `stem`.ppm and `stem`.png; false when a tool failed.
  bool screenshot(const std::string& stem) const {
    const std::string command = "xwd -root -silent -display " + name + " | xwdtopnm 2>/dev/null > '" + stem +
                                ".ppm' && pnmtopng < '" + stem + ".ppm' 2>/dev/null > '" + stem + ".png'";
    return std::system(command.c_str()) == 0;
  }

private:
  pid_t server = 0;
  std::string name;
  std::string problem;
};

// Whether a binary PPM (P6, one or two bytes a sample) that `screenshot`
// wrote shows at least `wanted` distinct colours (a screen with a window on
// it shows several: the black root alone is one).
inline bool screenshotShowsColours(const std::string& ppm, size_t wanted) {
  std::ifstream in(ppm, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 0;
  in >> magic >> width >> height >> maximum;
  in.get();
  if (!in || magic != "P6" || maximum <= 0 || maximum > 65535 || width <= 0 || height <= 0) return false;
  const size_t pixelBytes = maximum > 255 ? 6 : 3;
  std::vector<char> pixels(pixelBytes * size_t(width) * size_t(height));
  if (!in.read(pixels.data(), long(pixels.size()))) return false;
  std::vector<std::string> seen;
  for (size_t at = 0; at < pixels.size() && seen.size() < wanted; at += pixelBytes) {
    const std::string pixel(pixels.data() + at, pixelBytes);
    if (std::find(seen.begin(), seen.end(), pixel) == seen.end()) seen.push_back(pixel);
  }
  return seen.size() >= wanted;
}

}  // namespace TUtils

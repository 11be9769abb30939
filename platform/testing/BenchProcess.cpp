/*
 * Starts programs by fork and exec and times a batch of them on a monotonic clock. All are started
 * before the first wait, so they overlap. Each is then waited for even after another has failed,
 * so no child is left unreaped.
 */
#include "platform/testing/BenchProcess.h"

#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TUtils {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

pid_t spawnProcess(const std::vector<std::string>& argv, const std::string& output) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY), out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execvp(args[0], args.data());
    // Reached only if execvp failed. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and 127 makes endedWell false.
    _exit(127);
  }
  return pid;
}

bool endedWell(pid_t pid) {
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double runTimedTogether(const std::vector<std::vector<std::string>>& commands) {
  const double start = now();
  std::vector<pid_t> pids;
  for (const std::vector<std::string>& argv : commands) pids.push_back(spawnProcess(argv));
  bool ok = true;
  for (pid_t pid : pids) ok = endedWell(pid) && ok;
  return ok ? now() - start : -1;
}

}  // namespace TUtils

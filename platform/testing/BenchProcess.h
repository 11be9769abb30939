// bench_render's programs run as processes (no shell), their output thrown
// away unless asked for, and timed by the wall clock.
#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace TUtils {

// Seconds of a monotonic clock.
double now();

// Starts a program, looked up on PATH when its name has no slash, with its
// output into `output` and no input; its process id, or -1.
pid_t spawnProcess(const std::vector<std::string>& argv, const std::string& output = "/dev/null");

// Whether the process ended with exit code 0.
bool endedWell(pid_t pid);

// Runs programs at once; the wall time in seconds until the last has ended,
// or a negative value when one did not end with exit code 0.
double runTimedTogether(const std::vector<std::vector<std::string>>& commands);

inline double runTimed(const std::vector<std::string>& argv) { return runTimedTogether({argv}); }

}  // namespace TUtils

// The machine environment of the GPU render server: a variable stored for
// the whole machine (the registry's environment key, through the registry
// stand-in of platform/registry/), followed by the broadcast that tells
// running programs the environment changed. Any thread; each call opens the
// registry afresh.
#pragma once
#include <string>

namespace TUtils {

inline constexpr const char* kMachineEnvironmentKey =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
// The broadcast's area: the environment.
inline constexpr const char* kEnvironmentArea = "Environment";

// Stores `value` (as text with its terminating null) as the machine's
// variable `name`, then broadcasts the change; true when the value was
// stored. A refusal (no rights to the key) broadcasts nothing. A damaged
// hive file is said on standard error (it is read as empty and kept).
bool writeMachineEnvironment(const std::string& name, const std::string& value);

}  // namespace TUtils

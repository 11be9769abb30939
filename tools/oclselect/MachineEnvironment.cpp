#include "tools/oclselect/MachineEnvironment.h"

#include "platform/registry/MachineRegistry.h"

#include <cstdio>

namespace TUtils {

bool writeMachineEnvironment(const std::string& name, const std::string& value) {
  MachineRegistry registry;
  std::string why;
  if (!registry.canWrite(why)) return false;
  // The string value keeps its terminating null, as the registry stores text.
  const RegistryValue text{REGISTRY_STRING, value + std::string(1, '\0')};
  if (!registry.setValue(RegistryHive::LocalMachine, kMachineEnvironmentKey, name, text, why)) return false;
  if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());  // a damaged hive, read as empty and kept
  registry.broadcastSettingChange(kEnvironmentArea);  // its answer is of no use here
  return true;
}

}  // namespace TUtils

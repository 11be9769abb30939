// The machine registry stand-in: keys and values kept in one hive file per
// root hive under a root folder, which the variable TESK_REGISTRY_ROOT names
// (tests point it at a folder of their own; without it the machine's folder
// /var/lib/tesk/registry). A root folder without write permission refuses
// every write, as the machine's keys refuse writes without administrator
// rights; the refusal holds for the superuser too (the permission bits are
// what is tested).
//
// A write reads the hive, changes it and replaces the file in one rename,
// under an exclusive lock of the root's lock file, so that processes writing
// at once lose no value. A damaged hive file reads as empty with one message
// naming it; a write then keeps the damaged file beside the new one (.damaged).
//
// The environment broadcast (the "settings changed" message every running
// program receives) is recorded as one line of the root's broadcasts file.
//
// Not bound to a thread; one object per use is cheap (it holds the root only).
#pragma once
#include "platform/registry/RegistryFile.h"

#include <optional>
#include <string>
#include <vector>

namespace TUtils {

enum class RegistryHive { LocalMachine, CurrentUser };

class MachineRegistry {
public:
  static constexpr const char* rootVariable = "TESK_REGISTRY_ROOT";
  static constexpr const char* machineRoot = "/var/lib/tesk/registry";
  static constexpr const char* broadcastsFile = "broadcasts";

  // The root the environment names (the machine's folder without it).
  MachineRegistry();
  explicit MachineRegistry(std::string root) : rootFolder(std::move(root)) {}

  const std::string& root() const { return rootFolder; }
  // The hive's file: the root and the hive's name (HKEY_LOCAL_MACHINE.treg).
  std::string hiveFile(RegistryHive hive) const;

  // Opening for writing: false with the reason when the root refuses writes.
  bool canWrite(std::string& why) const;
  // Stores `value` as `name` of `key` (created when missing). False with the
  // reason in `why`; true with `why` naming a damaged hive that was read as
  // empty and kept, else with `why` empty.
  bool setValue(RegistryHive hive, const std::string& key, const std::string& name, const RegistryValue& value,
                std::string& why);
  // The value, when the key has it; `message` names a damaged hive file.
  std::optional<RegistryValue> getValue(RegistryHive hive, const std::string& key, const std::string& name,
                                        std::string& message) const;

  // Whether the hive has the key; `message` names a damaged hive file.
  bool hasKey(RegistryHive hive, const std::string& key, std::string& message) const;

  // Records the broadcast of a settings change of `area` ("Environment").
  bool broadcastSettingChange(const std::string& area);
  // The areas broadcast so far, oldest first.
  std::vector<std::string> broadcasts() const;

private:
  RegistryHiveData readHive(RegistryHive hive, std::string& message, bool& damaged) const;

  std::string rootFolder;
};

}  // namespace TUtils

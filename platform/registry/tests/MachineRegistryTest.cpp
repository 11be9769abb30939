// The registry on a root folder of the test's own: values stored and read
// back across objects, a read-only root refusing writes (also to the
// superuser), a damaged hive read as empty and kept beside the new one, and
// the broadcasts recorded in order.
#include "platform/registry/MachineRegistry.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

using namespace TUtils;

namespace {

// The whole path is one map key; the backslashes are not split into levels.
const std::string kKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// `folder` is declared before `registry` because members are initialised in that order and the
// registry takes its root from the folder's path.
struct RegistryFolder : ::testing::Test {
  TempFolder folder;
  MachineRegistry registry{folder.path.string()};
};

}  // namespace

TEST_F(RegistryFolder, ValuesPersistAcrossObjectsAndHives) {
  std::string why;
  // The explicit length 4 keeps the terminating null in the stored data.
  ASSERT_TRUE(registry.setValue(RegistryHive::LocalMachine, kKey, "A", {REGISTRY_STRING, std::string("one\0", 4)}, why))
      << why;
  ASSERT_TRUE(registry.setValue(RegistryHive::LocalMachine, kKey, "B", {REGISTRY_DWORD, "\1\0\0\0"}, why)) << why;
  // The same key and name again: the later value takes the place of "one", and "B" has to survive
  // the rewrite of the file.
  ASSERT_TRUE(registry.setValue(RegistryHive::LocalMachine, kKey, "A", {REGISTRY_STRING, std::string("two\0", 4)}, why))
      << why;
  ASSERT_TRUE(registry.setValue(RegistryHive::CurrentUser, kKey, "A", {REGISTRY_STRING, "user"}, why)) << why;

  // This object shares nothing with the first but the folder, so what it finds was read from the
  // files.
  const MachineRegistry other(folder.path.string());
  std::string message;
  EXPECT_EQ(other.getValue(RegistryHive::LocalMachine, kKey, "A", message),
            (RegistryValue{REGISTRY_STRING, std::string("two\0", 4)}));
  EXPECT_EQ(other.getValue(RegistryHive::LocalMachine, kKey, "B", message), (RegistryValue{REGISTRY_DWORD, "\1\0\0\0"}));
  // The same key and name hold another value here, because each hive has its own file.
  EXPECT_EQ(other.getValue(RegistryHive::CurrentUser, kKey, "A", message), (RegistryValue{REGISTRY_STRING, "user"}));
  // The two misses leave getValue at different points: here the key exists without the name, next
  // the key itself is unknown.
  EXPECT_FALSE(other.getValue(RegistryHive::LocalMachine, kKey, "C", message));
  EXPECT_FALSE(other.getValue(RegistryHive::LocalMachine, "other", "A", message));
  // Neither a hit nor a miss is damage, so all five lookups leave the message untouched.
  EXPECT_TRUE(message.empty()) << message;
  // The rename has turned the sibling file into the hive, so none is left over.
  EXPECT_FALSE(std::filesystem::exists(registry.hiveFile(RegistryHive::LocalMachine) + ".new"));
}

TEST_F(RegistryFolder, RootNamedByTheEnvironment) {
  setenv(MachineRegistry::rootVariable, folder.path.c_str(), 1);
  EXPECT_EQ(MachineRegistry().root(), folder.path.string());
  // Each constructor call reads the environment anew, so the next object falls back to the
  // machine's folder. Unsetting also keeps the name out of later tests.
  unsetenv(MachineRegistry::rootVariable);
  EXPECT_EQ(MachineRegistry().root(), MachineRegistry::machineRoot);
}

TEST_F(RegistryFolder, ReadOnlyRootRefusesWritesAndKeepsTheHive) {
  std::string why;
  ASSERT_TRUE(registry.setValue(RegistryHive::LocalMachine, kKey, "A", {REGISTRY_STRING, "kept"}, why)) << why;
  // 0555 clears all three write bits, which canWrite tests itself, so the refusal does not depend
  // on who runs the test.
  ASSERT_EQ(::chmod(folder.path.c_str(), 0555), 0);
  EXPECT_FALSE(registry.canWrite(why));
  EXPECT_NE(why.find("is read-only"), std::string::npos) << why;
  // Emptied so that the text found below has to come from setValue.
  why.clear();
  EXPECT_FALSE(registry.setValue(RegistryHive::LocalMachine, kKey, "A", {REGISTRY_STRING, "lost"}, why));
  EXPECT_NE(why.find(folder.path.string()), std::string::npos) << why;
  ::chmod(folder.path.c_str(), 0755);
  std::string message;
  // The refused write ended at canWrite, before the hive was read or replaced.
  EXPECT_EQ(registry.getValue(RegistryHive::LocalMachine, kKey, "A", message), (RegistryValue{REGISTRY_STRING, "kept"}));

  // A missing root fails at stat, and setValue does not create it.
  MachineRegistry missing(folder.file("no-such-folder"));
  EXPECT_FALSE(missing.setValue(RegistryHive::LocalMachine, kKey, "A", {REGISTRY_STRING, "x"}, why));
  EXPECT_NE(why.find("no-such-folder"), std::string::npos) << why;
}

TEST_F(RegistryFolder, DamagedHiveReadsAsEmptyAndIsKeptOnWrite) {
  const std::string hive = registry.hiveFile(RegistryHive::LocalMachine);
  // The key claims 500 bytes where 10 are left, counting its own digits, so the reader stops
  // before "short" becomes a key.
  folder.write("HKEY_LOCAL_MACHINE.treg", "TESK-REGISTRY 1\nkey 500\nshort\n");
  std::string message;
  EXPECT_FALSE(registry.getValue(RegistryHive::LocalMachine, "short", "A", message));
  EXPECT_NE(message.find(hive + ": damaged registry file"), std::string::npos) << message;

  std::string why;
  ASSERT_TRUE(registry.setValue(RegistryHive::LocalMachine, kKey, "A", {REGISTRY_STRING, "new"}, why)) << why;
  // The write succeeds and still fills `why`: here it carries a notice, not a refusal.
  EXPECT_NE(why.find(hive + ": damaged registry file"), std::string::npos) << why;
  EXPECT_NE(why.find("kept as " + hive + ".damaged"), std::string::npos) << why;
  EXPECT_TRUE(std::filesystem::exists(hive + ".damaged"));
  // This write reads the file the previous one made, which is sound, so nothing is moved aside and
  // `why` comes back empty.
  ASSERT_TRUE(registry.setValue(RegistryHive::LocalMachine, kKey, "B", {REGISTRY_STRING, "next"}, why)) << why;
  EXPECT_TRUE(why.empty()) << why;
  // getValue does not clear the message on a clean read, so the text of the first lookup would
  // still be there.
  message.clear();
  EXPECT_EQ(registry.getValue(RegistryHive::LocalMachine, kKey, "A", message), (RegistryValue{REGISTRY_STRING, "new"}));
  EXPECT_TRUE(message.empty()) << message;
}

TEST_F(RegistryFolder, BroadcastsAreRecordedInOrder) {
  EXPECT_TRUE(registry.broadcasts().empty());
  EXPECT_TRUE(registry.broadcastSettingChange("Environment"));
  EXPECT_TRUE(registry.broadcastSettingChange("Policy"));
  // A new object reads the file from its start, and since each broadcast is appended, file order
  // is the order of the calls.
  EXPECT_EQ(MachineRegistry(folder.path.string()).broadcasts(), (std::vector<std::string>{"Environment", "Policy"}));
}

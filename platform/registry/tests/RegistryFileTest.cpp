// The hive file text: what is written reads back unchanged (any bytes in
// names and data), and every damaged file reads as empty with one message
// naming it.
#include "platform/registry/RegistryFile.h"

#include <gtest/gtest.h>

using namespace TUtils;

namespace {

// Holds what a reader going by lines would get wrong: a line end in a key, a null in a name, data
// that looks like a record, and a key without values.
RegistryHiveData sampleHive() {
  RegistryHiveData hive;
  // The length 39 is the 38 visible characters and the terminating null.
  hive["SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"]["TESK_OPENCL_PLATFORMS_x64"] = {
      REGISTRY_STRING, std::string("{Platform A,CPU};{Platform A,GPU,1,0};\0", 39)};
  hive["software\\quarnsoft\\MP\\softbox"]["Mark size"] = {REGISTRY_DWORD, std::string("\x05\0\0\0", 4)};
  // The data ends in a line shaped like a value record; it stays data because the reader counts
  // bytes.
  hive["odd\nkey"][std::string("with\0null", 9)] = {REGISTRY_STRING, "line\nbreak\nvalue 1 2 3\n"};
  // Indexing alone creates the key, which is written as a key record with no value after it.
  hive["empty key"];
  return hive;
}

}  // namespace

TEST(RegistryFile, WrittenHiveReadsBackUnchanged) {
  const RegistryHiveData hive = sampleHive();
  RegistryHiveData back;
  std::string message;
  ASSERT_TRUE(readRegistryText(writeRegistryText(hive), "hive.treg", back, message)) << message;
  EXPECT_EQ(back, hive);
}

TEST(RegistryFile, DamagedFileReadsAsEmptyWithOneMessageNamingIt) {
  const std::string good = writeRegistryText(sampleHive());
  const std::string header = "TESK-REGISTRY 1\n";
  struct Case {
    const char* label;
    std::string bytes;
    const char* says;
  };
  // The half cut falls inside the first value's data. Without the last line end the data still
  // fits, but the byte that must close it is gone. 4294967296 is one more than 32 bits can hold,
  // and in "key 1k" the number 1 is read before the wrong separator is met.
  const Case cases[] = {
      {"empty file", "", "header"},
      {"other header", "TESK-REGISTRY 2\n", "header"},
      {"cut in the middle", good.substr(0, good.size() / 2), "past the file's end"},
      {"last line end missing", good.substr(0, good.size() - 1), "past the file's end"},
      {"key length beyond the file", header + "key 999999999999\nabc\n", "key length 999999999999 larger than"},
      {"key length not a number", header + "key -3\nabc\n", "no key length"},
      {"value before a key", header + "value 1 1 1\na\nb\n", "before any key"},
      {"type beyond 32 bits", header + "key 1\nk\nvalue 4294967296 1 1\na\nb\n", "value type"},
      {"data longer than said", header + "key 1\nk\nvalue 1 1 1\na\nbc\n", "no line end after the value data"},
      {"key twice", header + "key 1\nk\nkey 1\nk\n", "twice"},
      {"value twice", header + "key 1\nk\nvalue 1 1 1\na\nb\nvalue 1 1 1\na\nc\n", "twice"},
      {"stray text", header + "junk\n", "neither a key nor a value"},
      {"no separator after a length", header + "key 1k\n", "no separator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Starts filled, so an empty hive afterwards shows that the reader cleared it, even when the
    // header already fails.
    RegistryHiveData hive = sampleHive();
    std::string message;
    EXPECT_FALSE(readRegistryText(c.bytes, "/reg/HKEY_LOCAL_MACHINE.treg", hive, message));
    EXPECT_TRUE(hive.empty());
    // rfind from position 0 can match only at the start, so the message has to begin with the
    // file's name.
    EXPECT_EQ(message.rfind("/reg/HKEY_LOCAL_MACHINE.treg: damaged registry file (", 0), 0u) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

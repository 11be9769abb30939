// The per-frame names of pre-pass map files, and names longer than their
// 512-byte buffer.
#include "platform/core/RecordingProgress.h"
#include "shading/sss/SSSFileName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace TUtils;

namespace {

// The number goes before the last dot of the last path component, unless that dot starts the name;
// with no extension it goes at the end. It is padded with zeros to four characters, a minus sign
// included, so -3 becomes -003.
TEST(SSSFileNameTest, FrameNumberBeforeTheExtension) {
  struct Case {
    const char* label;
    const char* name;
    int frame;
    bool rt;
    const char* want;
  } cases[] = {
      {"an extension", "C:\\maps\\skin.trsssmap", 7, false, "C:\\maps\\skin0007.trsssmap"},
      {"a dot in a folder only", "C:\\maps.old\\skin", 7, false, "C:\\maps.old\\skin0007"},
      {"mode 1 at frame 12", "a.trsssmap", 12, false, "a0012.trsssmap"},
      {"a slash path", "/tmp/maps.d/skin.x.trsssmap", 3, false, "/tmp/maps.d/skin.x0003.trsssmap"},
      {"a leading dot is no extension", ".trsssmap", 5, false, ".trsssmap0005"},
      {"an interactive frame: the name itself", "a.trsssmap", 12, true, "a.trsssmap"},
      {"no name", "", 7, false, "0007"},
      {"a null name", nullptr, 7, false, "0007"},
      {"a negative frame", "a.map", -3, false, "a-003.map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    char out[sssFileNameBytes];
    sssFrameFileName(c.name, c.frame, c.rt, out, nullptr, "skin");
    EXPECT_STREQ(out, c.want);
  }
}

// The name of 511 characters fills the buffer by itself, leaving room for the terminator but not
// for the number.
TEST(SSSFileNameTest, LongNamesAreCutAndSaySo) {
  struct Case {
    const char* label;
    std::string name;
    bool rt;
  } cases[] = {
      {"a long stem", std::string(600, 'a') + ".trsssmap", false},
      {"a long extension", "a." + std::string(600, 'x'), false},
      {"exactly full before the number", std::string(511, 'b'), false},
      {"an interactive frame", std::string(700, 'c'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Guard bytes behind the buffer: nothing is written past it.
    char out[sssFileNameBytes + 16];
    std::memset(out, '#', sizeof out);
    RecordingProgress log;
    sssFrameFileName(c.name.c_str(), 1, c.rt, out, &log, "skin");
    // A length of 511 puts the terminator in the buffer's last byte, so a cut name is still a
    // valid string.
    EXPECT_EQ(std::strlen(out), size_t(sssFileNameBytes - 1));
    for (size_t i = sssFileNameBytes; i < sizeof out; i++) EXPECT_EQ(out[i], '#') << i;
    const auto lines = log.entries();
    // One message for each cut name, including the interactive frame, where no number is inserted.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("skin: "), std::string::npos);
  }
  char small[8];
  // Eight bytes hold seven characters and the terminator: abcdef0001.map is cut within its number
  // and the result is false, while a01.map has exactly seven and fits.
  EXPECT_FALSE(insertBeforeExtension("abcdef.map", "0001", small, sizeof small));
  EXPECT_STREQ(small, "abcdef0");
  EXPECT_TRUE(insertBeforeExtension("a.map", "01", small, sizeof small));
  EXPECT_STREQ(small, "a01.map");
}

}  // namespace

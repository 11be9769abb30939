/*
 * Checks how attribute text is split into names and values, what length limits do, and how a
 * string-keyed table grows. In both, the first value stored under a name wins.
 */
#include "framework/StringHashMap.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace TUtils;

namespace {

TEST(UserAttributes, ParsesPairsAndStopsAtTheFirstFault) {
  struct Case {
    const char* text;
    std::map<std::string, std::string> stored;
  } cases[] = {
      {"", {}},
      {nullptr, {}},
      {"a=1;b=2", {{"a", "1"}, {"b", "2"}}},
      {"a=1;;b=2", {{"a", "1"}}},
      {"a=1;b", {{"a", "1"}}},
      {"a;b=2", {}},
      {"=1;b=2", {}},
      {"a=1=2;b=3", {}},
      {"b=2;a=1=2", {{"b", "2"}}},
      {"a=1;a=2", {{"a", "1"}}},
      {" a = 1 ", {{" a ", " 1 "}}},
      {"a=", {{"a", ""}}},
      {"A=1;a=2", {{"A", "1"}, {"a", "2"}}},
  };
  for (const Case& c : cases) {
    UserAttributes map;
    map.parseAttributes(c.text);
    // The count catches pairs stored beyond the expected ones, which the lookups below cannot see.
    EXPECT_EQ(map.count(), int(c.stored.size())) << (c.text ? c.text : "(null)");
    for (const auto& [name, value] : c.stored) {
      ASSERT_NE(map.find(name.c_str()), nullptr) << name;
      EXPECT_EQ(map.find(name.c_str()), value);
    }
    EXPECT_EQ(map.find("missing"), nullptr);
    EXPECT_EQ(map.find(nullptr), nullptr);
  }
}

TEST(UserAttributes, OverLongNamesAndValuesDropOnlyTheirPair) {
  std::string longName(300, 'n');
  std::string longValue(300, 'v');
  std::string name255(255, 'k');
  UserAttributes map;
  // The 300-character name and the 300-character value each cost their own pair, while the
  // 255-character name is kept, so two of four pairs remain.
  map.parseAttributes((longName + "=1;a=" + longValue + ";" + name255 + "=2;b=3").c_str());
  EXPECT_EQ(map.count(), 2);
  EXPECT_STREQ(map.find(name255.c_str()), "2");
  EXPECT_STREQ(map.find("b"), "3");
  EXPECT_EQ(map.find("a"), nullptr);
}

TEST(StringHashMap, ResizesOnTheCallAfterTheLoadIsReached) {
  StringHashMap<int> map;
  for (int i = 0; i < 10; i++) map.insert(("key" + std::to_string(i)).c_str(), i);
  // The load is checked before adding: the tenth insert saw nine entries in 13 buckets, 69
  // percent. The next call sees ten, 77 percent, and grows the table.
  EXPECT_EQ(map.bucketCount(), 13);
  map.insert("key3", 99);  // already stored, yet the check runs first
  EXPECT_EQ(map.bucketCount(), 29);
  EXPECT_EQ(map.findEntry("key3")->value, 3);  // the first value stays
  for (int i = 10; i < 2000; i++) map.findOrAdd(("key" + std::to_string(i)).c_str()) = i;
  EXPECT_EQ(map.count(), 2000);
  for (int i = 0; i < 2000; i++) ASSERT_EQ(map.findEntry(("key" + std::to_string(i)).c_str())->value, i);
  EXPECT_GE(map.bucketCount(), 2000 * 100 / 76);
}

}  // namespace

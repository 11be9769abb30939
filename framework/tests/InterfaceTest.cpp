// Interface parts: the attached list, identifier matching and the registry.
#include "framework/InterfaceIds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// Every part in the program appends here, in the order the releases happen, so the vector shows
// both which parts were released and their sequence.
std::vector<std::string> releases;

class Part : public PluginInterface {
public:
  // The tag is copied into the owner as well, because the release call arrives at the owner, which
  // has no way back to the part.
  Part(PluginInterfaceId id, const char* tag) : id(id), tag(tag) { owner.tag = tag; }
  PluginInterfaceId getId() override { return id; }
  PluginBase* getPlugin() override { return &owner; }
  // Releasing asks the owner; this owner records it.
  struct Owner : PluginBase {
    const char* tag;
    // Only records and does not delete: the tests keep their parts on the stack.
    void releaseInterface(PluginInterface*) override { releases.push_back(tag); }
  } owner;
  PluginInterfaceId id;
  const char* tag;
};

class InterfaceListTest : public ::testing::Test {
protected:
  // The vector outlives a single test, so entries from an earlier one would spoil the comparison.
  void SetUp() override { releases.clear(); }
};

TEST_F(InterfaceListTest, LookupByFullIdentifier) {
  // b carries just the low half of a's identifier. It is attached first and alone, so a lookup
  // comparing 32 bits would wrongly find it.
  Part a(EXT_INVERT_MAPPING, "a"), b(EXT_INVERT_MAPPING & 0xFFFFFFFFu, "b"), c(EXT_BSDF, "c");
  PluginBase object;
  EXPECT_EQ(object.getInterface(EXT_BSDF), nullptr);
  object.addInterface(&b, 0);
  EXPECT_EQ(object.getInterface(EXT_INVERT_MAPPING), nullptr);  // low 32 bits alone do not match
  object.addInterface(&a, 0);
  object.addInterface(nullptr, 1);  // a node without interface is skipped
  object.addInterface(&c, 0);
  EXPECT_EQ(object.getInterface(EXT_INVERT_MAPPING), &a);
  EXPECT_EQ(object.getInterface(EXT_INVERT_MAPPING & 0xFFFFFFFFu), &b);
  EXPECT_EQ(object.getInterface(EXT_BSDF), &c);
  EXPECT_EQ(object.getInterface(EXT_MESH_INFO), nullptr);
}

TEST_F(InterfaceListTest, LastAddedWinsAndRemoveUnlinksOnce) {
  Part first(EXT_BSDF, "first"), second(EXT_BSDF, "second");
  PluginBase object;
  object.addInterface(&first, 0);
  object.addInterface(&second, 0);
  EXPECT_EQ(object.getInterface(EXT_BSDF), &second);
  // The answer is 1 when the part was in the list and 0 when it was not. Unlinking the newer part
  // makes the older one with the same identifier visible again.
  EXPECT_EQ(object.removeInterface(&second), 1);
  EXPECT_EQ(object.getInterface(EXT_BSDF), &first);
  EXPECT_EQ(object.removeInterface(&second), 0);
}

TEST_F(InterfaceListTest, OwnedPartsAreReleasedOldestFirstForeignOnesNever) {
  Part a(1, "A"), b(2, "B"), c(3, "C"), d(4, "D");
  {
    // The inner scope runs the object's destructor before the final check, while the parts
    // declared outside are still alive.
    PluginBase object;
    object.addInterface(&a, 1);
    // The second argument is the ownership flag: 0 leaves the part foreign, so B is missing from
    // the releases.
    object.addInterface(&b, 0);
    object.addInterface(&c, 1);
    object.addInterface(&d, 1);
    EXPECT_EQ(object.removeInterface(&d), 1);  // removing never releases
    EXPECT_TRUE(releases.empty());
  }
  // A, B, C and D were added; B is foreign and D was unlinked, which leaves A then C, the order of
  // adding.
  EXPECT_EQ(releases, (std::vector<std::string>{"A", "C"}));
}

TEST(InterfaceRegistry, NamesAndValuesAreConsistent) {
  EXPECT_STREQ(interfaceName(EXT_TESK_PLUGIN), "EXT_TESK_PLUGIN");
  EXPECT_STREQ(interfaceName(EXT_QUERY_SHADA_DATA), "EXT_QUERY_SHADA_DATA");
  EXPECT_STREQ(interfaceName(EXT_TEXTURE), "EXT_TEXTURE");
  EXPECT_EQ(interfaceName(EXT_DEFAULT_SHADE_DATA), nullptr);  // a nameless family
  EXPECT_EQ(interfaceName(0x12345678), nullptr);
  EXPECT_EQ(findInterfaceByClass("UVWGenInterface")->id, EXT_UVWGEN);
  // Written as a number instead of the constant, so a changed constant fails here. The value needs
  // more than 32 bits.
  EXPECT_EQ(findInterfaceByClass("MeshInfoInterface")->id, 0xBAD7832AA901ULL);
  EXPECT_EQ(findInterfaceByClass("VolumetricInterface")->id, 0x2005072410ULL);
  EXPECT_EQ(findInterfaceByClass("RenderSettingsInterface")->id, 2004287504u);
  // Every class is listed once; identifiers repeat only where two families share one.
  std::set<std::string> classes;
  std::set<PluginInterfaceId> ids;
  for (size_t i = 0; i < interfaceRegistrySize; i++) {
    EXPECT_TRUE(classes.insert(interfaceRegistry[i].className).second) << interfaceRegistry[i].className;
    ids.insert(interfaceRegistry[i].id);
  }
  // One shared identifier means n classes give n - 1 distinct values; a second clash would give n
  // - 2.
  EXPECT_EQ(ids.size(), interfaceRegistrySize - 1);
}

}  // namespace

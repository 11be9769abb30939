// The matte's fragments: a fragment keeps the reflection, refraction and
// reflection-alpha channels only, adds, merges and scales them; the manager
// hands out cleared fragments (also those given back dirty), 64 to a block,
// and a FragmentList gives its whole chain back.
#include "shading/materials/mtlwrapper/MatteFragment.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TUtils;

namespace {

TEST(MatteFragmentTest, KeepsTheThreeChannelsOnly) {
  MatteFragment f;
  f.writeChannel(channelReflection, Color(0.5f));
  f.addToChannel(channelReflection, Color(0.25f));
  f.addToChannel(channelRefraction, Color(1, 2, 3));
  f.writeChannel(4, Color(9.0f));
  f.addToChannel(105, Color(9.0f));
  Color c(7.0f);
  EXPECT_FALSE(f.readChannel(4, c));
  EXPECT_EQ(c, Color(7.0f));
  EXPECT_EQ(f.getColorBuffer(124), nullptr);
  ASSERT_TRUE(f.readChannel(channelReflection, c));
  EXPECT_EQ(c, Color(0.75f));

  MatteFragment g;
  g.merge(f, Color(2.0f));
  g.scale(0.5f);
  EXPECT_EQ(g.reflection, Color(0.75f));
  EXPECT_EQ(g.refraction, Color(1, 2, 3));
  EXPECT_EQ(g.clear(1), 0);
  EXPECT_EQ(g.reflection, Color(0.0f));
  EXPECT_EQ(g.refraction, Color(0.0f));
}

TEST(MatteFragmentTest, TheManagerHandsOutClearedFragmentsAndTakesThemBack) {
  MatteFragmentManager manager;
  {
    FragmentList list(&manager);
    std::vector<Fragment*> taken;
    for (int i = 0; i < MatteFragmentManager::fragmentsPerBlock + 1; i++) {
      Fragment* f = list.take();
      ASSERT_NE(f, nullptr);
      f->writeChannel(channelReflectionAlpha, Color(1.0f));
      taken.push_back(f);
    }
    EXPECT_EQ(manager.inUse(), MatteFragmentManager::fragmentsPerBlock + 1);
    list.release();
    EXPECT_EQ(manager.inUse(), 0);
    // Given back dirty, handed out clean: the last one given back comes first.
    Fragment* again = list.take();
    Color c(5.0f);
    ASSERT_TRUE(again->readChannel(channelReflectionAlpha, c));
    EXPECT_EQ(c, Color(0.0f));
    EXPECT_EQ(again->nextFragment, nullptr);
  }
  // The list's end gave the rest back.
  EXPECT_EQ(manager.inUse(), 0);
}

}  // namespace

// The pre-pass registry: one per render, attached by the first material
// that needs it; entries found by prepass_id, forgotten with their owners.
#include "platform/core/TeskRenderer.h"
#include "shading/sss/SSSPrepassID.h"

#include <gtest/gtest.h>

using namespace TUtils;

namespace {

// Stand-ins for map owners: only their addresses count here.
SSSLightMap* owner(int i) { return reinterpret_cast<SSSLightMap*>(uintptr_t(0x1000 * (i + 1))); }

TEST(SSSPrepassIDTest, OneRegistryPerRender) {
  SSSPrepassID first, second;
  TeskRenderer renderer;
  EXPECT_EQ(renderer.getInterface(EXT_SSS_PREPASS), nullptr);
  EXPECT_EQ(SSSPrepassID::ofRenderer(&renderer, &first), &first) << "the first material's own, attached";
  EXPECT_EQ(SSSPrepassID::ofRenderer(&renderer, &second), &first) << "the others use it";
  EXPECT_EQ(renderer.getInterface(EXT_SSS_PREPASS), static_cast<PluginInterface*>(&first));
  EXPECT_EQ(first.getPlugin(), nullptr);
  EXPECT_EQ(first.getName(), nullptr);
  // detach takes a registry out only if it is the attached one, so each material can call it at
  // render end without knowing whose registry was used.
  second.detach(&renderer);
  EXPECT_EQ(renderer.getInterface(EXT_SSS_PREPASS), static_cast<PluginInterface*>(&first)) << "not second's to take";
  first.detach(&renderer);
  EXPECT_EQ(renderer.getInterface(EXT_SSS_PREPASS), nullptr) << "a second render attaches afresh";
  EXPECT_EQ(SSSPrepassID::ofRenderer(&renderer, &second), &second);
  second.detach(&renderer);
  EXPECT_EQ(SSSPrepassID::ofRenderer(nullptr, &second), &second) << "no renderer: the material's own";
}

TEST(SSSPrepassIDTest, EntriesByPrepassId) {
  SSSPrepassID r;
  EXPECT_EQ(r.find(3), nullptr);
  // An entry without an owner is passed over: it is first in line for id 3, yet find goes on to
  // owner 1.
  r.add(3, nullptr);
  r.add(3, owner(1));
  r.add(3, owner(2));
  r.add(4, owner(3));
  EXPECT_EQ(r.find(3), owner(1)) << "the first entry with an owner";
  EXPECT_EQ(r.find(4), owner(3));
  EXPECT_EQ(r.find(0), nullptr);
  r.forget(owner(1));
  EXPECT_EQ(r.find(3), owner(2)) << "a forgotten owner is passed over";
  r.forget(owner(2));
  EXPECT_EQ(r.find(3), nullptr);
}

TEST(SSSPrepassIDTest, TableGrowsByFive) {
  SSSPrepassID r;
  const struct {
    int count, capacity;
  } steps[] = {{1, 5}, {5, 5}, {6, 10}, {10, 10}, {11, 15}, {23, 25}};
  // The count runs on from step to step over one registry: 5 entries fit the first capacity of 5,
  // the sixth makes it 10, and 23 entries end at 25.
  int added = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.count);
    while (added < s.count) r.add(added, owner(added)), added++;
    EXPECT_EQ(r.count(), s.count);
    EXPECT_EQ(r.capacity(), s.capacity);
  }
  // Entries added before a growth must survive it. Id 0 is looked up like the others here; not
  // sharing it is up to the map owner's set-up.
  for (int i = 0; i < added; i++) EXPECT_EQ(r.find(i), owner(i));
}

}  // namespace

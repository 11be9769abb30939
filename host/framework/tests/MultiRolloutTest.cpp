// Blocks whose controls lie in several rollouts: the rollouts and each
// parameter's map id as the descriptor list gives them, one template per
// map holding only that map's controls, and a rollout count the parser
// refuses.
#include "platform/host/sdk/DlgTemplate.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/trender/Pb2TemplateGenerator.h"

#include <gtest/gtest.h>

#include <set>

namespace {

enum { p_strength, p_radius, p_label };

ParamBlockDesc2 twoRollouts(0, "two rollouts", 0, nullptr, P_AUTO_UI | P_MULTIMAP, 2,
  0, 0, 11, 0, 0, nullptr,
  1, 0, 12, 0, 0, nullptr,
  p_strength, "strength", TYPE_FLOAT, 0, 0, p_default, 0.5, p_ui, 0, TYPE_SPINNER, EDITTYPE_FLOAT, 100, 101, SPIN_AUTOSCALE, p_end,
  p_radius, "radius", TYPE_FLOAT, 0, 0, p_default, 1.0, p_ui, 1, TYPE_SPINNER, EDITTYPE_FLOAT, 102, 103, SPIN_AUTOSCALE, p_end,
  p_label, "label", TYPE_STRING, 0, 0, p_ui, 1, TYPE_EDITBOX, 104, p_end,
  p_end);

ParamBlockDesc2 tooMany(0, "too many rollouts", 0, nullptr, P_AUTO_UI | P_MULTIMAP, kMaxBlockRollouts + 1, p_end);

// A block of a descriptor without an owner object.
struct BlockOf {
  explicit BlockOf(ParamBlockDesc2* d) : block(CreateParameterBlock2(d, nullptr)) {}
  ~BlockOf() {
    if (block) block->DeleteMe();
  }
  IParamBlock2* block;
};

TEST(MultiRollout, OneTemplatePerMap) {
  ASSERT_EQ(twoRollouts.problem(), "");
  ASSERT_EQ(twoRollouts.rollouts.size(), 2u);
  EXPECT_EQ(twoRollouts.rollouts[1].mapID, 1);
  EXPECT_EQ(twoRollouts.rollouts[1].title, 12);
  BlockOf b(&twoRollouts);
  ASSERT_NE(b.block, nullptr);
  struct Case {
    int map;
    std::set<int> ids;
  } cases[] = {{0, {100, 101}}, {1, {102, 103, 104}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    DLGTEMPLATE* t = Pb2TemplateGenerator::GenerateTemplate(b.block, "rollout", 217, c.map);
    ASSERT_NE(t, nullptr);
    std::set<int> ids;
    for (const DLGITEMTEMPLATE& item : t->items)
      if (item.id >= 100 && item.id != 0xFFFF) ids.insert(item.id);  // labels are static (0xFFFF)
    EXPECT_EQ(ids, c.ids);
    Pb2TemplateGenerator::ReleaseDlgTemplate(t);
  }
}

TEST(MultiRollout, ARolloutCountOutOfRangeIsRefused) {
  EXPECT_EQ(tooMany.problem(), "the block lists 65 rollouts (0 to 64)");
  EXPECT_EQ(tooMany.Count(), 0);
}

}  // namespace

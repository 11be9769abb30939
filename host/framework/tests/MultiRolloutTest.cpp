// Blocks whose controls lie in several rollouts: the rollouts and each
// parameter's map id as the descriptor list gives them, one template per
// map holding only that map's controls, a rollout count the parser
// refuses, and the plain shell's dialog with a rollout per map.
#include "host/framework/SkelTexParamDlg.h"
#include "host/framework/SkeletonTexmap.h"
#include "platform/host/sdk/DlgTemplate.h"
#include "platform/host/sdk/HostMtlEditor.h"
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

// A shell map with a block of two rollouts (its reference 0).
class BlockMap : public hostkit::SkeletonTexmap<> {
public:
  BlockMap() { ReplaceReference(0, CreateParameterBlock2(&twoRollouts, this)); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block : nullptr; }
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) block = static_cast<IParamBlock2*>(t);
  }
  Class_ID ClassID() override { return Class_ID(0x51e1e701, 1); }
  AColor EvalColor(ShadeContext&) override { return AColor(0, 0, 0, 1); }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? block : nullptr; }
  IParamBlock2* block = nullptr;
};

TEST(MultiRollout, TheShellsDialogShowsARolloutPerMap) {
  HostMtlEditor editor;
  auto* first = new BlockMap;
  auto* second = new BlockMap;
  auto* dlg = new hostkit::SkelTexParamDlg(first, editor.window(), &editor, "Shell", nullptr);
  ASSERT_EQ(dlg->paramMaps().size(), 2u);
  ASSERT_EQ(editor.rollouts().size(), 2u);
  EXPECT_EQ(editor.rollouts()[0].title, "Shell");  // no title strings: the dialog's title
  EXPECT_EQ(dlg->paramMaps()[1]->GetMapID(), 1);
  EXPECT_EQ(dlg->GetThing(), first);
  EXPECT_EQ(dlg->ClassID(), first->ClassID());
  dlg->SetThing(second);
  EXPECT_EQ(dlg->GetThing(), second);
  for (IParamMap2* m : dlg->paramMaps()) EXPECT_EQ(m->GetParamBlock(), second->block);
  dlg->DeleteThis();
  EXPECT_TRUE(editor.rollouts().empty());
  first->DeleteMe();
  second->DeleteMe();
}

}  // namespace

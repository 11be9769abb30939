// Descriptors built from the host's variadic list: ids in list order,
// defaults and ranges of each kind, the controls' ids, block-level
// arguments; a list the parser cannot follow, and controls that share an
// id, are reported.
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/trender/InitPBlockDesc.h"

#include <gtest/gtest.h>

namespace {

// The least a class descriptor needs to own a parameter block descriptor. Create returns null, so
// no object comes from it; the test makes its block straight from the ParamBlockDesc2.
class BareClassDesc : public ClassDesc2 {
public:
  int IsPublic() override { return 0; }
  Animatable* Create(BOOL) override { return nullptr; }
  const MCHAR* ClassName() override { return "Bare"; }
  SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(1, 2); }
  const MCHAR* Category() override { return ""; }
};

// Passed by address in the list below; at namespace scope it outlives each descriptor that is
// given the pointer.
const Color amber(1.0f, 0.5f, 0.0f);

TEST(ParamBlockDesc, ReadsTheListAsTheHostDefinesIt) {
  BareClassDesc cd;
  constexpr int C = 10000;
  // Variadic arguments carry no types, so each literal must have the type its parameter kind is
  // read as: 1.0 and 4.0 for a float range, 0 and 150 for an int one. The 0 right after the flags
  // is the reference number, present because of P_AUTO_CONSTRUCT. A spinner takes two control ids
  // per value, so the four-element table lists eight.
  ParamBlockDesc2 desc(0, "main", 0, &cd, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0, 0, 0, 0, nullptr,
    0, "shader_file", TYPE_FILENAME, 0, 0, p_default, "", p_ui, TYPE_FILEOPENBUTTON, 9001, p_file_types, 101, p_end,
    1, "material", TYPE_MTL, 0, 0, p_end,
    2, "shader_node", TYPE_INT, 0, 0, p_ui, TYPE_INTLISTBOX, 9003, 0, p_end,
    4, "refraction ior", TYPE_FLOAT, 0, 0, p_default, double(1.44f), p_range, 1.0, 4.0,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, C, C + 1, SPIN_AUTOSCALE, p_end,
    6, "max ray depth", TYPE_INT, 0, 0, p_default, 5, p_range, 0, 150,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, C + 4, C + 5, SPIN_AUTOSCALE, p_end,
    3, "animation time", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0,
      p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, C + 6, C + 7, SPIN_AUTOSCALE, p_end,
    10, "viewport color", TYPE_RGBA, 0, 0, p_default, &amber, p_ui, TYPE_COLORSWATCH, C + 12, p_end,
    501, "tweak_bvec_0", TYPE_INT_TAB, 4, 0, 0, p_default, 0, p_range, 0, 1,
      p_ui, TYPE_SPINNER, EDITTYPE_INT, 1001, 1005, 1002, 1006, 1003, 1007, 1004, 1008, SPIN_AUTOSCALE, p_end,
    506, "tweak_texmap_0", TYPE_TEXMAP, 0, 0, p_ui, TYPE_TEXMAPBUTTON, 1027, p_subtexno, 0, p_end,
    p_end);
  ASSERT_EQ(desc.problem(), "");
  ASSERT_EQ(cd.NumParamBlockDescs(), 1);
  // Constructing the descriptor with &cd is enough to register it there; no separate call is made.
  EXPECT_EQ(cd.GetParamBlockDescByID(0), &desc);
  EXPECT_EQ(desc.ref_no, 0);
  ASSERT_EQ(desc.Count(), 9);
  // Index follows list position, not id: 4 and 6 are listed before 3, so "animation time" has id 3
  // but index 5.
  const ParamID order[] = {0, 1, 2, 4, 6, 3, 10, 501, 506};
  for (int i = 0; i < 9; i++) EXPECT_EQ(desc.IndextoID(i), order[i]) << i;
  EXPECT_EQ(desc.NameToIndex("animation time"), 5);
  EXPECT_EQ(desc.NameToIndex("none"), -1);

  const ParamDef& file = *desc.GetParamDef(0);
  EXPECT_EQ(file.ctrlIDs, std::vector<int>{9001});
  EXPECT_EQ(file.fileTypes, 101);
  EXPECT_EQ(desc.GetParamDef(2)->ctrlType, TYPE_INTLISTBOX);
  // The list box was given an item count of 0, so no strings follow its control id.
  EXPECT_TRUE(desc.GetParamDef(2)->listItems.empty());
  const ParamDef& bvec = *desc.GetParamDef(501);
  EXPECT_EQ(bvec.tabSize, 4);
  EXPECT_EQ(bvec.ctrlIDs, (std::vector<int>{1001, 1005, 1002, 1006, 1003, 1007, 1004, 1008}));
  EXPECT_EQ(desc.GetParamDef(506)->subtexno, 0);
  EXPECT_EQ(desc.GetParamDef(3)->flags, P_ANIMATABLE);

  IParamBlock2* block = CreateParameterBlock2(&desc, nullptr);
  // Exact comparison holds: 1.44f widened to double and narrowed again is the same float.
  EXPECT_EQ(block->GetFloat(4), 1.44f);
  EXPECT_EQ(block->GetColor(10), amber);
  EXPECT_EQ(block->GetInt(6), 5);
  struct Case {
    ParamID id;
    int tab;
    double set, expect;
  } cases[] = {{4, 0, 0.5, 1.0}, {4, 0, 5, 4.0}, {6, 0, -3, 0}, {6, 0, 151, 150}, {501, 3, 2, 1}, {501, 0, -1, 0}};
  // Values outside the range are stored as the nearest bound: 0.5 for id 4 becomes 1.0 and 5
  // becomes 4.0. For the table 501 the range applies to the addressed element, so 2 in element 3
  // becomes 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " = " << c.set);
    // The cast picks the SetValue overload, which must match the parameter's kind; id 4 is the
    // only float among the cases.
    if (c.id == 4) {
      block->SetValue(c.id, 0, float(c.set), c.tab);
      EXPECT_FLOAT_EQ(block->GetFloat(c.id, 0, c.tab), float(c.expect));
    } else {
      block->SetValue(c.id, 0, int(c.set), c.tab);
      EXPECT_EQ(block->GetInt(c.id, 0, c.tab), int(c.expect));
    }
  }
  // The block was created with a null owner, so the test deletes it, while its descriptor still
  // exists.
  block->DeleteMe();

  EXPECT_TRUE(initPBlockDesc(&desc));
  EXPECT_TRUE(desc.rendererReady);
}

TEST(ParamBlockDesc, ReportsWhatItCannotRead) {
  ParamBlockDesc2 unknownTag(1, "bad", 0, nullptr, 0, 0, "a", TYPE_FLOAT, 0, 0, 0x5555, p_end, p_end);
  // 21845 is 0x5555 in decimal; the message names the parameter's id and name as well as the tag.
  EXPECT_NE(unknownTag.problem().find("parameter 0 \"a\": tag 21845 does not fit"), std::string::npos)
      << unknownTag.problem();
  ParamBlockDesc2 twice(1, "bad", 0, nullptr, 0, 7, "a", TYPE_INT, 0, 0, p_end, 7, "b", TYPE_INT, 0, 0, p_end, p_end);
  EXPECT_NE(twice.problem().find("parameter id 7"), std::string::npos) << twice.problem();
  ParamBlockDesc2 shared(1, "ok", 0, nullptr, 0, 0, "a", TYPE_BOOL, 0, 0, p_ui, TYPE_SINGLECHEKBOX, 5, p_end, 1, "b",
                         TYPE_BOOL, 0, 0, p_ui, TYPE_SINGLECHEKBOX, 5, p_end, p_end);
  // The list itself reads well, so problem() stays empty; the shared control id comes to light
  // only in initPBlockDesc.
  EXPECT_EQ(shared.problem(), "");
  std::string why;
  EXPECT_FALSE(initPBlockDesc(&shared, &why));
  // The parameter named is the second user of the id, "b", not the first.
  EXPECT_EQ(why, "control id 5 of \"b\" is used twice in map 0");
  EXPECT_FALSE(shared.rendererReady);
  // Rollouts are dialogs of their own: one id in each of two maps is no clash.
  ParamBlockDesc2 twoMaps(1, "ok", 0, nullptr, P_AUTO_UI | P_MULTIMAP, 2, 0, 0, 0, 0, 0, nullptr, 1, 0, 0, 0, 0, nullptr,
                          0, "a", TYPE_BOOL, 0, 0, p_ui, 0, TYPE_SINGLECHEKBOX, 5, p_end,
                          1, "b", TYPE_BOOL, 0, 0, p_ui, 1, TYPE_SINGLECHEKBOX, 5, p_end, p_end);
  // With P_MULTIMAP the number after p_ui is the map id, so control 5 is used once in map 0 and
  // once in map 1.
  EXPECT_TRUE(initPBlockDesc(&twoMaps));
}

TEST(ParamBlockDesc, AddParamTakesOneRowOfTheListAndStopsAtAFault) {
  // p_end straight after the flags gives a descriptor without parameters, ready for AddParam.
  ParamBlockDesc2 desc(1, "rows", 0, nullptr, 0, p_end);
  // One p_end closes the row; unlike the constructor's list, there is no second one to close the
  // whole.
  desc.AddParam(3, "file", TYPE_FILENAME, 0, 0, p_ui, TYPE_EDITBOX, 40, p_assetTypeID, 7, p_end);
  desc.AddParam(4, "gain", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 2.0, p_range, 0.0, 10.0, p_end);
  ASSERT_EQ(desc.Count(), 2);
  EXPECT_EQ(desc.problem(), "");
  EXPECT_EQ(desc.GetParamDef(3)->assetType, 7);
  EXPECT_EQ(desc.GetParamDef(3)->ctrlIDs, std::vector<int>{40});
  EXPECT_EQ(desc.GetParamDef(4)->defFloat, 2.0f);
  desc.AddParam(3, "again", TYPE_INT, 0, 0, p_end);
  EXPECT_NE(desc.problem().find("parameter id 3"), std::string::npos) << desc.problem();
  // Id 5 is free and its row well formed, yet it is not added, because the fault from the repeated
  // id 3 still stands. The count stays at the two rows read before it.
  desc.AddParam(5, "later", TYPE_INT, 0, 0, p_end);
  EXPECT_EQ(desc.Count(), 2);
}

}  // namespace

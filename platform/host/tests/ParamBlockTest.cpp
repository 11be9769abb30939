// Parameter blocks of the test library's classes: defaults, clamping to the
// ranges, values at two times with their validity, change notification with
// the changed parameter, references of the map and material types.
#include "platform/host/testplugins/hosttest/TestChecker.h"
#include "platform/host/testplugins/hosttest/TestMtl.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/host/sdk/Hold.h"

namespace {

struct StackNode final : INode {
  const MCHAR* GetName() override { return "node"; }
  void DeleteThis() override {}  // the test owns it
};

TEST(ParamBlock, DefaultsAndClampingToTheRange) {
  HostObject checker("TestChecker");
  IParamBlock2* b = checker.block();
  ASSERT_NE(b, nullptr);
  // Defaults first.
  EXPECT_EQ(b->GetFloat(checker_size), 1.0f);
  EXPECT_EQ(b->GetInt(checker_repeat), 4);
  EXPECT_EQ(b->GetInt(checker_invert), 0);
  EXPECT_EQ(b->GetColor(checker_color1), Color(1, 1, 1));
  EXPECT_EQ(b->GetAColor(checker_color2), AColor(0, 0, 0, 1));
  EXPECT_EQ(b->GetPoint3(checker_offset), Point3(0, 0, 0));
  EXPECT_STREQ(b->GetStr(checker_label), "checker");
  EXPECT_EQ(b->Count(checker_weights), 3);
  EXPECT_EQ(b->GetFloat(checker_weights, 0, 2), 0.5f);
  EXPECT_EQ(b->GetTexmap(checker_map), nullptr);
  EXPECT_EQ(b->Count(checker_nodes), 0);

  struct Case {
    const char* label;
    ParamID id;
    int tab;
    double set, expect;
    bool isInt;
  } cases[] = {
      {"float below", checker_size, 0, 0.001, 0.01, false},  {"float above", checker_size, 0, 500, 100, false},
      {"float inside", checker_size, 0, 7.5, 7.5, false},    {"int below", checker_repeat, 0, 0, 1, true},
      {"int above", checker_repeat, 0, 99, 64, true},        {"table element above", checker_weights, 1, 2, 1, false},
      {"table element below", checker_weights, 2, -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.isInt) {
      EXPECT_TRUE(b->SetValue(c.id, 0, int(c.set), c.tab));
      EXPECT_EQ(b->GetInt(c.id, 0, c.tab), int(c.expect));
    } else {
      EXPECT_TRUE(b->SetValue(c.id, 0, float(c.set), c.tab));
      EXPECT_FLOAT_EQ(b->GetFloat(c.id, 0, c.tab), float(c.expect));
    }
  }
  // Values that do not fit change nothing.
  EXPECT_FALSE(b->SetValue(checker_repeat, 0, 2.0f));
  EXPECT_FALSE(b->SetValue(checker_weights, 0, 0.5f, 3));
  EXPECT_FALSE(b->SetValue(ParamID(77), 0, 1));
  // The class descriptor's Reset brings every block back to its defaults.
  static_cast<ClassDesc2*>(testHostLibrary().registry().find("TestChecker")->desc)->Reset(checker.obj);
  EXPECT_EQ(b->GetFloat(checker_size), 1.0f);
  EXPECT_FLOAT_EQ(b->GetFloat(checker_weights, 0, 1), 0.5f);
  EXPECT_EQ(b->GetInt(checker_repeat), 4);
}

TEST(ParamBlock, AValueAtTwoTimesAndItsValidity) {
  HostObject checker("TestChecker");
  IParamBlock2* b = checker.block();
  ASSERT_TRUE(b->SetValue(checker_size, 0, 1.0f));
  EXPECT_FALSE(b->IsAnimated(checker_size));
  ASSERT_TRUE(b->SetValue(checker_size, 100, 3.0f));
  EXPECT_TRUE(b->IsAnimated(checker_size));
  struct Case {
    TimeValue t;
    float value;
    Interval valid;
  } cases[] = {
      {-10, 1.0f, Interval(TIME_NegInfinity, 0)}, {0, 1.0f, Interval(TIME_NegInfinity, 0)},
      {50, 2.0f, Interval(50, 50)},               {100, 3.0f, Interval(100, TIME_PosInfinity)},
      {200, 3.0f, Interval(100, TIME_PosInfinity)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    float v = 0;
    Interval valid = FOREVER;
    ASSERT_TRUE(b->GetValue(checker_size, c.t, v, valid));
    EXPECT_FLOAT_EQ(v, c.value);
    EXPECT_EQ(valid, c.valid);
  }
  // A parameter that is not animatable keeps one value whatever the time.
  ASSERT_TRUE(b->SetValue(checker_repeat, 100, 9));
  Interval valid = FOREVER;
  int n = 0;
  ASSERT_TRUE(b->GetValue(checker_repeat, 0, n, valid));
  EXPECT_EQ(n, 9);
  EXPECT_EQ(valid, FOREVER);
  // The block's validity is what its animated parameter allows.
  valid = FOREVER;
  b->GetValidity(50, valid);
  EXPECT_EQ(valid, Interval(50, 50));
  Interval a(0, 10);
  a &= Interval(20, 30);
  EXPECT_TRUE(a.Empty());
}

TEST(ParamBlock, ChangesReachTheOwnerWithTheChangedParameter) {
  HostObject mtl("TestMtl");
  TestHostState* s = mtl.state();
  IParamBlock2* b = mtl.block();
  ASSERT_TRUE(b->SetValue(mtl_glossiness, 0, 0.5f));
  EXPECT_EQ(s->changeMessages, 1);
  EXPECT_EQ(s->lastChanged, mtl_glossiness);

  ReferenceTarget* map = makeHostObject("TestChecker");
  ASSERT_TRUE(b->SetValue(mtl_maps, 0, static_cast<Texmap*>(map), 1));
  EXPECT_EQ(s->lastChanged, mtl_maps);
  EXPECT_EQ(s->lastChangedTab, 1);
  EXPECT_EQ(b->GetTexmap(mtl_maps, 0, 1), map);
  // A change inside the map reaches the material as a change of its slot.
  ASSERT_TRUE(b->SetValue(mtl_glossiness, 0, 0.25f));
  int before = s->changeMessages;
  ASSERT_TRUE(static_cast<ReferenceMaker*>(map)->GetParamBlock(0)->SetValue(checker_repeat, 0, 8));
  EXPECT_EQ(s->changeMessages, before + 1);
  EXPECT_EQ(s->lastChanged, mtl_maps);
  EXPECT_EQ(s->lastChangedTab, 1);
}

// Changes inside a held step are restore objects of the block: one per
// parameter and step, undone newest step first, redone, dropped by a new
// step after an undo, and gone with the block that made them.
TEST(ParamBlock, HeldChangesAreUndoneAndRedoneAsWholeSteps) {
  theHold.Reset();
  HostObject checker("TestChecker");
  IParamBlock2* b = checker.block();
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(b->SetValue(checker_size, 0, 3.0f));  // outside a step: nothing held
  EXPECT_TRUE(theHold.Steps().empty());
  theHold.Begin();
  ASSERT_TRUE(b->SetValue(checker_size, 0, 7.5f));
  ASSERT_TRUE(b->SetValue(checker_size, 0, 9.0f));
  ASSERT_TRUE(b->SetCount(checker_weights, 5));
  ASSERT_TRUE(b->SetValue(checker_weights, 0, 0.25f, 4));
  theHold.Accept("sizes");
  theHold.Begin();
  ASSERT_TRUE(b->SetValue(checker_repeat, 0, 8));
  theHold.Accept("repeat");
  ASSERT_EQ(theHold.Steps().size(), 2u);
  EXPECT_EQ(theHold.Steps()[0].changes.size(), 2u) << "one record a parameter and step";

  struct State {
    float size;
    int repeat, weights;
    float last;
  };
  auto state = [&] {
    const int n = b->Count(checker_weights);
    return State{b->GetFloat(checker_size), b->GetInt(checker_repeat), n, b->GetFloat(checker_weights, 0, n - 1)};
  };
  auto expect = [&](const char* what, State want) {
    SCOPED_TRACE(what);
    const State got = state();
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ(got.repeat, want.repeat);
    EXPECT_EQ(got.weights, want.weights);
    EXPECT_EQ(got.last, want.last);
  };
  theHold.Begin();
  EXPECT_FALSE(theHold.Undo()) << "no undo inside an open step";
  theHold.Cancel();
  ASSERT_TRUE(theHold.Undo());
  expect("the newest step undone", {9.0f, 4, 5, 0.25f});
  ASSERT_TRUE(theHold.Undo());
  expect("both undone: the table's length back too", {3.0f, 4, 3, 0.5f});
  EXPECT_FALSE(theHold.Undo());
  ASSERT_EQ(theHold.RedoSteps().size(), 2u);
  EXPECT_EQ(theHold.RedoSteps().back().label, "sizes");
  ASSERT_TRUE(theHold.Redo());
  expect("the older step redone", {9.0f, 4, 5, 0.25f});
  ASSERT_TRUE(theHold.Redo());
  expect("both redone", {9.0f, 8, 5, 0.25f});
  EXPECT_FALSE(theHold.Redo());
  ASSERT_TRUE(theHold.Undo());
  theHold.Begin();
  ASSERT_TRUE(b->SetValue(checker_size, 0, 2.0f));
  theHold.Accept("other");
  EXPECT_TRUE(theHold.RedoSteps().empty()) << "a new step drops what could be redone";

  // A block that goes takes its records out of the hold; undo then changes nothing.
  {
    HostObject other("TestChecker");
    theHold.Begin();
    ASSERT_TRUE(other.block()->SetValue(checker_size, 0, 5.0f));
    theHold.Accept("gone");
  }
  ASSERT_EQ(theHold.Steps().size(), 3u);
  EXPECT_TRUE(theHold.Steps().back().changes.empty());
  EXPECT_TRUE(theHold.Undo());
  theHold.Reset();
}

TEST(ParamBlock, ReferenceParametersTakeOnlyTheirKind) {
  HostObject mtl("TestMtl");
  ReferenceTarget* other = makeHostObject("TestMtl");  // the block's once referenced
  IParamBlock2* b = mtl.block();
  // A material is no texture map, and an object may not reference itself.
  EXPECT_FALSE(b->SetValue(mtl_diffuse_map, 0, static_cast<ReferenceTarget*>(other)));
  EXPECT_FALSE(b->SetValue(mtl_base, 0, static_cast<ReferenceTarget*>(mtl.obj)));
  EXPECT_TRUE(b->SetValue(mtl_base, 0, static_cast<Mtl*>(other)));
  EXPECT_EQ(b->GetMtl(mtl_base), other);
  EXPECT_EQ(b->GetTexmap(mtl_base), nullptr);
  EXPECT_EQ(other->NumDependents(), 1);
  // The other way round would close a loop.
  EXPECT_FALSE(other->GetParamBlock(0)->SetValue(mtl_base, 0, static_cast<Mtl*>(mtl.obj)));
  b->Reset(mtl_base);  // deletes the material nothing references any more
  EXPECT_EQ(b->GetMtl(mtl_base), nullptr);

  HostObject checker("TestChecker");
  StackNode node;
  IParamBlock2* cb = checker.block();
  ASSERT_TRUE(cb->SetCount(checker_nodes, 2));
  EXPECT_TRUE(cb->SetValue(checker_nodes, 0, &node, 1));
  EXPECT_EQ(cb->GetINode(checker_nodes, 0, 1), &node);
  EXPECT_EQ(cb->GetINode(checker_nodes, 0, 0), nullptr);
  ASSERT_TRUE(cb->SetCount(checker_nodes, 1));  // drops the node's reference
  EXPECT_EQ(node.NumDependents(), 0);
}

}  // namespace

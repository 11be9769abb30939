// The function visitor on the fixtures of tests/fixtures/: one table of
// shaders and the five results (the messages, state names, used functions,
// type codes, the declarations to forward-declare), then the array sizes
// the analysis gives the parameters, and the analysis running once.
#include "metasl/backend/FunctionVisitor.h"
#include "metasl/backend/tests/FixtureTrees.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

using namespace quarn;
using namespace quarn::testing;

namespace {

std::string declaredName(FunctionDeclarationNode* d) {
  for (ASTNode* c = d->firstChild; c; c = c->nextSibling)
    if (auto* declarator = dynamic_cast<FunctionDeclaratorNode*>(c)) return declarator->qualifiedName();
  return "?";
}

// The first node below root (depth first) that `test` accepts.
ASTNode* findNode(ASTNode* root, const std::function<bool(ASTNode*)>& test) {
  for (ASTNode* c = root->firstChild; c; c = c->nextSibling) {
    if (test(c)) return c;
    if (ASTNode* found = findNode(c, test)) return found;
  }
  return nullptr;
}

TEST(FunctionVisitor, ResultsOfTheFixtures) {
  using Names = std::set<std::string>;
  using Codes = std::set<int32_t>;
  using Declared = std::vector<std::string>;
  const struct {
    const char* fixture;
    const char* output;
    Names states;
    Names used;
    Codes codes;
    Declared declared;
  } cases[] = {
      {"call-graph.msltree", "", {"result"}, {"f", "g", "h", "main"}, {-1, 0}, {"f", "h"}},
      {"no-main.msltree", "Could not find 'main' function!\n", {}, {}, {-1}, {}},
      {"recursion.msltree", "", {}, {"f", "g", "main"}, {-1}, {"f", "g"}},
      {"overloads.msltree", "", {}, {"f", "main"}, {-1, 0, 3}, {"f", "f"}},
      {"bsdf-entry.msltree", "", {}, {"main", "q"}, {-1}, {"q"}},
      {"outside-calls.msltree", "", {"area", "normal", "position", "uniform_operator"}, {"f", "main"}, {-1}, {}},
      {"type-codes.msltree", "", {}, {"f", "main", "transpose"}, {-1, 21, 24, 80}, {}},
      {"array-sizes.msltree", "", {}, {"f", "g", "h", "k", "main"}, {-1, 0}, {"f", "g", "h", "k"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    auto t = fixtureFileTrees(c.fixture);
    ASSERT_TRUE(t);
    {
      FunctionVisitor v(&t->typeSystem);
      EXPECT_TRUE(v.traverse(*t->root));
      ::testing::internal::CaptureStdout();
      EXPECT_EQ(v.stateNames(), c.states);
      EXPECT_EQ(v.usedFunctionNames(), c.used);
      EXPECT_EQ(v.typeCodes(), c.codes);
      Declared declared;
      int lastLine = -1;
      std::string lastName;
      for (FunctionDeclarationNode* d : v.declarations()) {
        declared.push_back(declaredName(d));
        if (declared.back() == lastName) EXPECT_GT(d->sourceLine, lastLine) << "overloads in tree order";
        lastName = declared.back();
        lastLine = d->sourceLine;
      }
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output);
      EXPECT_EQ(declared, c.declared);
      // The analysis ran once: asking again changes nothing and prints nothing.
      ::testing::internal::CaptureStdout();
      EXPECT_EQ(v.usedFunctionNames(), c.used);
      EXPECT_EQ(v.declarations().size(), c.declared.size());
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_EQ(t->graph().heldReferences(), 0);
    EXPECT_EQ(t->graph().overDrops(), 0);
  }
}

TEST(FunctionVisitor, UnsizedArrayParametersTakeTheFirstArrayCallsSizes) {
  auto t = fixtureFileTrees("array-sizes.msltree");
  ASSERT_TRUE(t);
  FunctionVisitor v(&t->typeSystem);
  v.traverse(*t->root);
  auto dimensionOf = [&](const std::string& parameter) -> ArrayDimensionNode* {
    ASTNode* declaration = findNode(t->root.get(), [&](ASTNode* n) {
      return dynamic_cast<ParameterDeclarationNode*>(n) && n->child(1) && n->child(1)->text == parameter;
    });
    return declaration ? dynamic_cast<ArrayDimensionNode*>(declaration->child(2)) : nullptr;
  };
  const struct {
    const char* parameter;
    int before, after;
  } cases[] = {
      {"a", -1, 8},   // f: the second call, the first that passes an array; the third's 4 is not taken
      {"b", 4, 4},    // g: written with its size
      {"c", -1, -1},  // h: the front end does not know the argument's size
      {"d", -1, -1},  // k: two arrays for one array parameter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameter);
    ArrayDimensionNode* d = dimensionOf(c.parameter);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->size(), c.before);
  }
  v.declarations();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parameter);
    EXPECT_EQ(dimensionOf(c.parameter)->size(), c.after);
  }
}

}  // namespace

// The parse-tree fixture reader and its graph: what a fixture holds (modules,
// types with their views, trees, texts, lines, expression types), the
// graph's basic and vector types with their counted references, and every
// refusal as one line naming the file and the line.
#include "platform/metasl/MslTreeFixture.h"

#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace MI::MSDK;

namespace {

// Two kinds by name, as the back end's builder would give them.
bool testKinds(const std::string& name, int& id) {
  // The comma operator stores the number and then yields true. For another name id stays
  // untouched, and the false makes the reader refuse the line, as the "unknown kind" case below
  // shows with Blok. The numbers 22 and 52 come back as nodeId() in the first test.
  if (name == "Block") return id = 22, true;
  if (name == "Call") return id = 52, true;
  return false;
}

// Reads under the fixed name t.msltree, which is why the expected messages begin with it and
// sourceFile() returns it. A null result means the text was refused; the reader's message is
// copied out if the caller passes a pointer and dropped otherwise.
std::unique_ptr<MslTreeFixture> parse(const std::string& text, std::string* message = nullptr) {
  std::string m;
  auto f = parseMslTree(text, "t.msltree", m, &testKinds);
  if (message) *message = m;
  return f;
}

TEST(MslTreeFixture, ModulesTypesAndTrees) {
  const std::string text = R"(# a comment line
type Outer::E enum a b=5 c   # values 0, 5, 6
type S struct x:float v:float3 e:Outer::E arr:S2[]  # S2 is not declared yet
)";
  std::string message;
  EXPECT_FALSE(parse(text, &message));
  EXPECT_EQ(message, "t.msltree:3: unknown type \"S2\"");

  auto f = parse(R"(type E enum a b=5 c
type S struct x:float v:float3 e:E grid:float[4][2] any:int[]
tree second
tree first
  Block "a b" @40 :S
    Call f   # a text and a comment
      -7
    10 "say \"hi\"\n"
module lights
  type T struct s:S
  module
  end
  tree first
    0
end
)");
  ASSERT_TRUE(f);
  FrontEndModule& root = f->root;
  ASSERT_EQ(root.typeCount(), 2);
  FrontEndType* e = root.typeAt(0);
  ASSERT_TRUE(e && e->isEnum() && e->asEnum());
  EXPECT_FALSE(e->asStruct() || e->isArray() || e->isVector());
  ASSERT_EQ(e->asEnum()->enumeratorCount(), 3);
  const char* name = nullptr;
  int value = -1;
  // Without a value an enumerator takes the one before it plus one, starting at 0: a is 0, b is
  // set to 5, so c is 6.
  const int expectedValues[] = {0, 5, 6};
  for (int i = 0; i < 3; ++i) {
    e->asEnum()->enumerator(i, &name, &value);
    EXPECT_EQ(value, expectedValues[i]);
  }
  // The loop's last call left the name of enumerator 2 here.
  EXPECT_STREQ(name, "c");
  // Index 3 is one past the end. The call must overwrite name with null; a lookup that returned
  // early would leave the "c" of the loop behind.
  e->asEnum()->enumerator(3, &name, &value);
  EXPECT_EQ(name, nullptr);

  FrontEndType* s = root.typeAt(1);
  ASSERT_TRUE(s && s->asStruct() && s->asStructOfPipeline() == s->asStruct());
  EXPECT_STREQ(s->name(), "S");
  FrontEndStructType* view = s->asStruct();
  ASSERT_EQ(view->memberCount(), 5);
  FrontEndType* type = nullptr;
  view->member(1, &type, &name, nullptr);
  EXPECT_STREQ(name, "v");
  ASSERT_TRUE(type && type->isVector() && type->asVector());
  EXPECT_STREQ(type->name(), "float3");
  // Types are compared by address here and below: the vector's element has to be the graph's own
  // float object, not an equal copy of it.
  EXPECT_EQ(type->asVector()->elementType(), f->graph.builtIn("float"));
  view->member(2, &type, &name, nullptr);
  EXPECT_EQ(type, e);
  view->member(3, &type, &name, nullptr);  // float[4][2]: 4 arrays of 2
  ASSERT_TRUE(type && type->isArray() && type->asArray() == type->asArrayOfPipeline());
  EXPECT_STREQ(type->name(), "float[4][2]");
  EXPECT_STREQ(type->elementType()->name(), "float[2]");
  EXPECT_TRUE(type->asArray()->hasSize());
  // The leftmost size belongs to the outermost array, as in C: float[4][2] has size 4 and its
  // element float[2] has size 2.
  EXPECT_EQ(type->asArray()->size(), 4);
  ASSERT_TRUE(type->elementType() && type->elementType()->asArray());
  EXPECT_EQ(type->elementType()->asArray()->size(), 2);
  view->member(4, &type, &name, nullptr);
  ASSERT_TRUE(type && type->asArray());
  // Empty brackets, as in int[], still make an array type, so hasSize() has to be asked before
  // size() means anything.
  EXPECT_FALSE(type->asArray()->hasSize());
  // One past the five members: both outputs are reset to null, so nothing of member 4 survives in
  // them.
  view->member(5, &type, &name, nullptr);
  EXPECT_EQ(type, nullptr);
  EXPECT_EQ(name, nullptr);

  // The line "tree second" counts as a tree even though no node follows it. Its root is then null
  // while its entry is not, so a caller must check the root apart from the count.
  ASSERT_EQ(root.secondTreeCount(), 1);
  EXPECT_EQ(root.secondTree(0), nullptr);  // a tree without nodes
  EXPECT_NE(root.secondTreeEntry(0), nullptr);
  ASSERT_EQ(root.firstTreeCount(), 1);
  FrontEndNode* block = root.firstTree(0);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->nodeId(), 22);
  EXPECT_STREQ(block->text(), "a b");
  // The @40 on the node's line replaces the fixture's own line number, which would be 5.
  EXPECT_EQ(block->sourceLine(), 40);
  EXPECT_STREQ(block->sourceFile(), "t.msltree");
  ASSERT_TRUE(block->expressionInfo());
  EXPECT_EQ(block->expressionInfo()->type(), s);
  ASSERT_EQ(block->childCount(), 2);
  FrontEndNode* call = block->child(0);
  EXPECT_EQ(call->nodeId(), 52);
  EXPECT_STREQ(call->text(), "f");
  EXPECT_EQ(call->sourceLine(), 6);  // the fixture's own line
  // Without a :TYPE on its line a node has no expression info at all, so the pointer needs a check
  // before type() is called on it.
  EXPECT_EQ(call->expressionInfo(), nullptr);
  ASSERT_EQ(call->childCount(), 1);
  // A number serves as the kind directly, negative ones too, without asking testKinds. A node
  // without a text gives null rather than an empty string.
  EXPECT_EQ(call->child(0)->nodeId(), -7);
  EXPECT_EQ(call->child(0)->text(), nullptr);
  // In the raw string the escapes are still a backslash and a letter or quote; the reader turns
  // them into a plain quote and a newline.
  EXPECT_STREQ(block->child(1)->text(), "say \"hi\"\n");
  EXPECT_EQ(block->child(2), nullptr);

  // The nameless module lies inside lights, so the root counts one sub-module and not two.
  ASSERT_EQ(root.subModuleCount(), 1);
  EXPECT_STREQ(root.subModuleName(0), "lights");
  FrontEndModule* lights = root.subModule(0);
  ASSERT_TRUE(lights);
  ASSERT_EQ(lights->typeCount(), 1);
  lights->typeAt(0)->asStruct()->member(0, &type, &name, nullptr);
  EXPECT_EQ(type, s);  // an enclosing module's type
  ASSERT_EQ(lights->subModuleCount(), 1);
  EXPECT_EQ(lights->subModuleName(0), nullptr);
  EXPECT_NE(lights->subModule(0), nullptr);
  // The inner "end" closes just the nameless module, so the tree after it belongs to lights again.
  EXPECT_EQ(lights->firstTreeCount(), 1);
  EXPECT_EQ(root.subModule(1), nullptr);
  EXPECT_EQ(root.typeAt(-1), nullptr);
  EXPECT_EQ(f->graph.heldReferences(), 0);  // building takes no reference
}

// A built-in type of the front end is known to the lines after it but
// joins no module's type list.
TEST(MslTreeFixture, BuiltInTypesBelongToNoModule) {
  auto f = parse(R"(builtin Color struct r:float g:float b:float a:float
type Lamp struct tint:Color
module m
  type Bulb struct c:Color
end
)");
  ASSERT_TRUE(f);
  // Color would make this 2 if a builtin line were added to the module's list.
  ASSERT_EQ(f->root.typeCount(), 1);
  EXPECT_STREQ(f->root.typeAt(0)->name(), "Lamp");
  FrontEndType* tint = nullptr;
  const char* name = nullptr;
  f->root.typeAt(0)->asStruct()->member(0, &tint, &name, nullptr);
  ASSERT_TRUE(tint);
  EXPECT_STREQ(tint->name(), "Color");
  // Bulb alone is counted, although its member's type Color was resolved from inside the module.
  EXPECT_EQ(f->root.subModule(0)->typeCount(), 1);
}

TEST(MslTreeFixture, GraphTypesAndTheirReferences) {
  FixtureGraph g;
  const struct {
    int kind;
    const char* scalar;
    const char* vector3;
  } kinds[] = {{1, "bool", "bool3"}, {2, "int", "int3"}, {3, "half", "half3"}, {4, "float", "float3"}, {5, "double", "double3"}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.scalar);
    // basicType and vectorType hand out their result with one reference already held for the
    // caller, which the two drops below give back. builtIn, used further down, counts none.
    FrontEndType* b = g.basicType(k.kind);
    ASSERT_TRUE(b && b->asScalar());
    EXPECT_STREQ(b->name(), k.scalar);
    EXPECT_EQ(b->asScalar()->kind(), k.kind);
    EXPECT_EQ(g.heldReferences(b), 1);
    FrontEndType* v = g.vectorType(k.kind, 3);
    ASSERT_TRUE(v && v->isVector());
    EXPECT_STREQ(v->name(), k.vector3);
    EXPECT_EQ(v->elementType(), b);
    // One reference for b and one for v: neither building the vector nor asking for its element
    // type adds another to the element.
    EXPECT_EQ(g.heldReferences(), 2);
    b->dropReference();
    v->dropReference();
    // Back at zero, so the totals of the next kind start clean.
    EXPECT_EQ(g.heldReferences(), 0);
  }
  // The kinds run from 1 to 5 and the vector sizes from 2 to 4; the calls here try values just
  // outside those ranges, and a kind of 7 with a valid size. The answer is null, with no reference
  // to drop.
  EXPECT_EQ(g.basicType(0), nullptr);
  EXPECT_EQ(g.basicType(6), nullptr);
  EXPECT_EQ(g.vectorType(4, 1), nullptr);
  EXPECT_EQ(g.vectorType(4, 5), nullptr);
  EXPECT_EQ(g.vectorType(7, 2), nullptr);
  FrontEndType* m = g.builtIn("half2x4");
  ASSERT_TRUE(m && m->asMatrix());
  EXPECT_EQ(m->asMatrix()->count(), 4);  // the columns: m[i] has four components
  EXPECT_EQ(m->elementType(), g.builtIn("half"));
  EXPECT_EQ(g.builtIn("int2x2"), nullptr);  // no integer matrices
  EXPECT_EQ(g.builtIn("float5"), nullptr);

  // A drop beyond the references held is counted apart and changes nothing.
  FrontEndType* f = g.builtIn("float");
  // One add against two drops: the first drop brings the count to 0, the second finds nothing to
  // take and goes to overDrops() instead of making the count -1.
  f->addReference();
  f->dropReference();
  f->dropReference();
  EXPECT_EQ(g.heldReferences(f), 0);
  EXPECT_EQ(g.overDrops(), 1);
  // The graph's own count follows the same rule: one acquire, two releases, so it ends at 0 with
  // one over-release.
  g.acquire();
  EXPECT_EQ(g.graphReferences(), 1);
  g.release();
  g.release();
  EXPECT_EQ(g.graphReferences(), 0);
  EXPECT_EQ(g.graphOverReleases(), 1);
  EXPECT_EQ(g.arrayOf(f, 3), g.arrayOf(f, 3));  // one object per element and size
  EXPECT_NE(g.arrayOf(f, 3), g.arrayOf(f, -1));
}

TEST(MslTreeFixture, RefusedWithTheFileAndTheLine) {
  const std::string deep = [] {
    std::string t = "tree first\n";
    for (int d = 0; d <= kMaxMslTreeDepth + 1; ++d) t += std::string(size_t(2 * d), ' ') + "0\n";
    return t;
  }();
  const std::string manyModules = [] {
    std::string t;
    for (int d = 0; d <= kMaxMslTreeModuleDepth; ++d) t += "module m\n";
    return t;
  }();
  const std::string manyNodes = [] {
    std::string t = "tree first\n0\n";
    for (int n = 1; n <= kMaxMslTreeNodes; ++n) t += "  1\n";
    return t;
  }();
  // T0 to T4096 are 4097 types on as many lines, so the last line is the one refused. An enum
  // without enumerators is valid, which keeps the lines short.
  const std::string manyTypes = [] {
    std::string t;
    for (int n = 0; n <= kMaxMslTreeTypes; ++n) t += "type T" + std::to_string(n) + " enum\n";
    return t;
  }();
  // The messages spell the limits out as numbers, so a changed constant needs its text changed
  // here too. An unclosed module is reported at the line that opened it, not at the end of the
  // text.
  const struct {
    const char* label;
    std::string text;
    std::string message;
  } cases[] = {
      {"node outside a tree", "0\n", "t.msltree:1: a node outside a tree (begin one with 'tree first' or 'tree second')"},
      {"identifier beyond 32 bits", "tree first\n  2147483648\n", "t.msltree:2: node identifier \"2147483648\" is out of range (a 32-bit integer)"},
      {"identifier not a number", "tree first\n  12x\n", "t.msltree:2: node identifier \"12x\" is not a number"},
      {"unknown kind", "tree first\n  Blok\n", "t.msltree:2: unknown node kind \"Blok\""},
      {"quoted kind", "tree first\n  \"0\"\n", "t.msltree:2: a node line begins with its kind, not a quoted text"},
      {"two roots", "tree first\n  0\n  0\n", "t.msltree:3: a second root in one tree (indent the node below the root)"},
      {"odd indentation", "tree first\n0\n   0\n", "t.msltree:3: an indentation of 3 spaces below the root (use two per level)"},
      {"skipped level", "tree first\n0\n  0\n      0\n", "t.msltree:4: a node indented more than one level below the node above it"},
      {"tab", "tree first\n\t0\n", "t.msltree:2: a tab in the indentation (indent with two spaces per level)"},
      {"open quote", "tree first\n0 \"abc\n", "t.msltree:2: a quoted text is not closed"},
      {"bad escape", "tree first\n0 \"a\\q\"\n", "t.msltree:2: unknown escape \\q in a quoted text"},
      {"two texts", "tree first\n0 a b\n", "t.msltree:2: a node with two texts (quote a text with spaces)"},
      {"two types", "tree first\n0 :int :float\n", "t.msltree:2: a node with two types"},
      {"unknown type", "tree first\n0 :vec3\n", "t.msltree:2: unknown type \"vec3\""},
      {"negative array size", "tree first\n0 :float[-1]\n", "t.msltree:2: array size \"-1\" is not a number from 0 to 2147483647"},
      {"array size beyond 32 bits", "tree first\n0 :float[4294967296]\n", "t.msltree:2: array size \"4294967296\" is not a number from 0 to 2147483647"},
      {"five dimensions", "tree first\n0 :float[1][1][1][1][1]\n", "t.msltree:2: an array of more than 4 dimensions"},
      {"malformed array", "tree first\n0 :float[2\n", "t.msltree:2: malformed type \"float[2\""},
      {"bad source line", "tree first\n0 @x\n", "t.msltree:2: source line \"@x\" is not a 32-bit number"},
      {"bad tree list", "tree third\n", "t.msltree:1: a tree begins with 'tree first' or 'tree second'"},
      {"end without module", "end\n", "t.msltree:1: 'end' without an open module"},
      {"module not closed", "\nmodule lights\ntree first\n0\n", "t.msltree:2: module \"lights\" is not closed (no 'end')"},
      {"modules too deep", manyModules, "t.msltree:17: sub-modules nest deeper than 16 levels"},
      {"tree too deep", deep, "t.msltree:" + std::to_string(kMaxMslTreeDepth + 3) + ": the tree nests deeper than 100 levels"},
      {"too many nodes", manyNodes, "t.msltree:" + std::to_string(kMaxMslTreeNodes + 2) + ": more than 50000 nodes"},
      {"too many types", manyTypes, "t.msltree:" + std::to_string(kMaxMslTreeTypes + 1) + ": more than 4096 user and array types"},
      {"type form", "type S union a:int\n", "t.msltree:1: a type is 'type NAME struct MEMBER:TYPE ...' or 'type NAME enum NAME[=VALUE] ...'"},
      {"built-in type name", "type float3 struct\n", "t.msltree:1: type \"float3\" is built in"},
      {"type twice", "type S enum\ntype S enum\n", "t.msltree:2: type \"S\" is defined twice in its module"},
      {"member form", "type S struct a\n", "t.msltree:1: a member is NAME:TYPE, not \"a\""},
      {"enumerator value", "type E enum a=x\n", "t.msltree:1: enumerator value of \"a=x\" is not a 32-bit number"},
      {"enumerator overflow", "type E enum a=2147483647 b\n", "t.msltree:1: enumerator \"b\" would be 2147483648 (give it a value)"},
      {"enumerator form", "type E enum =3\n", "t.msltree:1: an enumerator is NAME or NAME=VALUE, not \"=3\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string message;
    // The whole message is compared, so each text may hold one fault that is met first; a second
    // fault met earlier would change the line or the wording.
    EXPECT_FALSE(parse(c.text, &message));
    EXPECT_EQ(message, c.message);
  }
}

TEST(MslTreeFixture, FilesAreReadWithinTheirBound) {
  TUtils::TempFolder dir;
  std::string message;
  // The node is given as a number because no function for kind names is passed here.
  auto f = readMslTree(dir.write("a.msltree", "tree first\n0\n"), message);
  ASSERT_TRUE(f) << message;
  EXPECT_STREQ(f->root.firstTree(0)->sourceFile(), dir.file("a.msltree").c_str());
  EXPECT_FALSE(readMslTree(dir.file("missing.msltree"), message));
  // rfind with position 0 tests for a prefix, which leaves the rest of the message open.
  EXPECT_EQ(message.rfind(dir.file("missing.msltree") + ": cannot be opened", 0), 0u) << message;
  EXPECT_FALSE(readMslTree(dir.path.string(), message));
  EXPECT_EQ(message, dir.path.string() + ": is not a regular file");
  // The text is one long comment line, which would be valid content, so its size of one byte over
  // the bound is what gets it refused.
  EXPECT_FALSE(readMslTree(dir.write("big.msltree", std::string(kMaxMslTreeBytes + 1, '#')), message));
  EXPECT_NE(message.find("larger than 1048576 bytes"), std::string::npos) << message;
}

}  // namespace

// The compiler pipeline through the built library: the module walk, the
// user declarations and the order of the passes' texts, on one table of
// module fixtures, and the whole text of an empty graph against its golden
// file.
#include "metasl/backend/TreeBuilder.h"
#include "metasl/backend/tests/BackendLibrary.h"

#include "platform/testing/FileBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarn::testing {
namespace {

using namespace MI::MSDK;

// A shader class whose one input is a float uniform named `name`: the
// generator writes the uniforms of the trees in their order.
std::string shaderClass(const std::string& name, int depth) {
  const std::string pad(size_t(2 * depth), ' ');
  return pad + "ClassDeclarationNode s_" + name + "\n" + pad + "  IdentifierNode s_" + name + "\n" + pad +
         "  ClassBlockListNode\n" + pad + "    ClassBlockNode input\n" + pad + "      VariableDeclarationNode\n" + pad +
         "        VariableSpecifiersNode\n" + pad + "          SimpleTypeNode float\n" + pad +
         "        InitIdentifierListNode\n" + pad + "          InitIdentifierNode " + name + "\n";
}

struct Case {
  const char* label;
  std::string fixture;
  std::vector<std::string> inOrder;  // each found after the one before
  std::vector<std::string> absent;
};

TEST(CompilerPipeline, ModulesTypesAndTreesInTheirOrder) {
  BackendLibrary lib;
  ASSERT_TRUE(lib.ok());
  const std::string header = "//\n// Definitions of user defined types and constants\n//\n";
  const Case cases[] = {
      {"two sub-modules of one name: the first only, with what is below it",
       "module a\n  type A struct x:int\n  module inner\n    type C struct z:int\n  end\nend\n"
       "module a\n  type B struct y:int\n  module inner2\n    type D struct w:int\n  end\nend\n",
       {header, "\nstruct C\n{\n\tint z;\n};\n", "\nstruct A\n{\n\tint x;\n};\n", "// Definitions of state functions"},
       {"struct B", "struct D"}},
      {"a structure used by two structures: declared once, before the first user",
       "type Seg struct a:Point2 b:Point2\n",  // replaced below
       {}, {}},
      {"enumerations without and with a scope",
       "type Mode enum off on=4 blink\ntype Light::Mode enum dim bright\n",
       {header + "\nconst int off = 0;\nconst int on = 4;\nconst int blink = 5;\n"
                 "\nconst int Light_dim = 0;\nconst int Light_bright = 1;\n\n//\n// Definitions of state functions"},
       {}},
      {"array members of unknown and of known size, an enumeration and a vector member",
       "type Mode enum a\ntype S struct w:float[] s:float[4] m:Mode c:float3\n",
       {"\nstruct S\n{\n\tfloat w[];\n\tfloat s[4];\n\tint m;\n\tvec3 c;\n};\n"}, {}},
      {"a node kind the builder has no class for: the text goes on",
       "tree first\n  76\n    IdentifierNode x\n",
       {header, "// Forward declaration of shader and helper functions"}, {}},
      {"trees: sub-modules first, the second list before the first",
       "module a\n  tree first\n" + shaderClass("inA", 2) + "  module deep\n    tree second\n" +
           shaderClass("deepSecond", 3) + "    tree first\n" + shaderClass("deepFirst", 3) + "  end\nend\n" +
           "module a\n  tree first\n" + shaderClass("secondA", 2) + "end\ntree first\n" + shaderClass("rootFirst", 1) +
           "tree second\n" + shaderClass("rootSecond", 1),
       {"uniform float deepSecond;", "uniform float deepFirst;", "uniform float inA;", "uniform float rootSecond;",
        "uniform float rootFirst;"},
       {"secondA"}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.label);
    if (c.inOrder.empty()) {  // the shared structure
      c.fixture = "type P struct x:float y:float\ntype Seg struct a:P b:P\ntype Path struct p:P w:float\n";
      c.inOrder = {header + "\nstruct P\n{\n\tfloat x;\n\tfloat y;\n};\n\nstruct Seg\n{\n\tP a;\n\tP b;\n};\n"
                            "\nstruct Path\n{\n\tP p;\n\tfloat w;\n};\n\n//"};
    }
    std::string message;
    auto f = parseMslTree(c.fixture, "case.msltree", message, &nodeIdOfClass);
    ASSERT_TRUE(f) << message;
    const std::string text = lib.compile(*f);
    size_t at = 0;
    for (const std::string& piece : c.inOrder) {
      const size_t found = text.find(piece, at);
      EXPECT_NE(found, std::string::npos) << "missing in order: " << piece << "\n" << text;
      if (found != std::string::npos) at = found + piece.size();
    }
    for (const std::string& piece : c.absent) EXPECT_EQ(text.find(piece), std::string::npos) << piece;
    EXPECT_EQ(f->graph.graphReferences(), 0);
    EXPECT_EQ(f->graph.heldReferences(), 0);
  }
}

// A member of the opaque built-in Particle_map brings the particle-map
// block although no function names the type; the map's own type is no
// module type here (built by hand), so only the structure is declared.
TEST(CompilerPipeline, AParticleMapMemberBringsItsBlock) {
  BackendLibrary lib;
  ASSERT_TRUE(lib.ok());
  FixtureGraph graph;
  FrontEndModule root;
  FrontEndType* map = graph.makeStruct("Particle_map", {});
  // A member without a type is left out.
  root.addType(graph.makeStruct("Emitter", {{"map", map}, {"lost", nullptr}, {"rate", graph.builtIn("float")}}));
  const std::string text = lib.compile(&graph, &root);
  const std::string without = lib.compile(&graph, nullptr);
  EXPECT_NE(text.find("\nstruct Emitter\n{\n\ttr_ParticleMap map;\n\tfloat rate;\n};\n"), std::string::npos) << text;
  EXPECT_NE(text.find("struct tr_ParticleMap"), std::string::npos);
  EXPECT_EQ(without.find("struct tr_ParticleMap"), std::string::npos);
  EXPECT_EQ(graph.graphReferences(), 0);
}

// A structure met first as a member of an earlier one and then as a module
// type is declared once, at its first meeting, before its user.
TEST(CompilerPipeline, AMemberStructureThatIsAlsoAModuleTypeIsDeclaredOnce) {
  BackendLibrary lib;
  ASSERT_TRUE(lib.ok());
  FixtureGraph graph;
  FrontEndModule root;
  FrontEndType* point = graph.makeStruct("Geo::Point", {{"x", graph.builtIn("float")}});
  root.addType(graph.makeStruct("Segment", {{"a", point}, {"b", point}}));
  root.addType(point);
  const std::string text = lib.compile(&graph, &root);
  const std::string pointText = "\nstruct Geo_Point\n{\n\tfloat x;\n};\n";
  const size_t at = text.find(pointText);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(pointText, at + 1), std::string::npos) << "declared twice";
  const size_t user = text.find("\nstruct Segment\n{\n\tGeo_Point a;\n\tGeo_Point b;\n};\n");
  ASSERT_NE(user, std::string::npos) << text;
  EXPECT_LT(at, user);
}

TEST(CompilerPipeline, NoModulesGiveTheFixedTextsOnly) {
  BackendLibrary lib;
  ASSERT_TRUE(lib.ok());
  FixtureGraph graph;
  const std::string text = lib.compile(&graph, nullptr);
  EXPECT_EQ(text, TUtils::readFileBytes(std::string(MSL_TEST_DIR) + "/golden/pipeline-empty.glsl"));
  const std::string prelude = TUtils::readFileBytes(std::string(MSL_TEST_DIR) + "/golden/prelude-fixed.glsl");
  ASSERT_FALSE(prelude.empty());
  EXPECT_EQ(text.compare(0, 13 + prelude.size(), "#version 110\n" + prelude), 0) << "the version line, then the prelude";
  EXPECT_EQ(graph.graphReferences(), 0);
  EXPECT_EQ(lib.compile(nullptr, nullptr), text) << "no graph: no types, the same text";
}

}  // namespace
}  // namespace quarn::testing

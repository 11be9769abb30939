// The .xmsl reader of the mental mill stand-in: what a project holds, and
// every size, count and reference it checks, each refused with a line
// naming the file and the place.
#include "platform/metasl/XmslProject.h"

#include <gtest/gtest.h>

namespace {

TEST(XmslProject, ReadsNodesPortsValuesAndConnections) {
  // Node s names its source with the same entity as the node's own name. Both must be decoded
  // before they are compared, or the connection would point to an unknown node.
  const std::string text = R"(<?xml version="1.0"?>
<!-- a comment -->
<project>
  <node name="n&amp;1" type="texture"><output name="o" type="float"/></node>
  <node name="s">
    <input name="a" type="float" connect="n&amp;1"/>
    <input name="b" type="bool2" value="true 0"/>
    <input name="t" type="texture2d"/>
  </node>
  <tree type="surface" file="trees/surface.msltree"/>
  <tree type="texture" file="t.msltree"/>
</project>
)";
  xmsl::Project p;
  std::vector<std::string> messages;
  ASSERT_TRUE(xmsl::parseProject(text, "p.xmsl", p, messages));
  // Warnings land in the same list, so an empty one also proves that nothing in the text was
  // unknown to the reader.
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(p.nodes.size(), 2u);
  EXPECT_EQ(p.nodes[0].name, "n&1");
  EXPECT_TRUE(p.nodes[0].hasType);
  // Node s has no type attribute, and hasType is what tells that apart from a type that was given.
  EXPECT_FALSE(p.nodes[1].hasType);
  ASSERT_EQ(p.nodes[1].inputs.size(), 3u);
  EXPECT_EQ(p.nodes[1].inputs[0].source, "n&1");
  // The words stay as they were written: "true" is checked as a bool but not turned into 1, so
  // whoever uses them must accept both spellings.
  EXPECT_EQ(p.nodes[1].inputs[1].words, (std::vector<std::string>{"true", "0"}));
  EXPECT_FALSE(p.nodes[1].inputs[2].hasValue);
  ASSERT_EQ(p.trees.size(), 2u);
  EXPECT_EQ(p.trees[0].nodeType, "surface");
  // A subfolder is allowed in the path, and the trees keep the order of the text.
  EXPECT_EQ(p.trees[0].file, "trees/surface.msltree");
  EXPECT_EQ(p.trees[1].file, "t.msltree");
}

TEST(XmslProject, RefusesWhatItCannotStandFor) {
  const std::string kOutside =
      "p.xmsl:1: error: <tree> of node type s needs a file inside the project's folder (a relative path without \"..\")";
  // Counting from 0 to 256 gives 257 nodes, one more than the limit.
  const std::string many = [] {
    std::string s = "<project>";
    for (int i = 0; i <= 256; i++) s += "<node name=\"n" + std::to_string(i) + "\"/>";
    return s + "</project>";
  }();
  // Likewise 65 inputs, one over the limit of 64, with distinct names so that the check for
  // duplicates does not answer first.
  const std::string inputs = [] {
    std::string s = "<project><node name=\"n\">";
    for (int i = 0; i <= 64; i++) s += "<input name=\"i" + std::to_string(i) + "\" type=\"float\"/>";
    return s + "</node></project>";
  }();
  struct Case {
    const char* what;
    std::string text, message;
  } cases[] = {
      {"empty", "", "p.xmsl:1: error: no <project> element"},
      {"another root", "<graph/>", "p.xmsl:1: error: the root element must be <project>"},
      {"unclosed", "<project>\n<node name=\"a\">", "p.xmsl:2: error: node a is not closed"},
      {"unterminated comment", "<project/><!-- ", "p.xmsl:1: error: unterminated comment or declaration"},
      {"text after the project", "<project/>x", "p.xmsl:1: error: text after </project>"},
      {"zero byte", std::string("<project/>\n\0", 12), "p.xmsl:2: error: a zero byte in the text"},
      {"unquoted value", "<project><node name=a/></project>", "p.xmsl:1: error: attribute value without quotes"},
      {"unknown entity", "<project><node name=\"&x;\"/></project>", "p.xmsl:1: error: unknown entity in an attribute value"},
      {"attribute twice", "<project><node name=\"a\" name=\"b\"/></project>", "p.xmsl:1: error: attribute name given twice"},
      {"nameless node", "<project><node type=\"surface\"/></project>",
       "p.xmsl:1: error: <node> needs a name of 1 to 255 characters"},
      {"name too long", "<project><node name=\"" + std::string(256, 'n') + "\"/></project>",
       "p.xmsl:1: error: <node> needs a name of 1 to 255 characters"},
      {"node twice", "<project><node name=\"a\"/><node name=\"a\"/></project>", "p.xmsl:1: error: node a given twice"},
      {"too many nodes", many, "p.xmsl:1: error: more than 256 nodes"},
      {"too many inputs", inputs, "p.xmsl:1: error: node n has too many inputs"},
      {"unknown type", "<project><node name=\"a\"><input name=\"i\" type=\"float5\"/></node></project>",
       "p.xmsl:1: error: unknown type \"float5\" of i"},
      {"value words short", "<project><node name=\"a\"><input name=\"i\" type=\"float3\" value=\"1 2\"/></node></project>",
       "p.xmsl:1: error: value of i needs 3 numbers for type float3"},
      {"value of a texture", "<project><node name=\"a\"><input name=\"i\" type=\"texture2d\" value=\"1\"/></node></project>",
       "p.xmsl:1: error: value of i needs 0 numbers for type texture2d"},
      {"value not a number", "<project><node name=\"a\"><input name=\"i\" type=\"int\" value=\"x\"/></node></project>",
       "p.xmsl:1: error: value of i is not a number: x"},
      {"input twice", "<project><node name=\"a\"><input name=\"i\" type=\"int\"/><input name=\"i\" type=\"int\"/></node></project>",
       "p.xmsl:1: error: input i of node a given twice"},
      {"unknown source", "<project><node name=\"a\"><input name=\"i\" type=\"int\" connect=\"b\"/></node></project>",
       "p.xmsl:1: error: input i of node a connects to unknown node b"},
      {"source without output", "<project><node name=\"b\"/><node name=\"a\"><input name=\"i\" type=\"int\" connect=\"b\"/></node></project>",
       "p.xmsl:1: error: input i of node a connects to node b, which has no output"},
      {"too large", "<project>" + std::string(xmsl::kMaxFileBytes, ' ') + "</project>", "p.xmsl:1: error: larger than 1 MiB"},
      // Parse trees lie inside the project's folder: a path that could leave it is refused.
      {"trees above the folder", "<project><tree type=\"s\" file=\"../x.msltree\"/></project>", kOutside},
      {"trees below a parent", "<project><tree type=\"s\" file=\"a/../../x.msltree\"/></project>", kOutside},
      {"trees at an absolute path", "<project><tree type=\"s\" file=\"/etc/x.msltree\"/></project>", kOutside},
      {"trees in an empty part", "<project><tree type=\"s\" file=\"a//x.msltree\"/></project>", kOutside},
      {"trees without a file", "<project><tree type=\"s\"/></project>", kOutside},
      {"trees without a type", "<project><tree file=\"x.msltree\"/></project>",
       "p.xmsl:1: error: <tree> needs a node type of 1 to 255 characters"},
      {"trees of a type twice", "<project><tree type=\"s\" file=\"a\"/><tree type=\"s\" file=\"b\"/></project>",
       "p.xmsl:1: error: a tree of node type s given twice"},
      {"trees with content", "<project><tree type=\"s\" file=\"a\"></tree></project>",
       "p.xmsl:1: error: <tree> must be empty (<tree .../>)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Project and messages are made anew for each case: the reader appends to the list and may
    // leave a refused project half filled, so leftovers could hide a case that reports nothing.
    xmsl::Project p;
    std::vector<std::string> messages;
    EXPECT_FALSE(xmsl::parseProject(c.text, "p.xmsl", p, messages));
    // An ASSERT and not an EXPECT, since back() on an empty vector is undefined.
    ASSERT_FALSE(messages.empty());
    // Compares the last message, so the error has to be the final entry; warnings before it would
    // not fail the case.
    EXPECT_EQ(messages.back(), c.message);
  }
}

TEST(XmslProject, UnknownElementsAndAttributesAreWarnings) {
  xmsl::Project p;
  std::vector<std::string> messages;
  EXPECT_TRUE(xmsl::parseProject("<project>\n<layout/>\n<node name=\"a\" x=\"1\"/></project>", "p.xmsl", p, messages));
  EXPECT_EQ(messages, (std::vector<std::string>{"p.xmsl:2: warning: unknown element <layout> in the project",
                                                "p.xmsl:3: warning: unknown attribute x of <node>"}));
  // The unknown attribute does not cost node a its place, and <layout/> adds no node.
  EXPECT_EQ(p.nodes.size(), 1u);
}

}  // namespace

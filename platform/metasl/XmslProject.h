// The .xmsl project format of the mental mill stand-in, a small XML subset:
//
//   <?xml version="1.0"?>                      (optional; comments allowed)
//   <project>
//     <node name="surf" type="surface">        (type: free text, may be absent)
//       <input name="tint" type="color" value="0.25 0.5 0.75"/>
//       <input name="amount" type="float" connect="noise"/>
//       <output name="result" type="color"/>
//     </node>
//     ...
//     <tree type="surface" file="surface.msltree"/>
//   </project>
//
// A <tree> names the parse-tree fixture (platform/metasl/README.md) that a
// compile of a node of that type hands the back end; its file is a relative
// path inside the project's folder (no "..", "." or empty parts), at most
// one per node type.
//
// Input and output types: bool int float half double, boolN intN floatN
// (N = 2 to 4), color (RGB), color4 (RGBA), texture1d texture2d texture3d
// texturecube, shader, string. `value` holds the default as numbers (bools
// as true/false or 0/1) separated by blanks (texture and shader inputs
// take none and always have an unset default); `connect` names the node whose
// first output feeds the input. Element and attribute names are
// case-sensitive; &amp; &lt; &gt; &quot; &apos; are the entities read.
// Unknown elements and attributes are warnings. Limits: 1 MiB of text, 256
// nodes, 64 inputs and 16 outputs per node, 255 characters per name.
#pragma once
#include <string>
#include <vector>

namespace xmsl {

constexpr size_t kMaxFileBytes = 1u << 20, kMaxNodes = 256, kMaxInputs = 64, kMaxOutputs = 16, kMaxName = 255;

// What a type name stands for: its class, element code (MillTypeCode of
// MillInterfaces.h) and component count (1 for scalars and textures).
enum class TypeClass { Scalar, Vector, Color, ColorAlpha, ShaderLike, Other };
struct TypeInfo {
  const char* name;
  TypeClass cls;
  int code, components;
};
// Null for a name the format does not know.
const TypeInfo* findType(const std::string& name);
// How many value words a default of the type holds (0: it takes none).
int valueWords(const TypeInfo& t);

struct Port {
  std::string name, type, source;  // source: the connected node's name, or empty
  bool hasValue = false;
  std::vector<std::string> words;  // the default value's words
};

struct Node {
  std::string name, type;
  bool hasType = false;
  std::vector<Port> inputs, outputs;
};

struct TreeFile {
  std::string nodeType, file;  // file: relative to the project's folder
};

struct Project {
  std::vector<Node> nodes;
  std::vector<TreeFile> trees;
};

// Reads a project from text; errors and warnings are appended to `messages`
// as "<file>:<line>: error: ..." / "...: warning: ...". False on an error
// (the project is then incomplete).
bool parseProject(const std::string& text, const std::string& file, Project& out, std::vector<std::string>& messages);

}  // namespace xmsl

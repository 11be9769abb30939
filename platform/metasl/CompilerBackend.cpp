// The back end's stand-in: GLSL 1.20 text for one node of the stand-in
// front end's compiled graph. Every input without a connection, of the
// target node and of the nodes upstream of it (each once), becomes a
// uniform named <node>_<input> with the input's default; the body is fixed
// per node type: "surface" multiplies every such parameter into an opaque
// white. A node of any other type cannot be prepared (generate gives null).
#include "platform/metasl/CompilerBackend.h"
#include "platform/metasl/StandInGenerator.h"

#include "platform/metasl/MillInterfaces.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace MI::MSDK;

namespace {

// Takes over a reference the caller already holds: the constructor acquires nothing and the
// destructor releases once. Copying is deleted because two owners would release the same reference
// twice.
template <class T>
struct Ref {
  T* p;
  explicit Ref(T* p) : p(p) {}
  ~Ref() {
    if (p) p->release();
  }
  Ref(const Ref&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// Nine significant digits bring a float back exactly. A whole number prints without a point, so 1
// becomes 1.0 and stays a float literal in GLSL; a text with a point or an exponent is left alone.
std::string number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  std::string s = buf;
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s;
}

// One parameter as GLSL: its type, its default and how it scales the colour.
struct Param {
  std::string decl, use;  // use: a statement on c, or empty
};

// Fills out with the uniform's declaration and the statement that applies it, choosing by the
// input's type. On false, out may be half written and has to be dropped, as collect does. Without
// a default value init stays empty and the uniform is declared without an initializer.
bool describe(IPort* in, const std::string& id, Param& out) {
  Ref<IType> type(in->type());
  IType* t = type.p;
  Ref<IValue> v(in->defaultValue());
  std::string glslType, init, asVec3;
  auto vec = [&](const char* prefix, int n) { return std::string(prefix) + "vec" + std::to_string(n); };
  if (t->isBool() || t->isInt() || t->isFloat()) {
    glslType = t->isBool() ? "bool" : t->isInt() ? "int" : "float";
    if (v && t->isBool()) {
      bool b = false;
      v->getBool(b);
      init = b ? "true" : "false";
    } else if (v && t->isInt()) {
      int i = 0;
      v->getInt(i);
      init = std::to_string(i);
    } else if (v) {
      float f = 0;
      v->getFloat(f);
      init = number(f);
    }
    // GLSL does not multiply a vector by a bool, so whatever is not a float goes through float().
    // Alpha is left as it is.
    out.use = "c.rgb *= " + (t->isFloat() ? id : "float(" + id + ")") + ";";
  } else if (t->isVector() || t->isColor() || t->isColorAlpha()) {
    const int n = t->componentCount();
    // Colours keep the float code; a vector has to ask its element type, and is refused if that
    // gives no code.
    int code = kMillFloat;
    if (t->isVector()) {
      Ref<IType> e(t->elementType());
      if (!e || !e->typeCode(code)) return false;
    }
    const char* prefix = code == kMillBool ? "b" : code == kMillInt ? "i" : "";
    // GLSL vectors have two to four components, and the arrays below hold four, so the count is
    // checked before any of them is filled.
    if (n < 2 || n > 4) return false;
    glslType = vec(prefix, n);
    if (v) {
      std::vector<std::string> words;
      float f[4] = {};
      int i[4] = {};
      bool b[4] = {};
      if (t->isColor() || t->isColorAlpha()) v->getColor(f);
      else if (code == kMillBool) v->getBools(b, n);
      else if (code == kMillInt) v->getInts(i, n);
      else v->getFloats(f, n);
      for (int k = 0; k < n; k++)
        words.push_back(code == kMillBool ? (b[k] ? "true" : "false") : code == kMillInt ? std::to_string(i[k]) : number(f[k]));
      // Three ints 1, 2, 3 become ivec3(1, 2, 3).
      init = glslType + "(";
      for (int k = 0; k < n; k++) init += (k ? ", " : "") + words[size_t(k)];
      init += ")";
    }
    // An ivec3 or bvec3 parameter is wrapped as vec3(id) before it multiplies the float colour; a
    // float vector is used directly.
    const std::string asFloat = *prefix ? vec("", n) + "(" + id + ")" : id;
    // Four components scale alpha too, three leave it alone, and two touch red and green.
    out.use = n == 4 ? "c *= " + asFloat + ";" : n == 3 ? "c.rgb *= " + asFloat + ";" : "c.rg *= " + asFloat + ";";
  } else if (t->isShaderLike()) {
    int code = 0;
    t->typeCode(code);
    static const struct {
      int code;
      const char *type, *lookup;
    } kSamplers[] = {{kMillTexture1D, "sampler1D", "texture1D(%s, gl_TexCoord[0].x)"},
                     {kMillTexture2D, "sampler2D", "texture2D(%s, gl_TexCoord[0].xy)"},
                     {kMillTexture3D, "sampler3D", "texture3D(%s, gl_TexCoord[0].xyz)"},
                     {kMillTextureCube, "samplerCube", "textureCube(%s, gl_TexCoord[0].xyz)"}};
    for (const auto& s : kSamplers)
      if (s.code == code) {
        glslType = s.type;
        std::string lookup = s.lookup;
        // The 2 is the length of the %s placeholder, which gives way to the uniform's name.
        lookup.replace(lookup.find("%s"), 2, id);
        out.use = "c *= " + lookup + ";";
      }
    // A shader-like type outside the table has no sampler to declare.
    if (glslType.empty()) return false;
  } else {
    return false;
  }
  out.decl = "uniform " + glslType + " " + id + (init.empty() ? "" : " = " + init) + ";\n";
  return true;
}

// The parameters of a node and of everything upstream, each node once.
void collect(INode* node, std::vector<INode*>& seen, std::vector<Param>& params) {
  for (INode* n : seen)
    if (n == node) return;
  // Marked before going upstream, so that a cycle in the graph ends at the check above and a node
  // reached by two paths adds its parameters once.
  seen.push_back(node);
  // Gathered first and visited after the loop, so a node's own parameters come before those of its
  // upstream nodes.
  std::vector<INode*> upstream;
  if (Ref<IIterator<IPort>> inputs{node->inputs()})
    for (IPort* in; (in = inputs->current()); inputs->next()) {
      // Gives back the iterator's reference at the end of each turn, the continue included.
      Ref<IPort> hold(in);
      if (in->connectionCount() == 0) {
        Param p;
        // An input whose type describe refuses is left out; the rest of the shader is still
        // written.
        if (describe(in, std::string(node->name()) + "_" + in->name(), p)) params.push_back(p);
        continue;
      }
      Ref<IIterator<IConnection>> links(in->connections());
      // Follows the input's first connection. The source node's reference is kept in upstream and
      // released after its visit.
      if (Ref<IConnection> c{links ? links->current() : nullptr}) upstream.push_back(c->sourceNode());
    }
  for (INode* u : upstream) {
    collect(u, seen, params);
    u->release();
  }
}

class Shader final : public quarn::GeneratedShader {
public:
  explicit Shader(std::string text) : text(std::move(text)) {}
  void release() override { delete this; }
  // Counts the terminating 0, so a buffer of this size takes the whole text from copy.
  size_t size() override { return text.size() + 1; }
  int copy(char* buffer, size_t n) override {
    if (!buffer) return 0;
    if (n == 0) return 1;
    // Leaves room for the 0: with n = 3, "abc" is copied as "ab" and a 0. The n == 0 case has to
    // return earlier, or n - 1 would wrap around.
    const size_t k = std::min(n - 1, text.size());
    std::memcpy(buffer, text.data(), k);
    buffer[k] = 0;
    return 1;
  }

private:
  std::string text;
};

class Generator final : public quarn::CodeGenerator {
public:
  void release() override { delete this; }
  quarn::GeneratedShader* generate(const quarn::CodeGeneratorInput* input) override {
    if (!input || !input->graph || !input->modules || !input->targetName) return nullptr;
    input->graph->acquire();  // held while generating
    quarn::GeneratedShader* out = write(input);
    input->graph->release();
    return out;
  }

private:
  // Searches the project's nodes for the target name and writes the shader of the first match. A
  // match that is not a "surface" ends the search with null, as does a missing project, whose node
  // count is taken as 0.
  quarn::GeneratedShader* write(const quarn::CodeGeneratorInput* input) {
    IProject* project = input->modules->project();
    for (int i = 0, n = project ? project->nodeCount() : 0; i < n; i++) {
      Ref<INode> node(project->node(i));
      if (!node || std::strcmp(node->name(), input->targetName) != 0) continue;
      const char* type = node->typeName();
      if (!type || std::strcmp(type, "surface") != 0) return nullptr;
      std::vector<INode*> seen;
      std::vector<Param> params;
      // The node's Ref lives to the end of this turn, so the target stays held while collect walks
      // it and its name is read.
      collect(node.p, seen, params);
      std::string text = "#version 120\n// " + std::string(type) + " node " + node->name() + "\n";
      // Uniforms are declared ahead of main, then used inside it in the same order.
      for (const Param& p : params) text += p.decl;
      text += "void main() {\n  vec4 c = vec4(1.0);\n";
      for (const Param& p : params) text += "  " + p.use + "\n";
      text += "  gl_FragColor = c;\n}\n";
      return new Shader(std::move(text));
    }
    return nullptr;
  }
};

}  // namespace

quarn::CodeGenerator* newStandInGenerator() { return new Generator; }

// The interfaces between the host GLSL plug-in and the MetaSL compiler back
// end (trcompilerbackend_msl11a): a back end that reports its version and
// makes code generators, code generators that turn one compiled MetaSL graph
// into GLSL text, and generated shaders that hand the text over. Objects that
// cross the library boundary have no public destructor: each is destroyed
// only through its own release, so the library that allocated it frees it.
// The operations stand in the order of their table places, which the host
// relies on. The back end object is the library's one instance, made by the
// first call of the export and never freed; a code generator and a generated
// shader are new objects owned by their caller until its release. The back
// end may be called from any thread; each code generator and generated shader
// is used by one thread at a time.
#pragma once
#include <cstdint>

namespace MI::MSDK {
struct IMill_graph;
class FrontEndModule;
}  // namespace MI::MSDK

namespace quarn {

// What the host hands generate, borrowed for the call: the front end's graph
// interface (never null; the back end holds one reference on it while it
// generates), the root module of the compiled graph (may be null: nothing
// is registered), the selected node's name (never null) and a reserved null.
struct CodeGeneratorInput {
  MI::MSDK::IMill_graph* graph;
  MI::MSDK::FrontEndModule* modules;
  const char* targetName;
  void* reserved;
};
static_assert(sizeof(CodeGeneratorInput) == 4 * sizeof(void*));

class Releasable {
public:
  virtual void release() = 0;

protected:
  ~Releasable() = default;
};

class GeneratedShader : public Releasable {
public:
  // The text's length + 1 (room for the terminating zero), modulo 2^32.
  virtual uint32_t size() = 0;
  // Copies min(length, capacity - 1) characters and a zero byte and answers
  // 1; a null destination or a capacity of 0 writes nothing and answers 0.
  virtual int copy(char* dest, uint32_t capacity) = 0;

protected:
  ~GeneratedShader() = default;
};

class CodeGenerator : public Releasable {
public:
  // The GLSL text of the input's graph, or null for a null input or a graph
  // it cannot prepare. Problems found on the way are printed, not failed.
  virtual GeneratedShader* generate(const CodeGeneratorInput* input) = 0;

protected:
  ~CodeGenerator() = default;
};

class CompilerBackend : public Releasable {
public:
  // release does nothing: the object lives as long as the library.
  virtual uint32_t version() = 0;  // 0x10000; the host requires a value above 0xFFFF
  virtual CodeGenerator* createCodeGenerator(int kind) = 0;  // GLSL for kind 0, else null

protected:
  ~CompilerBackend() = default;
};

constexpr uint32_t kCompilerBackendVersion = 0x10000;
constexpr int kGLSLCodeGenerator = 0;

}  // namespace quarn

// The library's one export: its back end, never null.
extern "C" quarn::CompilerBackend* compilerBackendMainEntryPoint();
constexpr const char* kCompilerBackendEntryPoint = "compilerBackendMainEntryPoint";

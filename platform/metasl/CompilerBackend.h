// The MetaSL compiler back end as the GLSL host library links it. One
// CompilerBackend object per process, made on the first call of
// compilerBackendMainEntryPoint and never freed; code generators and
// generated shaders are new objects that their caller frees through their
// own release. This is the stand-in (CompilerBackend.cpp): its generator
// writes fixed GLSL per node type from the stand-in front end's compiled
// graph; the real back end, when it is built, provides the same names.
// Any thread; a generator is used by one thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

namespace MI::MSDK {
struct IMill_graph;
struct ICompiledGraph;
}  // namespace MI::MSDK

namespace quarn {

// What the host hands generate: the front end's graph interface, the
// compiled graph, the selected node's name and a reserved 0.
struct CodeGeneratorInput {
  MI::MSDK::IMill_graph* graph;
  MI::MSDK::ICompiledGraph* modules;
  const char* targetName;
  void* reserved;
};
static_assert(sizeof(CodeGeneratorInput) == 32);

class GeneratedShader {
public:
  virtual void release() = 0;  // destroys it
  virtual size_t size() = 0;   // the text length + 1
  // At most n - 1 characters and a terminating 0; 1, or 0 for a null buffer.
  virtual int copy(char* buffer, size_t n) = 0;

protected:
  ~GeneratedShader() = default;
};

class CodeGenerator {
public:
  virtual void release() = 0;
  // The GLSL of the input's target node, or null for a null input or a graph it cannot prepare.
  virtual GeneratedShader* generate(const CodeGeneratorInput* input) = 0;

protected:
  ~CodeGenerator() = default;
};

class CompilerBackend {
public:
  virtual void release() = 0;  // does nothing: the object lives as long as the process
  virtual uint32_t version() = 0;  // the host requires a value above 0xFFFF
  virtual CodeGenerator* createCodeGenerator(int kind) = 0;  // GLSL for kind 0, else null

protected:
  ~CompilerBackend() = default;
};

}  // namespace quarn

// The library's one back end; never null.
quarn::CompilerBackend* compilerBackendMainEntryPoint();

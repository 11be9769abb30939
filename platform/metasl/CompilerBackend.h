// The MetaSL compiler back end as the GLSL host library links it: one
// CompilerBackend object per process, made on the first call of
// compilerBackendMainEntryPoint and never freed. This stand-in reports its
// version and makes no code generator yet. Any thread; the object is
// immutable after it is made.
#pragma once
#include <cstdint>

namespace quarn {

class CodeGenerator;

class CompilerBackend {
public:
  // Does nothing: the object lives as long as the process.
  virtual void release() {}
  // The host requires a value above 0xFFFF.
  virtual uint32_t version() { return 0x10000; }
  // A new code generator of `kind` (0: GLSL), or null.
  virtual CodeGenerator* createCodeGenerator(int kind) { return nullptr; }

protected:
  ~CompilerBackend() = default;
};

}  // namespace quarn

// The library's one back end; never null.
quarn::CompilerBackend* compilerBackendMainEntryPoint();

// The host application's mental mill front end: an opaque interface the GLSL
// library asks for at attach; this stand-in always has one.
namespace mi::mill {
struct MentalMill;
}
mi::mill::MentalMill* mentalMillFrontEnd();

// The back end library as the host meets it: loaded with dlopen, reached
// through its one export, its objects' operations by their table places.
#include "metasl/backend/GLSLGeneratedShader.h"
#include "metasl/backend/tests/BackendLibrary.h"

#include "platform/testing/ShaderMachineRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace quarn::testing {
namespace {

// A generated shader of a known text, through the real generator: the
// text of an empty graph, whose length the copies are checked against.
struct Generated {
  const BackendLibrary& lib;
  CodeGenerator* generator = nullptr;
  GeneratedShader* shader = nullptr;
  MI::MSDK::FixtureGraph graph;
  explicit Generated(const BackendLibrary& lib) : lib(lib) {
    generator = lib.backend()->createCodeGenerator(0);
    const CodeGeneratorInput input{&graph, nullptr, "shader", nullptr};
    shader = generator->generate(&input);
  }
  ~Generated() {
    if (shader) shader->release();
    generator->release();
  }
};

TEST(CompilerBackend, TheExportGivesOneBackEndOfVersion0x10000) {
  BackendLibrary lib;
  ASSERT_TRUE(lib.ok()) << dlerror();
  CompilerBackend* first = lib.entry()();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(lib.entry()(), first);
  first->release();
  EXPECT_EQ(lib.entry()(), first) << "release leaves the one instance";
  EXPECT_EQ(first->version(), 0x10000u);

  for (int kind : {1, -1}) EXPECT_EQ(first->createCodeGenerator(kind), nullptr) << "kind " << kind;
  CodeGenerator* a = first->createCodeGenerator(0);
  CodeGenerator* b = first->createCodeGenerator(0);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->generate(nullptr), nullptr);
  a->release();  // still usable for its release after a null generate
  b->release();
}

TEST(CompilerBackend, ShadersCopyTheirTextIntoTheCallersBuffer) {
  BackendLibrary lib;
  ASSERT_TRUE(lib.ok());
  Generated g(lib);
  ASSERT_NE(g.shader, nullptr);
  const uint32_t size = g.shader->size();
  ASSERT_GT(size, 7u);
  std::string whole(size, 'x');
  EXPECT_EQ(g.shader->copy(whole.data(), size), 1);
  EXPECT_EQ(whole.back(), '\0');
  EXPECT_EQ(std::strlen(whole.c_str()), size - 1);
  EXPECT_EQ(whole.compare(0, 13, "#version 110\n"), 0);

  struct Case {
    const char* label;
    uint32_t capacity;
    int answer;
    size_t written;  // bytes written, the zero included
  } cases[] = {
      {"four bytes: three characters and a zero", 4, 1, 4},
      {"one byte: the zero", 1, 1, 1},
      {"no room: nothing", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(g.shader->copy(buffer, c.capacity), c.answer);
    for (size_t i = 0; i < sizeof buffer; ++i)
      EXPECT_EQ(buffer[i], i + 1 == c.written ? '\0' : i < c.written ? whole[i] : '#') << "byte " << i;
  }
  EXPECT_EQ(g.shader->copy(nullptr, size), 0);
}

// The texts of the edge cases, on the shader class itself.
TEST(CompilerBackend, AnEmptyAndASixCharacterText) {
  GeneratedShader* empty = new GLSLGeneratedShader("");
  EXPECT_EQ(empty->size(), 1u);
  char zero[2] = {'#', '#'};
  EXPECT_EQ(empty->copy(zero, 1), 1);
  EXPECT_EQ(zero[0], '\0');
  EXPECT_EQ(zero[1], '#');
  empty->release();
  GeneratedShader* six = new GLSLGeneratedShader("abcdef");
  EXPECT_EQ(six->size(), 7u);
  char four[6] = "#####";
  EXPECT_EQ(six->copy(four, 4), 1);
  EXPECT_EQ(std::string(four, 5), std::string("abc\0#", 5));
  EXPECT_EQ(six->copy(four, 0), 0);
  EXPECT_EQ(four[0], 'a');
  six->release();
}

TEST(CompilerBackend, TheLibraryExportsOnlyItsEntryPoint) {
  const std::string symbols =
      TUtils::commandOutput(std::string("nm -D --defined-only ") + MSL_BACKEND_LIBRARY + " | awk '{print $3}'");
  EXPECT_EQ(symbols, "compilerBackendMainEntryPoint\n");
}

}  // namespace
}  // namespace quarn::testing

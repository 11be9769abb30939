// Memory that runs out inside generate: with a test allocator that fails
// the n-th allocation after it is armed, for n across a whole compilation,
// generate answers a shader or null, nothing crashes, and every reference
// the passes took on the graph and its types is dropped again.
#include "metasl/backend/GLSLCompiler.h"
#include "metasl/backend/TreeBuilder.h"
#include "platform/metasl/MslTreeFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<long> allocationsLeft{-1};  // -1: never fail
std::atomic<long> allocationsMade{0};
}  // namespace

void* operator new(size_t n) {
  allocationsMade++;
  if (allocationsLeft >= 0 && allocationsLeft-- == 0) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace quarn {
namespace {

// One compilation with the n-th allocation failing (n < 0: none); true
// when it gave a shader.
bool compileFailing(MI::MSDK::MslTreeFixture& f, long n) {
  auto* compiler = new GLSLCompiler;
  const CodeGeneratorInput input{&f.graph, &f.root, "shader", nullptr};
  allocationsLeft = n;
  GeneratedShader* shader = compiler->generate(&input);
  allocationsLeft = -1;
  if (shader) shader->release();
  compiler->release();
  return shader != nullptr;
}

TEST(CompilerAllocation, AFailedAllocationLeavesNoReferenceHeld) {
  std::string message;
  auto f = MI::MSDK::readMslTree(std::string(MSL_TEST_DIR) + "/fixtures/codegen-statements.msltree", message, &nodeIdOfClass);
  ASSERT_TRUE(f) << message;
  ASSERT_TRUE(compileFailing(*f, -1));  // fills the vocabulary tables
  const long before = allocationsMade;
  ASSERT_TRUE(compileFailing(*f, -1));
  const long total = allocationsMade - before;
  ASSERT_GT(total, 100);
  int nulls = 0;
  constexpr long kRuns = 60;
  for (long k = 0; k < kRuns; ++k) {
    const long n = k * total / kRuns;
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total));
    if (!compileFailing(*f, n)) ++nulls;
    EXPECT_EQ(f->graph.graphReferences(), 0);
    EXPECT_EQ(f->graph.graphOverReleases(), 0);
    EXPECT_EQ(f->graph.heldReferences(), 0);
    EXPECT_EQ(f->graph.overDrops(), 0);
  }
  EXPECT_GT(nulls, kRuns / 2) << "most failures end the compilation";
}

}  // namespace
}  // namespace quarn

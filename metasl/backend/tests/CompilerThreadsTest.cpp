// Eight compilations at once through the built library, each of its own
// fixture: one text for all (the vocabulary tables are all they share).
#include "metasl/backend/TreeBuilder.h"
#include "metasl/backend/tests/BackendLibrary.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quarn::testing {
namespace {

TEST(CompilerThreads, EightCompilationsGiveOneText) {
  BackendLibrary lib;
  ASSERT_TRUE(lib.ok());
  constexpr int kThreads = 8;
  const std::string path = std::string(MSL_TEST_DIR) + "/fixtures/codegen-statements.msltree";
  std::vector<std::unique_ptr<MI::MSDK::MslTreeFixture>> fixtures;
  for (int i = 0; i < kThreads; ++i) {
    std::string message;
    fixtures.push_back(MI::MSDK::readMslTree(path, message, &nodeIdOfClass));
    ASSERT_TRUE(fixtures.back()) << message;
  }
  std::vector<std::string> texts(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { texts[size_t(i)] = lib.compile(*fixtures[size_t(i)]); });
  for (std::thread& t : threads) t.join();
  EXPECT_NE(texts[0].find("void main()"), std::string::npos) << texts[0];
  for (int i = 1; i < kThreads; ++i) EXPECT_EQ(texts[size_t(i)], texts[0]) << "thread " << i;
  for (auto& f : fixtures) {
    EXPECT_EQ(f->graph.graphReferences(), 0);
    EXPECT_EQ(f->graph.heldReferences(), 0);
  }
}

}  // namespace
}  // namespace quarn::testing

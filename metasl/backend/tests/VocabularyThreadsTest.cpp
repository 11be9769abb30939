#include "metasl/backend/VocabularyTables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace quarn;

// Eight compilations starting at once: the tables are filled once and every
// thread reads them whole (ThreadSanitizer sees any unguarded fill). Its own
// program, so that no earlier test has filled them.
TEST(VocabularyThreads, EightThreadsFillTheTablesOnce) {
  ASSERT_EQ(vocabularyFillCount(), 0);
  std::atomic<int> ready{0};
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < 8) std::this_thread::yield();
      for (int i = 0; i < 200; ++i) {
        wrong[t] += lookupTypeCode("TextureCUBE_sampler_spectrum") != 114;
        wrong[t] += lookupTypeCode("half4x4") != 46;
        wrong[t] += lookupKeywordId(i % 2 ? "final gather" : "sg") != (i % 2 ? 33 : 41);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(vocabularyFillCount(), 1);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

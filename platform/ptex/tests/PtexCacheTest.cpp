// The reader cache: one texture per path, errors said at every call, the
// memory limit kept while lookups stay the same, and eight threads with
// their own filters getting the single-thread answers.
#include "platform/ptex/Ptexture.h"
#include "platform/ptex/tests/PtexTestFiles.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {

struct Lookup {
  int face;
  float u, v, w;
};

std::vector<Lookup> lookups(PtexTexture* tx, int perFace, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<Lookup> out;
  for (int f = 0; f < tx->numFaces(); ++f)
    for (int k = 0; k < perFace; ++k) out.push_back({f, unit(rng), unit(rng), std::pow(unit(rng), 2.0f) * 0.3f});
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

std::vector<float> evaluate(PtexTexture* tx, PtexFilter::FilterType type, const std::vector<Lookup>& ls) {
  PtexFilter* f = PtexFilter::getFilter(tx, PtexFilter::Options(type, true));
  std::vector<float> out(ls.size() * 3);
  for (size_t k = 0; k < ls.size(); ++k) f->eval(&out[3 * k], 0, 3, ls[k].face, ls[k].u, ls[k].v, ls[k].w, 0, 0, ls[k].w);
  f->release();
  return out;
}

TEST(PtexCache, OneTexturePerPathAndErrorsAtEveryCall) {
  TESK_REQUIRE_TEST_DATA();
  PtexCache* cache = PtexCache::create(0, 1 << 20);
  Ptex::String error;
  const std::string path = PtexTest::samplePath("tri-quad.ptx");
  PtexTexture* a = cache->get(path.c_str(), error);
  PtexTexture* b = cache->get(path.c_str(), error);
  EXPECT_TRUE(a);
  EXPECT_EQ(a, b);
  for (int k = 0; k < 2; ++k) {
    Ptex::String missing;
    EXPECT_EQ(cache->get("/nonexistent/texture.ptx", missing), nullptr);
    EXPECT_NE(std::string(missing.c_str()).find("/nonexistent/texture.ptx"), std::string::npos) << missing.c_str();
  }
  Ptex::String empty;
  EXPECT_EQ(cache->get("", empty), nullptr);
  EXPECT_FALSE(empty.empty());
  a->release();
  b->release();
  cache->release();
}

// A 1 MB cache over the cell-noise sphere (about 1.6 MB of face data at the
// levels used) evicts as it goes and answers as a 100 MB one does, holding
// no more than its limit and one face's data.
TEST(PtexCache, SmallLimitSameLookups) {
  TESK_REQUIRE_TEST_DATA();
  const std::string path = PtexTest::samplePath("flatsphere-cellnoise.ptx");
  PtexCache* small = PtexCache::create(0, 1 << 20);
  PtexCache* large = PtexCache::create(0, 100 << 20);
  Ptex::String error;
  PtexTexture* ts = small->get(path.c_str(), error);
  PtexTexture* tl = large->get(path.c_str(), error);
  ASSERT_TRUE(ts && tl);
  std::vector<Lookup> ls = lookups(ts, 4, 5);
  uint64_t largestFace = 0;
  for (int f = 0; f < ts->numFaces(); ++f)
    largestFace = std::max<uint64_t>(largestFace, uint64_t(ts->getFaceInfo(f).res.size()) * 3);
  for (PtexFilter::FilterType type : {PtexFilter::f_point, PtexFilter::f_box, PtexFilter::f_bicubic}) {
    SCOPED_TRACE(testing::Message() << "filter " << type);
    EXPECT_EQ(evaluate(ts, type, ls), evaluate(tl, type, ls));
    PtexCache::Stats stats;
    small->getStats(stats);
    EXPECT_LE(stats.peakMemUsed, (1u << 20) + largestFace);
  }
  PtexCache::Stats stats;
  small->getStats(stats);
  EXPECT_GT(stats.blockEvictions, 0u);
  large->getStats(stats);
  EXPECT_EQ(stats.blockEvictions, 0u);
  ts->release();
  tl->release();
  small->release();
  large->release();
}

// Eight threads, each with its own filters, over one texture in a cache
// small enough to evict while they look up.
TEST(PtexCache, ThreadsGetTheSingleThreadAnswers) {
  TESK_REQUIRE_TEST_DATA();
  const std::string path = PtexTest::samplePath("flatsphere-cellnoise.ptx");
  PtexCache* reference = PtexCache::create(0, 100 << 20);
  Ptex::String error;
  PtexTexture* tr = reference->get(path.c_str(), error);
  ASSERT_TRUE(tr);
  const PtexFilter::FilterType types[] = {PtexFilter::f_point, PtexFilter::f_bilinear, PtexFilter::f_gaussian,
                                          PtexFilter::f_mitchell};
  std::vector<std::vector<Lookup>> work;
  std::vector<std::vector<float>> want;
  for (unsigned t = 0; t < 8; ++t) {
    work.push_back(lookups(tr, 2, 100 + t));
    want.push_back(evaluate(tr, types[t % 4], work.back()));
  }
  PtexCache* shared = PtexCache::create(0, 512 << 10);
  PtexTexture* ts = shared->get(path.c_str(), error);
  std::vector<std::vector<float>> got(8);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 8; ++t)
    threads.emplace_back([&, t] { got[t] = evaluate(ts, types[t % 4], work[t]); });
  for (std::thread& th : threads) th.join();
  for (unsigned t = 0; t < 8; ++t) EXPECT_EQ(got[t], want[t]) << "thread " << t;
  ts->release();
  tr->release();
  shared->release();
  reference->release();
}

}  // namespace

/*
 * Opens the input through a cache of its own, acquires each tile directly, then runs the filters
 * over each face. Bad tiles do not interrupt the walk, because the reader substitutes constant
 * values and counts the errors; the verdict comes from that count at the end.
 */
#include "platform/ptex/PtexReadAll.h"

#include "platform/ptex/PtexReaderCache.h"

#include <vector>

namespace Ptex {

namespace {

bool readAll(PtexReaderCache* cache, PtexTexture* tx, const String& openError, std::string& error) {
  if (!tx) {
    error = openError.c_str();
    return false;
  }
  auto* reader = static_cast<PtexReader*>(tx);
  for (int f = 0; f < reader->numFaces(); ++f)
    for (int level = 0; level <= reader->maxLevel(f); ++level) {
      PtexFaceLevel& lv = reader->faceLevel(f, level);
      for (int t = 0; t < lv.numTiles(); ++t) {
        reader->acquireTile(f, level, lv, t);
        // Released at once, so the walk holds no more than one tile at a time.
        reader->releaseTile(lv, t);
      }
    }
  std::vector<float> result(size_t(reader->numChannels()));
  for (int type = PtexFilter::f_point; type <= PtexFilter::f_mitchell; ++type) {
    PtexFilter* filter = PtexFilter::getFilter(tx, PtexFilter::Options(PtexFilter::FilterType(type), type % 2 == 0));
    for (int f = 0; f < reader->numFaces(); ++f) {
      // A medium footprint at the centre, an empty one near a corner, and one as wide as the face
      // at its border.
      filter->eval(result.data(), 0, reader->numChannels(), f, 0.5f, 0.5f, 0.3f, 0.0f, 0.0f, 0.3f);
      filter->eval(result.data(), 0, reader->numChannels(), f, 0.01f, 0.99f, 0.0f, 0.0f, 0.0f, 0.0f);
      filter->eval(result.data(), 0, reader->numChannels(), f, 0.99f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f);
    }
    filter->release();
  }
  bool ok = reader->errorCount() == 0;
  if (!ok) error = reader->firstError();
  // The reference is given back only after the error text has been copied out.
  tx->release();
  (void)cache;
  return ok;
}

constexpr size_t kMemoryLimit = 64u << 20;

}  // namespace

bool readAllFaces(const void* data, size_t size, std::string& error, const char* name) {
  auto* cache = new PtexReaderCache(kMemoryLimit, false);
  cache->setQuiet(true);
  String openError;
  PtexTexture* tx = cache->getMemory(name, data, size, openError);
  bool ok = readAll(cache, tx, openError, error);
  cache->release();
  return ok;
}

bool readAllFaces(const char* path, std::string& error) {
  auto* cache = new PtexReaderCache(kMemoryLimit, false);
  cache->setQuiet(true);
  String openError;
  PtexTexture* tx = cache->get(path, openError);
  bool ok = readAll(cache, tx, openError, error);
  cache->release();
  return ok;
}

}  // namespace Ptex

/*
 * Builds, checks and writes the transfer file, and holds the objects it is made of. Objects are
 * added in whatever order the caller likes; writing validates them, sorts them by id and then
 * streams the header, the arrays, a marker byte and the forests. The header's coefficient and
 * channel counts size each object's array, so they must agree with the arrays before writing.
 * Lookup by id depends on the sorted order.
 */
#include "sh/ShFile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TUtils {

static_assert(std::endian::native == std::endian::little, "the .trsh words are written as they lie in memory");

ShFileHeader makeShFileHeader(int mode, bool perNormal, bool objectSpace, int bands, int subdivs, int bounces) {
  ShFileHeader h;
  h.version = 1.0f;
  h.mode = mode;
  h.distribution = perNormal ? 1 : 0;
  h.space = shModeIsOneObject(mode) && objectSpace ? 1 : 0;
  h.numObjects = 0;
  h.bands = bands;
  h.subdivs = subdivs;
  h.bounces = shModeIsInterreflected(mode) ? bounces : 0;
  h.numChannels = shModeIsInterreflected(mode) ? 3 : 1;
  h.numCoeffs = bands * bands;
  return h;
}

// The first failing test supplies the text. The version test is a negated range so that a NaN is
// refused too, and the band count is squared in 64 bits because 46341 bands already exceed an int:
// 5 bands must come with 25 coefficients.
std::string shFileHeaderFault(const ShFileHeader& h) {
  char text[160];
  if (!(h.version >= 1.0f && h.version <= 100.0f))
    std::snprintf(text, sizeof(text), "has the version %g, outside 1 to 100", double(h.version));
  else if (h.mode < 0 || h.mode > 3)
    std::snprintf(text, sizeof(text), "has the mode %d, none of 0 to 3", h.mode);
  else if (h.bands < 0)
    std::snprintf(text, sizeof(text), "has a negative band count (%d)", h.bands);
  else if (h.numCoeffs < 0 || int64_t(h.numCoeffs) != int64_t(h.bands) * h.bands)
    std::snprintf(text, sizeof(text), "has %d coefficients for %d bands (%lld expected)", h.numCoeffs, h.bands,
                  (long long)h.bands * h.bands);
  else if (h.numChannels < 1)
    std::snprintf(text, sizeof(text), "has a channel count of %d", h.numChannels);
  else if (h.numObjects < 0)
    std::snprintf(text, sizeof(text), "has a negative object count (%d)", h.numObjects);
  else
    return std::string();
  return text;
}

ShFileObject::~ShFileObject() {
  if (ownsCoefficients) std::free(coefficients);
}

void ShFile::clear() {
  // The table holds plain pointers, so the objects are deleted before its memory goes; each one
  // frees its array only if it owns it.
  for (int i = 0; i < objects.count(); i++) delete objects[i];
  objects.freeMem();
  header = ShFileHeader();
}

ShFileObject* ShFile::addObject(int id, int numFunctions, float* coefficients, const QuadForest* forest) {
  ShFileObject* o = new ShFileObject;
  o->id = id;
  o->numFunctions = numFunctions;
  o->coefficients = coefficients;
  o->ownsCoefficients = false;
  if (forest) o->forest.copyFrom(*forest);
  objects.append(o);
  header.numObjects = objects.count();
  return o;
}

// Holds only while the ids ascend, which addObject does not arrange. With ids 3, 7, 9, 12 a search
// for 9 tests index 1, moves lo to 2 and finds it there.
int ShFile::findObject(int id) const {
  int lo = 0, hi = objects.count() - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int at = objects[mid]->id;
    if (at == id) return mid;
    if (at < id)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

namespace {
// The floats of one object's array under `h`: numFunctions * bands^2 * channels.
uint64_t arrayValues(const ShFileHeader& h, int numFunctions) {
  // Widened before multiplying, since the product can exceed an int: 100000 points, 25
  // coefficients and 3 channels make 7500000 floats.
  return uint64_t(numFunctions) * uint64_t(h.numCoeffs) * uint64_t(h.numChannels);
}
}  // namespace

int ShFile::write(const char* path, std::string& failure) {
  const std::string name = std::string("\"") + (path ? path : "") + "\"";
  header.numObjects = objects.count();
  // What the reader would refuse is not written.
  std::string fault = shFileHeaderFault(header);
  for (int i = 0; fault.empty() && i < objects.count(); i++) {
    const ShFileObject& o = *objects[i];
    std::string why;
    if (o.numFunctions <= 0 || header.numCoeffs == 0 || !o.coefficients)
      fault = "has object " + std::to_string(i) + " (id " + std::to_string(o.id) + ") without coefficients";
    else if (!o.forest.check(o.numFunctions, why))
      fault = "has a damaged forest in object " + std::to_string(i) + " (id " + std::to_string(o.id) + "): " + why;
  }
  // Refused before fopen, whose "wb" mode would empty a file already at the path.
  if (!fault.empty()) {
    failure = name + " not written: it " + fault;
    return -1;
  }
  // Sorting follows the checks, so an object index in a fault refers to the caller's order. Both
  // loops below use the sorted order, which is how a forest is matched to its array.
  std::sort(objects.data(), objects.data() + objects.count(),
            [](const ShFileObject* a, const ShFileObject* b) { return a->id < b->id; });

  FILE* f = path && path[0] ? std::fopen(path, "wb") : nullptr;
  if (!f) {
    failure = "cannot create " + name + " (" + std::strerror(path && path[0] ? errno : ENOENT) + ")";
    return -1;
  }
  bool ok = std::fwrite(&header, sizeof(header), 1, f) == 1;
  for (int i = 0; ok && i < objects.count(); i++) {
    const ShFileObject& o = *objects[i];
    const int words[2] = {o.id, o.numFunctions};
    const size_t n = size_t(arrayValues(header, o.numFunctions));
    ok = std::fwrite(words, sizeof(words), 1, f) == 1 && std::fwrite(o.coefficients, sizeof(float), n, f) == n;
  }
  ok = ok && std::fputc(shForestMarker, f) != EOF;
  for (int i = 0; ok && i < objects.count(); i++) {
    const QuadForest& forest = objects[i]->forest;
    // An empty forest is written as two zero counts; the test for n == 0 avoids taking the address
    // of an element that does not exist.
    for (const Table<QuadForestNode>* t : {&forest.roots, &forest.nodes}) {
      const int n = t->count();
      ok = ok && std::fwrite(&n, sizeof(n), 1, f) == 1 &&
           (n == 0 || std::fwrite(&(*t)[0], sizeof(QuadForestNode), size_t(n), f) == size_t(n));
    }
  }
  // Saved before fclose, which may change errno.
  int writeError = ok ? 0 : errno;
  // Buffered bytes may reach the disk only here, so a full disk can first show as a failed close.
  // An earlier error keeps its own code.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    writeError = errno;
  }
  if (!ok) {
    failure = "cannot write " + name + " (" + std::strerror(writeError ? writeError : EIO) + ")";
    return -1;
  }
  return 0;
}

}  // namespace TUtils

// The .trsh reader: every count is weighed against the bytes the file has
// left before anything is allocated for it, products are formed in 64 bits,
// and the forests are checked before the file is taken, so that a damaged
// file is refused with one line instead of being read past.
#include "framework/base/RegularFile.h"
#include "sh/ShFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace TUtils {

namespace {

// The largest file the reader opens: every byte of a file is held in memory,
// so the bound is only that of a regular file's size; the allocations follow
// what the file holds.
constexpr uint64_t maxShFileBytes = uint64_t(1) << 40;

// The bytes of an open file, with how many are left.
class ShFileBytes {
public:
  ShFileBytes(FILE* f, uint64_t size) : f(f), left(size) {}
  uint64_t bytesLeft() const { return left; }
  bool read(void* out, uint64_t bytes) {
    if (bytes > left) return false;
    if (bytes && std::fread(out, 1, size_t(bytes), f) != size_t(bytes)) return false;
    left -= bytes;
    return true;
  }
  bool readInt(int& v) { return read(&v, sizeof(v)); }

private:
  FILE* f;
  uint64_t left;
};

std::string objectLabel(int i, int id) { return "object " + std::to_string(i) + " (id " + std::to_string(id) + ")"; }

// One table of a forest: its count, then its nodes; "" or the fault.
std::string readForestTable(ShFileBytes& in, Table<QuadForestNode>& table, const char* what, const std::string& label) {
  int n = 0;
  if (!in.readInt(n)) return "ends inside the forest of " + label;
  if (n < 0) return "has a negative " + std::string(what) + " count (" + std::to_string(n) + ") in the forest of " + label;
  if (uint64_t(n) * sizeof(QuadForestNode) > in.bytesLeft())
    return "claims " + std::to_string(n) + " " + what + "s in the forest of " + label + ", more than its " +
           std::to_string(in.bytesLeft()) + " bytes left can hold";
  try {
    table.setCount(n, true);
  } catch (...) {  // the allocator's failure path
    return "cannot hold the forest of " + label + " in memory";
  }
  if (n > 0 && !in.read(&table[0], uint64_t(n) * sizeof(QuadForestNode))) return "ends inside the forest of " + label;
  return std::string();
}

// The body after the header; "" or the fault.
std::string readBody(ShFileBytes& in, const ShFileHeader& h, Table<ShFileObject*>& objects) {
  // Each object takes at least its two words and one float, and one byte
  // follows the arrays.
  const uint64_t minObjectBytes = 2 * sizeof(int) + sizeof(float);
  if (in.bytesLeft() == 0 || uint64_t(h.numObjects) * minObjectBytes > in.bytesLeft() - 1)
    return "claims " + std::to_string(h.numObjects) + " objects, more than its " + std::to_string(in.bytesLeft()) +
           " bytes after the header can hold";
  try {
    objects.reserve(h.numObjects);  // 8 bytes each, against the file's 12 at least
  } catch (...) {
    return "cannot hold its " + std::to_string(h.numObjects) + " objects in memory";
  }
  for (int i = 0; i < h.numObjects; i++) {
    int words[2];
    if (!in.read(words, sizeof(words))) return "ends inside object " + std::to_string(i);
    const std::string label = objectLabel(i, words[0]);
    if (words[1] <= 0 || h.numCoeffs == 0)
      return "has " + label + " without coefficients (" + std::to_string(words[1]) + " points, " +
             std::to_string(h.numCoeffs) + " coefficients)";
    // At most 2^31 * 2^31 * 2^31: formed in 128 bits.
    const unsigned __int128 values = (unsigned __int128)uint64_t(words[1]) * uint64_t(h.numCoeffs) * uint64_t(h.numChannels);
    if (values * sizeof(float) > in.bytesLeft())
      return "claims " + std::to_string(uint64_t(values > ~uint64_t(0) ? ~uint64_t(0) : uint64_t(values))) +
             " values for " + label + ", more than its " + std::to_string(in.bytesLeft()) + " bytes left can hold";
    ShFileObject* o = new (std::nothrow) ShFileObject;
    float* array = static_cast<float*>(std::malloc(size_t(values) * sizeof(float)));
    if (!o || !array) {
      delete o;
      std::free(array);
      return "cannot hold the " + std::to_string(uint64_t(values)) + " values of " + label + " in memory";
    }
    o->id = words[0];
    o->numFunctions = words[1];
    o->coefficients = array;
    o->ownsCoefficients = true;
    objects.append(o);
    if (!in.read(array, uint64_t(values) * sizeof(float))) return "ends inside the coefficients of " + label;
  }
  uint8_t marker = 0;
  if (!in.read(&marker, 1)) return "ends right after its coefficient arrays";
  if (marker != shForestMarker) return std::string();  // no forests
  for (int i = 0; i < objects.count(); i++) {
    ShFileObject& o = *objects[i];
    const std::string label = objectLabel(i, o.id);
    std::string fault = readForestTable(in, o.forest.roots, "root", label);
    if (fault.empty()) fault = readForestTable(in, o.forest.nodes, "node", label);
    if (!fault.empty()) return fault;
    std::string why;
    if (!o.forest.check(o.numFunctions, why)) return "has a damaged forest in " + label + ": " + why;
  }
  return std::string();
}

}  // namespace

bool ShFile::read(const char* path, std::string& failure) {
  clear();
  const std::string name = std::string("\"") + (path ? path : "") + "\" ";
  std::string why;
  uint64_t size = 0;
  const int fd = openRegularFile(path, maxShFileBytes, "a spherical harmonics file", why, &size);
  if (fd < 0) {
    failure = name + (why.rfind("cannot", 0) == 0 ? why : "is " + why);
    return false;
  }
  FILE* f = fdopen(fd, "rb");
  if (!f) {
    ::close(fd);
    failure = name + "cannot be read";
    return false;
  }
  ShFileBytes in(f, size);
  std::string fault;
  ShFileHeader h;
  if (!in.read(&h, sizeof(h)))
    fault = "ends inside its header";
  else
    fault = shFileHeaderFault(h);
  if (fault.empty()) {
    header = h;
    fault = readBody(in, h, objects);
  }
  std::fclose(f);
  if (!fault.empty()) {
    clear();
    failure = name + fault;
    return false;
  }
  return true;
}

}  // namespace TUtils

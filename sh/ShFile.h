// The in-memory .trsh transfer file that the bake writes and the relight
// reads: ten 32-bit header words and a table of objects, each with its id,
// its point count (one transfer vector per point, "function"), the
// coefficient array (point after point, coefficient after coefficient,
// channels innermost as r, g, b) and its quad forest.
//
// Binary layout (little-endian, no padding): the ten header words; per
// object in ascending id order its id, its point count and
// numChannels * numFunctions * bands * bands floats; one byte 0x66; per
// object its root count, roots, node count and nodes (16 bytes each).
//
// The reader checks every word, count and index against the file before it
// allocates anything, so a damaged or foreign file is refused with one line
// (naming the file and what is wrong) and never read past; nothing it
// allocates exceeds the file's own size. The writers answer failure with
// the file's path. An ShFile and its objects belong to one thread at a time.
#pragma once
#include "framework/base/Table.h"
#include "sh/QuadForest.h"

#include <cstdint>
#include <string>

namespace TUtils {

// What a file of each mode holds (the exporter's `mode`).
enum ShFileMode : int {
  shOneObjectOcclusion = 0,
  shAllObjectsOcclusion = 1,
  shOneObjectInterreflected = 2,
  shAllObjectsInterreflected = 3,
};
inline bool shModeIsOneObject(int mode) { return mode == shOneObjectOcclusion || mode == shOneObjectInterreflected; }
inline bool shModeIsInterreflected(int mode) { return mode >= shOneObjectInterreflected; }

// The byte between the coefficient arrays and the forests.
constexpr uint8_t shForestMarker = 0x66;

// The ten header words, in file order.
struct ShFileHeader {
  float version = -1.0f;  // 1.0 written; 1 to 100 read
  int mode = -1;          // ShFileMode
  int distribution = -1;  // 1 per normal, 0 per vertex
  int space = -1;         // one-object files: 1 object space, 0 world; all-object files 0
  int numObjects = -1;
  int bands = -1;         // B; the coefficient count is B*B
  int subdivs = -1;       // S of the bake
  int bounces = -1;       // 0 for the occlusion modes
  int numChannels = -1;   // 1 for the occlusion modes, 3 for the interreflected
  int numCoeffs = -1;     // B*B
};
static_assert(sizeof(ShFileHeader) == 40, "the header is ten 32-bit words");

// A header as the bake writes it: version 1, the channels of the mode, B*B
// coefficients (numObjects is set when the file is written).
ShFileHeader makeShFileHeader(int mode, bool perNormal, bool objectSpace, int bands, int subdivs, int bounces);
// What makes a reader refuse the header (its version, mode, band, channel,
// coefficient or object count), as the end of a sentence ("has the mode 4,
// none of 0 to 3"); empty when it passes.
std::string shFileHeaderFault(const ShFileHeader& header);

class ShFileObject {
public:
  ShFileObject() = default;
  ShFileObject(const ShFileObject&) = delete;
  ShFileObject& operator=(const ShFileObject&) = delete;
  ~ShFileObject();

  int id = -1;  // the node's nodeID (-1 none, and for a one-object file)
  int numFunctions = 0;
  // numFunctions * numCoeffs * numChannels floats; owned when read, the
  // caller's when added with borrowed coefficients.
  float* coefficients = nullptr;
  bool ownsCoefficients = true;
  QuadForest forest;
};

class ShFile {
public:
  ShFile() = default;
  ShFile(const ShFile&) = delete;
  ShFile& operator=(const ShFile&) = delete;
  ~ShFile() { clear(); }

  // Back to the state before a read: no objects, version -1, the other words -1.
  void clear();
  // A new object whose coefficient array stays the caller's (it must outlive
  // the writing); a copy of `forest` when given.
  ShFileObject* addObject(int id, int numFunctions, float* coefficients, const QuadForest* forest = nullptr);
  // The index of the object with `id` (binary search: the table is in
  // ascending id order, as every file is written), -1 when there is none.
  int findObject(int id) const;
  int numObjects() const { return objects.count(); }
  ShFileObject& object(int i) { return *objects[i]; }
  const ShFileObject& object(int i) const { return *objects[i]; }

  // Sorts the objects by ascending id and writes the file: 0, or -1 with the
  // reason in `failure` (naming the path) when it cannot be created or
  // written, or when it would not read back (the header's words, an object
  // without points or coefficients, a damaged forest).
  int write(const char* path, std::string& failure);
  // Reads the file at `path` in place of what this file held: true; or false
  // with one line naming the file and what is wrong in `failure`, this file
  // then cleared.
  bool read(const char* path, std::string& failure);

  ShFileHeader header;

private:
  Table<ShFileObject*> objects{100};
};

}  // namespace TUtils

// Small pieces shared by the Ptex reader and its filters: half floats, the
// conversion of stored values to floats, and zlib inflation to an exact size.
#pragma once

#include "platform/ptex/Ptexture.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Ptex {

// Half float (IEEE 754 binary16) to float and back (round to nearest even).
float halfToFloat(uint16_t h);
uint16_t floatToHalf(float f);
// The 65536 widened half values, for inner loops.
const float* halfTable();

// Reads `count` stored values of type `dt` from `src` as floats scaled by
// `scale` (1 / OneValue for the normalised range).
void storedToFloat(DataType dt, const void* src, float* dst, int count, float scale);
// Writes floats in [0, 1] (or any value for the float types) as stored values.
void floatToStored(DataType dt, const float* src, void* dst, int count);

// A deflate stream cannot grow by more than this factor (plus a little), so a
// size claimed beyond it cannot come from `compressedSize` bytes.
bool inflatePlausible(uint64_t compressedSize, uint64_t inflatedSize);
// Inflates exactly `dstSize` bytes: false with `why` when the stream is
// damaged, ends early or holds another amount of data.
bool inflateExact(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize, std::string& why);

// The storage position (column, row) of a triangle face's texel: the upright
// texel (i, j) with i + j < n, or the downward one (i, j) with i + j < n - 1.
inline void triangleTexelPosition(int i, int j, bool downward, int n, int& column, int& row) {
  if (downward) column = n - 1 - j, row = n - 1 - i;
  else column = i, row = j;
}

// Little-endian reads from a byte buffer.
inline uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t readU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t readU64(const uint8_t* p) { return uint64_t(readU32(p)) | (uint64_t(readU32(p + 4)) << 32); }

}  // namespace Ptex

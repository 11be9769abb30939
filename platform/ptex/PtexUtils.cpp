/*
 * Converts texel values between their stored types and floats, names and sizes those types, and
 * inflates zlib blocks whose unpacked size is known beforehand. Half values widen through a table
 * filled once by the scalar conversion, while narrowing is computed for each value. Inflation
 * reports success only when the stream ends at exactly the expected size, and otherwise gives a
 * reason.
 */
#include "platform/ptex/PtexUtils.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace Ptex {

const char* MeshTypeName(MeshType mt) {
  switch (mt) {
    case mt_triangle: return "triangle";
    case mt_quad: return "quad";
  }
  return "(invalid mesh type)";
}

const char* DataTypeName(DataType dt) {
  switch (dt) {
    case dt_uint8: return "uint8";
    case dt_uint16: return "uint16";
    case dt_half: return "float16";
    case dt_float: return "float32";
  }
  return "(invalid data type)";
}

const char* BorderModeName(BorderMode m) {
  switch (m) {
    case m_clamp: return "clamp";
    case m_black: return "black";
    case m_periodic: return "periodic";
  }
  return "(invalid border mode)";
}

int DataSize(DataType dt) {
  static const int sizes[] = {1, 2, 2, 4};
  // The unsigned cast turns a negative value into a large one, so a single comparison rejects both
  // ends of the range.
  return unsigned(dt) < 4 ? sizes[dt] : 0;
}

float OneValue(DataType dt) {
  static const float ones[] = {255.0f, 65535.0f, 1.0f, 1.0f};
  return unsigned(dt) < 4 ? ones[dt] : 1.0f;
}

float halfToFloat(uint16_t h) {
  uint32_t sign = uint32_t(h & 0x8000) << 16;
  uint32_t exponent = (h >> 10) & 0x1f;
  uint32_t mantissa = h & 0x3ff;
  uint32_t bits;
  if (exponent == 0x1f) {
    bits = sign | 0x7f800000u | (mantissa << 13);  // infinity, NaN
  } else if (exponent != 0) {
    // 112 is the difference between the exponent biases, 127 and 15. For 0x3c00 the exponent 15
    // becomes 127, which gives 1.0.
    bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  } else if (mantissa == 0) {
    bits = sign;
  } else {
    // Subnormal: normalise the mantissa.
    int e = -1;
    // Shifts until the leading one reaches bit 10, the implicit bit that is then masked off. A
    // mantissa of 1 takes ten shifts and leaves e = 9, so the exponent is 103 and the value 2^-24,
    // the smallest half.
    do {
      ++e;
      mantissa <<= 1;
    } while (!(mantissa & 0x400));
    bits = sign | (uint32_t(112 - e) << 23) | ((mantissa & 0x3ff) << 13);
  }
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

uint16_t floatToHalf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  uint16_t sign = uint16_t((bits >> 16) & 0x8000);
  uint32_t absBits = bits & 0x7fffffffu;
  if (absBits >= 0x7f800000u) return uint16_t(sign | 0x7c00 | (absBits > 0x7f800000u ? 0x200 : 0));
  // The bound is 65520, midway between the largest half, 65504, and 65536; the tie goes to
  // infinity.
  if (absBits >= 0x477ff000u) return uint16_t(sign | 0x7c00);  // rounds past the largest half
  if (absBits < 0x38800000u) {
    // Subnormal half (or zero): shift the full mantissa into place, rounding to even.
    if (absBits < 0x33000000u) return sign;
    uint32_t exponent = absBits >> 23;
    uint32_t mantissa = (absBits & 0x7fffff) | 0x800000;
    int shift = int(126 - exponent);  // 14 .. 24
    uint32_t half = mantissa >> shift;
    uint32_t rest = mantissa & ((1u << shift) - 1);
    uint32_t midpoint = 1u << (shift - 1);
    // A carry out of the mantissa gives 0x400, which is already the encoding of the smallest
    // normal half.
    if (rest > midpoint || (rest == midpoint && (half & 1))) ++half;
    return uint16_t(sign | half);
  }
  // Adding 0xfff plus the lowest kept bit carries into bit 13 when the 13 dropped bits are above
  // the midpoint 0x1000, or equal to it with an odd kept value: round to even. The subtraction on
  // the next line then rebiases the exponent by 112.
  uint32_t rounded = absBits + 0xfff + ((absBits >> 13) & 1);
  return uint16_t(sign | ((rounded - 0x38000000u) >> 13));
}

const float* halfTable() {
  // The static's initialisation runs once even when several threads make the first call, and
  // afterwards the table is only read.
  static const std::unique_ptr<float[]> table = [] {
    std::unique_ptr<float[]> t(new float[65536]);
    for (uint32_t i = 0; i < 65536; ++i) t[i] = halfToFloat(uint16_t(i));
    return t;
  }();
  return table.get();
}

void storedToFloat(DataType dt, const void* src, float* dst, int count, float scale) {
  switch (dt) {
    case dt_uint8: {
      const uint8_t* s = static_cast<const uint8_t*>(src);
      for (int i = 0; i < count; ++i) dst[i] = float(s[i]) * scale;
      break;
    }
    case dt_uint16: {
      const uint16_t* s = static_cast<const uint16_t*>(src);
      for (int i = 0; i < count; ++i) dst[i] = float(s[i]) * scale;
      break;
    }
    case dt_half: {
      const uint16_t* s = static_cast<const uint16_t*>(src);
      const float* table = halfTable();
      for (int i = 0; i < count; ++i) dst[i] = table[s[i]] * scale;
      break;
    }
    case dt_float: {
      const float* s = static_cast<const float*>(src);
      for (int i = 0; i < count; ++i) dst[i] = s[i] * scale;
      break;
    }
  }
}

void floatToStored(DataType dt, const float* src, void* dst, int count) {
  auto quantise = [](float v, float one) {
    // Written as a negated test so that NaN also becomes 0; converting NaN to an integer would be
    // undefined.
    if (!(v > 0.0f)) return 0.0f;
    // Rounds to nearest: 0.5 in 8 bits is 127.5 + 0.5, stored as 128.
    return v >= 1.0f ? one : std::floor(v * one + 0.5f);
  };
  switch (dt) {
    case dt_uint8: {
      uint8_t* d = static_cast<uint8_t*>(dst);
      for (int i = 0; i < count; ++i) d[i] = uint8_t(quantise(src[i], 255.0f));
      break;
    }
    case dt_uint16: {
      uint16_t* d = static_cast<uint16_t*>(dst);
      for (int i = 0; i < count; ++i) d[i] = uint16_t(quantise(src[i], 65535.0f));
      break;
    }
    case dt_half: {
      uint16_t* d = static_cast<uint16_t*>(dst);
      for (int i = 0; i < count; ++i) d[i] = floatToHalf(src[i]);
      break;
    }
    case dt_float: std::memcpy(dst, src, size_t(count) * 4); break;
  }
}

bool inflatePlausible(uint64_t compressedSize, uint64_t inflatedSize) {
  // Deflate's best case is about 1032:1.
  return inflatedSize <= compressedSize * 1040 + 64;
}

bool inflateExact(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstSize, std::string& why) {
  // zlib counts its buffers in uInt, so a larger size_t would be cut short by the casts below.
  if (srcSize > std::numeric_limits<uInt>::max() || dstSize > std::numeric_limits<uInt>::max()) {
    why = "compressed block too large";
    return false;
  }
  z_stream z;
  std::memset(&z, 0, sizeof(z));
  if (inflateInit(&z) != Z_OK) {
    why = "zlib could not start";
    return false;
  }
  z.next_in = const_cast<Bytef*>(src);
  z.avail_in = uInt(srcSize);
  z.next_out = dst;
  z.avail_out = uInt(dstSize);
  // All input and the whole output buffer are supplied at once, so one call with Z_FINISH must
  // reach the end of the stream; any other status is a failure.
  int status = inflate(&z, Z_FINISH);
  size_t produced = z.total_out;
  uInt roomLeft = z.avail_out;
  const char* message = z.msg;  // zlib's messages are static strings
  inflateEnd(&z);
  if (status == Z_STREAM_END) {
    // A sound stream can still be shorter than expected, which would leave the tail of dst
    // unwritten.
    if (produced == dstSize) return true;
    why = "compressed block holds " + std::to_string(produced) + " bytes, expected " + std::to_string(dstSize);
    return false;
  }
  if (status == Z_BUF_ERROR && roomLeft == 0) {
    why = "compressed block holds more than the expected " + std::to_string(dstSize) + " bytes";
  } else if (status == Z_BUF_ERROR) {
    why = "compressed block ends early";
  } else {
    why = std::string("damaged compressed block (") + (message ? message : "zlib error") + ")";
  }
  return false;
}

}  // namespace Ptex

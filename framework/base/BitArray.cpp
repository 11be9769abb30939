/*
 * Allocates, fills and frees the bytes behind the bit accessors; setSize must run before a bit is
 * touched.
 */
#include "framework/base/BitArray.h"

#include "framework/base/MemoryDiagnostics.h"

#include <cstdlib>
#include <cstring>

namespace TUtils {

void BitArray::setSize(int n) {
  // 8 to 15 bits all need 2 bytes, so resizing among them keeps the buffer and its bits.
  int bytesNeeded = (n >> 3) + 1;
  if (bytesNeeded != byteCount) {
    std::free(buffer);
    buffer = nullptr;
    byteCount = 0;
    buffer = static_cast<unsigned char*>(checkedMalloc(static_cast<size_t>(bytesNeeded)));
    byteCount = bytesNeeded;
  }
  bitCount = n;
}

void BitArray::clearAll() {
  if (buffer) std::memset(buffer, 0, static_cast<size_t>(byteCount));
}

void BitArray::setAll() {
  if (buffer) std::memset(buffer, 0xFF, static_cast<size_t>(byteCount));
}

void BitArray::freeMem() {
  std::free(buffer);
  buffer = nullptr;
  byteCount = bitCount = 0;
}

}  // namespace TUtils

// A plain bit array: bit i is bit (i & 7) of byte (i >> 3).
#pragma once

namespace TUtils {

class BitArray {
public:
  BitArray() = default;
  BitArray(const BitArray&) = delete;
  BitArray& operator=(const BitArray&) = delete;
  ~BitArray() { freeMem(); }

  // Makes room for n bits; a new byte count replaces the buffer (contents lost).
  void setSize(int n);
  void clearAll();
  void setAll();  // every byte 0xFF
  void freeMem();

  int size() const { return bitCount; }
  int byteSize() const { return byteCount; }
  const unsigned char* bytes() const { return buffer; }
  bool get(int i) const { return (buffer[i >> 3] >> (i & 7)) & 1; }
  void set(int i) { buffer[i >> 3] |= static_cast<unsigned char>(1u << (i & 7)); }
  void clear(int i) { buffer[i >> 3] &= static_cast<unsigned char>(~(1u << (i & 7))); }

private:
  unsigned char* buffer = nullptr;
  int byteCount = 0;
  int bitCount = 0;
};

}  // namespace TUtils

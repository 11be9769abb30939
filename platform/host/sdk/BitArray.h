// The host's bit set (face and vertex selections): a size and one bit per
// element. Plain value.
#pragma once
#include "platform/host/sdk/HostTypes.h"

#include <cstddef>
#include <vector>

class BitArray {
public:
  BitArray() = default;
  explicit BitArray(int n) { SetSize(n); }
  int GetSize() const { return int(bits.size()); }
  // Grows with cleared bits (keeping the old ones when `save`).
  void SetSize(int n, int save = 0) {
    if (!save) bits.clear();
    bits.resize(std::size_t(n < 0 ? 0 : n), false);
  }
  void Set(int i) { if (i >= 0 && i < GetSize()) bits[std::size_t(i)] = true; }
  void Clear(int i) { if (i >= 0 && i < GetSize()) bits[std::size_t(i)] = false; }
  void SetAll() { bits.assign(bits.size(), true); }
  void ClearAll() { bits.assign(bits.size(), false); }
  int operator[](int i) const { return i >= 0 && i < GetSize() && bits[std::size_t(i)] ? 1 : 0; }
  int NumberSet() const {
    int n = 0;
    for (bool b : bits) n += b ? 1 : 0;
    return n;
  }

private:
  std::vector<bool> bits;
};

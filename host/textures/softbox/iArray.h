// iArray: a growable array of plain values (count, capacity, growth divisor,
// storage). Resize to a larger count beyond the capacity reallocates to the
// count plus, unless exact, max(count / divisor, 8) spare places; new places
// take the fill value when one is given. Owns its storage; one thread.
#pragma once
#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

template <class T>
class iArray {
  static_assert(std::is_trivially_copyable_v<T>);

public:
  static constexpr int minSpare = 8;

  explicit iArray(int divisor = 4) : divisor(divisor > 0 ? divisor : 1) {}
  iArray(const iArray&) = delete;
  iArray& operator=(const iArray&) = delete;
  ~iArray() {
    Resize(0);
    delete[] items;
  }

  // False (nothing changed) when the storage cannot be had.
  bool Resize(int n, const T* fill = nullptr, bool exact = false) {
    n = std::max(n, 0);
    if (n <= count) {
      count = n;
      return true;
    }
    if (n > capacity) {
      const int spare = exact ? 0 : std::max(n / divisor, minSpare);
      T* grown = new (std::nothrow) T[size_t(n) + size_t(spare)];
      if (!grown) return false;
      if (count) std::memcpy(grown, items, sizeof(T) * size_t(count));
      delete[] items;
      items = grown, capacity = n + spare;
    }
    if (fill) std::fill(items + count, items + n, *fill);
    count = n;
    return true;
  }
  int Count() const { return count; }
  T& operator[](int i) { return items[i]; }
  const T& operator[](int i) const { return items[i]; }

private:
  int count = 0, capacity = 0, divisor;
  T* items = nullptr;
};

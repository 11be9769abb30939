// The host's table of plain records (Tab<T>): a count and the records in
// one block, as SDK objects hold lists of fixed-size entries. Copies the
// records it is given; main thread.
#pragma once
#include <cstddef>
#include <vector>

template <class T>
class Tab {
public:
  int Count() const { return int(items.size()); }
  void SetCount(int n) { items.resize(size_t(n < 0 ? 0 : n)); }
  T* Addr(int i) { return i >= 0 && i < Count() ? &items[size_t(i)] : nullptr; }
  const T* Addr(int i) const { return i >= 0 && i < Count() ? &items[size_t(i)] : nullptr; }
  T& operator[](int i) { return items[size_t(i)]; }
  const T& operator[](int i) const { return items[size_t(i)]; }
  int Append(int n, const T* records) {
    const int at = Count();
    items.insert(items.end(), records, records + (n < 0 ? 0 : n));
    return at;
  }

private:
  std::vector<T> items;
};

// A growable array of plain elements (moved as raw bytes when it grows), with
// the growth rule the stored tables rely on: a positive step rounds the new
// capacity up to the next multiple of the step above the count; no step doubles.
#pragma once
#include "framework/base/MemoryDiagnostics.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

namespace TUtils {

// The capacity a table of `capacity` elements grows to for `n` elements.
int tableGrownCapacity(int capacity, int n, int step, bool exact);

template <class T>
class Table {
  static_assert(std::is_trivially_copyable_v<T>, "Table elements move as raw bytes");

public:
  explicit Table(int step = 0) : step(step) {}
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table() { freeMem(); }

  int count() const { return numElements; }
  int getCapacity() const { return capacity; }
  int getStep() const { return step; }
  T& operator[](int i) { return elements[i]; }
  const T& operator[](int i) const { return elements[i]; }
  T* data() { return elements; }

  // Count becomes n; a larger capacity is allocated when needed (the failure
  // path throws and leaves the table unchanged). Shrinking keeps the buffer.
  void setCount(int n, bool exact = false) {
    if (capacity < n) reallocate(tableGrownCapacity(capacity, n, step, exact));
    numElements = n;
  }
  // Raises the capacity to at least n without changing the count.
  void reserve(int n) {
    if (capacity < n) reallocate(n);
  }
  int append(const T& value) {
    T copy = value;  // value may live in our own buffer
    setCount(numElements + 1);
    elements[numElements - 1] = copy;
    return numElements - 1;
  }
  void appendAll(const Table& other) {
    if (&other == this) {
      const int n = numElements;
      setCount(2 * n);
      if (n > 0) std::memcpy(static_cast<void*>(elements + n), elements, sizeof(T) * static_cast<size_t>(n));
      return;
    }
    const int base = numElements;
    setCount(base + other.numElements);
    if (other.numElements > 0)
      std::memcpy(static_cast<void*>(elements + base), other.elements, sizeof(T) * static_cast<size_t>(other.numElements));
  }
  // The elements in the opposite order, in place.
  void reverse() {
    for (int i = 0, j = numElements - 1; i < j; i++, j--) std::swap(elements[i], elements[j]);
  }
  // Removes element i; the last element takes its place.
  void removeSwapLast(int i) {
    if (i != numElements - 1) elements[i] = elements[numElements - 1];
    numElements--;
  }
  void swap(Table& other) {
    std::swap(numElements, other.numElements);
    std::swap(step, other.step);
    std::swap(capacity, other.capacity);
    std::swap(elements, other.elements);
  }
  void freeMem() {
    capacity = numElements = 0;
    std::free(elements);
    elements = nullptr;
  }

private:
  void reallocate(int newCapacity) {
    T* fresh = static_cast<T*>(checkedMalloc(sizeof(T) * static_cast<size_t>(newCapacity)));
    if (numElements > 0) std::memcpy(static_cast<void*>(fresh), elements, sizeof(T) * static_cast<size_t>(numElements));
    std::free(elements);
    elements = fresh;
    capacity = newCapacity;
  }

  int numElements = 0;
  int step;
  int capacity = 0;
  T* elements = nullptr;
};

}  // namespace TUtils

// A growable array of pointers that owns what they point to: appending to a
// full array grows its capacity by the growth step; destroyAll deletes the
// elements from the last to the first.
#pragma once

namespace TUtils {

template <class T>
class PList {
public:
  explicit PList(int step) : step(step > 0 ? step : 1) {}
  ~PList() { delete[] elements; }
  PList(const PList&) = delete;
  PList& operator=(const PList&) = delete;

  void append(T* element) {
    if (numElements == capacity) {
      T** grown = new T*[numElements + step];
      for (int i = 0; i < numElements; i++) grown[i] = elements[i];
      delete[] elements;
      elements = grown;
      capacity = numElements + step;
    }
    elements[numElements++] = element;
  }
  int count() const { return numElements; }
  T* operator[](int i) const { return elements[i]; }
  void destroyAll() {
    for (int i = numElements - 1; i >= 0; i--) delete elements[i];
    delete[] elements;
    elements = nullptr;
    numElements = capacity = 0;
  }

private:
  T** elements = nullptr;
  int numElements = 0;
  int capacity = 0;
  int step;
};

}  // namespace TUtils

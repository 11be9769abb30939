// A value handle to a heap array that several holders share without copying;
// the elements go with the last handle. The polymorphic counter owns the
// storage, so memory is freed by the library that allocated it. Counts are
// plain ints: handles of one array are used on one thread at a time.
#pragma once
#include "framework/base/Vector.h"

#include <cstddef>

namespace TUtils {

class TeskPluginParameter;

template <class T>
class RefCounter {
public:
  virtual T* allocate(int n) { return static_cast<T*>(::operator new(sizeof(T) * static_cast<size_t>(n))); }
  virtual void freeData(T* elements) {
    if (elements) ::operator delete(elements);
  }
  virtual void destroy() { delete this; }
  int refCount = 1;

protected:
  virtual ~RefCounter() = default;
};

template <class T>
class SharedArray {
public:
  SharedArray() = default;
  SharedArray(const SharedArray& other) { share(other); }
  // A handle to elements it does not own.
  SharedArray(T* borrowed, int n) : data(borrowed), count(n) {}
  ~SharedArray() { release(); }

  // Self-assignment keeps the elements (releasing first would free them).
  SharedArray& operator=(const SharedArray& other) {
    if (this == &other) return *this;
    release();
    share(other);
    return *this;
  }
  // Fresh, uninitialised storage for n elements; the handle first lets go
  // of what it held (a reader that allocates again, as an empty list read
  // after a full one does, would leak the first storage).
  void allocate(int n) {
    release();
    count = n;
    counter = new RefCounter<T>();
    data = counter->allocate(n);
  }
  void release() {
    if (counter) {
      if (--counter->refCount < 1) {
        counter->freeData(data);
        counter->destroy();
      }
    }
    data = nullptr;
    counter = nullptr;
    count = 0;
  }
  T* at(int i) const { return data + i; }
  T& operator[](int i) const { return data[i]; }
  int size() const { return count; }
  bool empty() const { return count == 0; }
  T* ptr() const { return data; }
  int useCount() const { return counter ? counter->refCount : 0; }

  // A list parameter at `time`: the parameter's own shared list when it
  // offers one, else a new array filled element by element; empty without a
  // parameter or elements. For Vector, float, Color and int
  // (framework/SharedArrayParams.cpp); scene thread only.
  static void readParam(SharedArray& out, TeskPluginParameter* param, double time);

private:
  void share(const SharedArray& other) {
    data = other.data;
    counter = other.counter;
    count = other.count;
    if (counter) counter->refCount++;
  }

  T* data = nullptr;
  RefCounter<T>* counter = nullptr;
  int count = 0;
};

template <>
void SharedArray<Vector>::readParam(SharedArray<Vector>& out, TeskPluginParameter* param, double time);
template <>
void SharedArray<float>::readParam(SharedArray<float>& out, TeskPluginParameter* param, double time);
template <>
void SharedArray<Color>::readParam(SharedArray<Color>& out, TeskPluginParameter* param, double time);
template <>
void SharedArray<int>::readParam(SharedArray<int>& out, TeskPluginParameter* param, double time);

}  // namespace TUtils

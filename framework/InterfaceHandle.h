// Holds one reference to a reference-counted interface of the mental mill
// front end (first operation acquire, second release): reset(p) holds p,
// adding no reference, and drops the reference of the pointer held before;
// the destructor drops the held one. Not copyable; one thread.
#pragma once

template <class T>
class InterfaceHandle {
public:
  InterfaceHandle() = default;
  explicit InterfaceHandle(T* p) : p(p) {}
  ~InterfaceHandle() { reset(nullptr); }
  InterfaceHandle(const InterfaceHandle&) = delete;
  InterfaceHandle& operator=(const InterfaceHandle&) = delete;

  void reset(T* next) {
    T* old = p;
    p = next;
    if (old) old->release();
  }
  T* get() const { return p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }

private:
  T* p = nullptr;
};

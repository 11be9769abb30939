// A counted reference to a type object of the front end (FrontEndType.h):
// holding one keeps one reference on the object, copying adds one, dropping
// or replacing releases it. An empty handle stands for no type. adopt takes
// over the reference that came with a type (basicType, vectorType); share
// adds a reference of its own to a borrowed one (a view's element type, a
// member's, an expression's). One thread.
#pragma once
#include "platform/metasl/FrontEndType.h"

#include <utility>

namespace quarn {

using MI::MSDK::FrontEndType;

class TypeHandle {
public:
  TypeHandle() = default;
  static TypeHandle adopt(FrontEndType* type) { return TypeHandle(type); }
  static TypeHandle share(FrontEndType* type) {
    if (type) type->addReference();
    return TypeHandle(type);
  }
  TypeHandle(const TypeHandle& other) : p(other.p) {
    if (p) p->addReference();
  }
  TypeHandle(TypeHandle&& other) noexcept : p(std::exchange(other.p, nullptr)) {}
  TypeHandle& operator=(TypeHandle other) noexcept {
    std::swap(p, other.p);
    return *this;
  }
  ~TypeHandle() { reset(); }

  void reset() {
    if (FrontEndType* old = std::exchange(p, nullptr)) old->dropReference();
  }
  FrontEndType* get() const { return p; }
  FrontEndType* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }

private:
  explicit TypeHandle(FrontEndType* type) : p(type) {}
  FrontEndType* p = nullptr;
};

}  // namespace quarn

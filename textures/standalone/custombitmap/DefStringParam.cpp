#include "textures/standalone/custombitmap/DefStringParam.h"

#include "framework/base/PluginBase.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"

#include <cstring>

namespace TUtils {

namespace {

// A heap copy through the framework's allocator (which throws its message
// on failure); null for null.
char* copyOf(const char* s) {
  if (!s) return nullptr;
  const size_t n = std::strlen(s) + 1;
  char* c = new char[n];
  std::memcpy(c, s, n);
  return c;
}

}  // namespace

DefStringParam::DefStringParam(const char* name, const char* value, bool copyName)
    : ownName(copyName), name(copyName ? copyOf(name) : name), value(copyOf(value)) {}

DefStringParam::~DefStringParam() {
  delete[] value;
  if (ownName) delete[] name;
}

PluginInterface* DefStringParam::getInterface(PluginInterfaceId id) {
  if (id == EXT_SETTABLE_PARAM) return &settable;
  if (id == EXT_CLONEABLE_PARAM) return &cloneable;
  return DefParamBase::getInterface(id);
}

TeskPluginParameter* DefStringParam::toParameter() const {
  return new TeskPluginParameter(name ? name : "", TeskParamValue::ofText(value ? value : ""));
}

void DefStringParam::Settable::setString(const char* v, int, double) {
  char* copy = copyOf(v);  // before the old value goes: v may be it
  delete[] owner.value;
  owner.value = copy;
}

DefParamBase* DefStringParam::Cloneable::clone() {
  return new DefStringParam(owner.name, owner.value, owner.ownName);
}

}  // namespace TUtils

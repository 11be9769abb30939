/*
 * Gives each thread its own shade-context pointer, returned by reference so that Shade can set and
 * restore it.
 */
#include "host/framework/SkeletonMtl.h"

namespace hostkit {

ShadeContext*& hostShadeContext() {
  thread_local ShadeContext* current = nullptr;
  return current;
}

}  // namespace hostkit

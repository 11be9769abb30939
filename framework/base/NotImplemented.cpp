/*
 * Gives unsupported operations one common failure, an exception the caller can catch.
 */
#include "framework/base/NotImplemented.h"

#include <stdexcept>

namespace TUtils {

void notImplemented() { throw std::logic_error("Not implemented!"); }

}  // namespace TUtils

// The answer of a protocol operation that a class does not support: throws
// std::logic_error("Not implemented!"). Callable from any thread.
#pragma once

namespace TUtils {

[[noreturn]] void notImplemented();

}  // namespace TUtils

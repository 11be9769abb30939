// Bob Jenkins' lookup3 hash, little-endian form (hashlittle). Stored tables and
// bucket layouts depend on its exact values.
#pragma once
#include <cstddef>
#include <cstdint>

namespace TUtils {

uint32_t hashlittle(const void* key, size_t length, uint32_t initval);

// The hash of a NUL-terminated text with initial value 0; a null text hashes to 0.
uint32_t hashString(const char* s);

}  // namespace TUtils

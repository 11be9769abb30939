// Reads a whole Ptex file: opens it from memory or a path, decodes every tile
// of every face at every level and filters a few lookups on each face with
// every filter type. The entry point of the fuzz targets and of the
// malformed-file tests: work and memory stay bounded by the input's size.
#pragma once

#include <cstddef>
#include <string>

namespace Ptex {

// True when the file opened and all of its face data decoded; otherwise
// false with `error` naming the file (`name` for a buffer) and the fault.
bool readAllFaces(const void* data, size_t size, std::string& error, const char* name = "(memory)");
bool readAllFaces(const char* path, std::string& error);

}  // namespace Ptex

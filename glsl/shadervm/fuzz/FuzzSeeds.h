// The fuzz target's seed shaders, written with BytecodeWriter and stored as
// FuzzShaderImage bytes: small sound shaders over the opcodes the machine
// runs (calls, jumps, loops, stores through paths, constructors, natives).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace shadervm {

// (name, image) pairs.
std::vector<std::pair<std::string, std::vector<uint8_t>>> fuzzSeedImages();

}  // namespace shadervm

// The stand-in front end's precompiled-shader archive (.pfrag): a compiled
// shader record flattened to bytes, little-endian:
//   0   "TPFR"                   magic
//   4   u16 version (1), i16 entry, u16 function count, u16 struct count,
//       u16 global count, u16 0, u32 shader kind
//   20  31 x i32 bindings        (header bytes 72 + 4 k)
//   144 u32 variable count, u32 code size, u32 initial-data size, u32 string size
//   160 struct count x {u16 member count}
//       function count x {u16 parameters, u16 locals, i16 native index, i16 result, u32 code length}
//       variable count x {i16 type, u16 0, u32 flags, u32 array length, u32 name offset,
//                         u32 initial-value offset, u32 initial-value size (0: none)}
//           (the members of each struct, then the globals, then each function's locals)
//       code (each function's in turn), initial data, strings (NUL-terminated names)
// Loading trusts nothing: every count, size, offset and string is checked
// against the data and against the types before the record is built, and the
// built record must then pass the machine's header verification and structure
// check. Member offsets and variable sizes follow from the types. Any thread.
#pragma once
#include "platform/glslfront/BytecodeWriter.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glslfront {

enum class ArchiveResult : int { Loaded = 0, NotAnArchive = 1, Corrupt = 2 };

std::vector<uint8_t> storeArchive(const shadervm::CompiledShader& shader, const shadervm::ShaderExtent& extent);

// On Loaded, `out` owns the record; `why` says what was wrong otherwise.
ArchiveResult loadArchive(const uint8_t* data, size_t size, std::unique_ptr<BuiltShader>& out, std::string& why);

}  // namespace glslfront

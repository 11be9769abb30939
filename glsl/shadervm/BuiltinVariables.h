// The built-in variable ids of opcode 3 and how each is served: copied from
// the StartupInfo, written by a host slot into the pushed cell, or written by
// a host slot into a global the shader header binds to the id (the pushed
// cell shares its buffer). One table that the interpreter serves from and the
// structure check reads the pushed cell's kind from. Read-only; any thread.
#pragma once
#include <cstdint>

namespace shadervm {

enum class BuiltinVariableKind : uint8_t { None, Startup, Slot, Bound };

struct BuiltinVariable {
  BuiltinVariableKind kind = BuiltinVariableKind::None;
  uint8_t startupOffset = 0;  // Startup: byte offset of the 4-byte value in the StartupInfo
  uint8_t slot = 0;           // Slot and Bound: the callback slot
  uint8_t binding = 0;        // Bound: the header binding (header byte 72 + 4 binding)
  bool arrayCount = false;    // Bound: count is the global's array length (else 1)
  bool indexStack = false;    // the index is the IndexStack top (else -1)
};

// The entry of `id`; kind None for an id without a handler.
BuiltinVariable builtinVariable(uint16_t id);

}  // namespace shadervm

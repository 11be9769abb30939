// The operand layout of every opcode: what follows the opcode byte in the
// code, packed little-endian without alignment, and which table an index
// operand points into. The one description of the encoding that the
// structure check decodes with and the bytecode writer encodes with.
#pragma once
#include <cstdint>

namespace shadervm {

constexpr int kOpcodeCount = 206;  // 206 to 255 are illegal

// Opcodes named where the machine or its tools treat them specially.
enum Opcode : uint8_t {
  kOpLoadLocal = 1,
  kOpLoadGlobal = 2,
  kOpStoreLocal = 4,
  kOpStoreLocalPath = 5,
  kOpStoreLocalPathImm = 6,
  kOpStoreGlobal = 7,
  kOpStoreGlobalPath = 8,
  kOpStoreGlobalPathImm = 9,
  kOpNotImplemented = 10,
  kOpStoreLocalKeep = 11,
  kOpPop = 12,
  kOpPushEmpty = 15,
  kOpPushU8 = 16,
  kOpPushImm32 = 17,
  kOpPushFloat32 = 18,
  kOpCall = 36,
  kOpCallBuiltin = 37,
  kOpJumpIfZero = 38,
  kOpJump = 39,
  kOpReturn = 40,
  kOpReturnValue = 41,
  kOpReturnValue2 = 42,
  kOpDiscard = 43,
  kOpHalt = 44,
  kOpFirstConstructor = 52,
  kOpLastConstructor = 63,
  kOpConstructStruct = 64,
  kOpConstructArray = 65,
  kOpMember = 111,
  kOpArrayElement = 116,
  kOpLocalComponent = 117,
};

enum class OperandLayout : uint8_t {
  None,
  U8,              // n, a mode, an unused byte or a small immediate
  U16,             // an index or id (its role says which table)
  Imm32,           // 4 bytes pushed as they are
  Jump,            // i32 distance from the byte after the operand
  StackPath,       // u16 variable, u16 step count (5, 8)
  ImmPath,         // u16 variable, u16 step count, step count x i16 (6, 9)
  Construct,       // u16 n, n x u8 component counts (52-63)
  TypeCode,        // i16 type code (64 a struct type, 116 an element type)
  ArrayConstruct,  // i16 element type, u16 count (65)
  Swizzle,         // u8 unused, u8 n, u8 selector (108-110)
  Member,          // u16 struct type, u32 member index (111)
  LocalComponent,  // u8 n, u8 k, u16 local (117)
  Illegal,
};

// What an index operand names.
enum class OperandRole : uint8_t { None, Local, Global, Function };

struct OpcodeInfo {
  OperandLayout layout;
  OperandRole role;
};

OpcodeInfo opcodeInfo(uint8_t opcode);

// Bytes of the operands that follow the opcode byte; for ImmPath and
// Construct the fixed part only (the variable part is read from it).
uint32_t fixedOperandBytes(OperandLayout layout);

}  // namespace shadervm

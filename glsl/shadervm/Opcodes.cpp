/*
 * Describes the instruction encoding: which operand layout follows an opcode, whether that operand
 * names a local, a global or a function, and how many fixed bytes the layout takes. opcodeInfo
 * classifies the opcode, and its layout is then passed to fixedOperandBytes for the size. Both are
 * pure lookups that need no machine. The answers have to agree with what the handlers read, or
 * code that steps by these sizes would lose its place.
 */
#include "glsl/shadervm/Opcodes.h"

namespace shadervm {

namespace {

using L = OperandLayout;
using R = OperandRole;

// Opcodes 66-205 all take the u8 n except those listed here without operands.
bool valueOpcodeWithoutOperand(uint8_t op) {
  // 196, 200 and 201 stop without reading an operand, whereas the reserved opcodes 197 to 199 read
  // one byte first.
  return (op >= 72 && op <= 74) || op == 95 || op == 99 || (op >= 100 && op <= 107) || op == 118 || op == 163 ||
         op == 196 || op == 200 || op == 201;
}

}  // namespace

OpcodeInfo opcodeInfo(uint8_t op) {
  switch (op) {
    case kOpLoadLocal:
    case kOpStoreLocal:
    case kOpStoreLocalKeep: return {L::U16, R::Local};
    case kOpLoadGlobal:
    case kOpStoreGlobal: return {L::U16, R::Global};
    case 3:                  // built-in variable id
    case kOpNotImplemented:  // skipped operand
    case kOpCallBuiltin: return {L::U16, R::None};
    case kOpStoreLocalPath: return {L::StackPath, R::Local};
    case kOpStoreLocalPathImm: return {L::ImmPath, R::Local};
    case kOpStoreGlobalPath: return {L::StackPath, R::Global};
    case kOpStoreGlobalPathImm: return {L::ImmPath, R::Global};
    case 13:  // pop n
    case kOpPushU8:
    case 48:  // IndexStack push
      return {L::U8, R::None};
    case kOpPushImm32:
    case kOpPushFloat32: return {L::Imm32, R::None};
    case kOpCall: return {L::U16, R::Function};
    case kOpJumpIfZero:
    case kOpJump: return {L::Jump, R::None};
    case kOpConstructStruct:
    case kOpArrayElement: return {L::TypeCode, R::None};
    case kOpConstructArray: return {L::ArrayConstruct, R::None};
    case 108:
    case 109:
    case 110: return {L::Swizzle, R::None};
    case kOpMember: return {L::Member, R::None};
    case kOpLocalComponent: return {L::LocalComponent, R::Local};
    default: break;
  }
  if (op >= kOpFirstConstructor && op <= kOpLastConstructor) return {L::Construct, R::None};
  // Must precede the test for 66, which would otherwise give opcodes past the table a U8 operand.
  if (op >= kOpcodeCount) return {L::Illegal, R::None};
  if (op >= 66) return {valueOpcodeWithoutOperand(op) ? L::None : L::U8, R::None};
  return {L::None, R::None};
}

// The opcode byte is not counted: a jump takes 4 here and 5 bytes in the code.
uint32_t fixedOperandBytes(OperandLayout layout) {
  switch (layout) {
    case L::None:
    case L::Illegal: return 0;
    case L::U8: return 1;
    case L::U16:
    case L::TypeCode:
    case L::Construct: return 2;
    case L::Swizzle: return 3;
    case L::Imm32:
    case L::Jump:
    case L::StackPath:
    case L::ImmPath:
    case L::ArrayConstruct:
    case L::LocalComponent: return 4;
    case L::Member: return 6;
  }
  return 0;
}

}  // namespace shadervm

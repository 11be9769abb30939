// The machine's error codes (0 to 22) and their fixed English texts; every
// failure of shadervm is one of these, returned, never thrown or logged.
#pragma once
#include <cstdint>

namespace shadervm {

enum VmError : int32_t {
  kVmOk = 0,
  kVmInvalidHandle = 1,
  kVmInvalidShader = 2,
  kVmInvalidFunction = 3,
  kVmNewerCompiler = 4,
  kVmInvalidEntryPoint = 5,
  kVmIllegalInstruction = 6,
  kVmNoBuiltinFunction = 7,
  kVmNoBuiltinVariable = 8,
  kVmOutOfMemory = 9,
  kVmStackOverflow = 10,
  kVmTimedOut = 11,
  kVmIndexOutOfBounds = 12,
  kVmDiscarded = 13,
  kVmCannotWriteOutput = 14,
  kVmIndexStackOverflow = 15,
  kVmAlreadyRunning = 16,
  kVmNotImplemented = 17,
  kVmHalted = 18,
  kVmMissingStartupInfo = 19,
  kVmNoNativeFunction = 20,
  kVmUnresolvedNative = 21,
  kVmUnknownStructType = 22,
};

constexpr uint32_t kVmErrorCount = 23;

// The text of a code; "Unknown error." above 22.
const char* errorString(uint32_t code);

}  // namespace shadervm

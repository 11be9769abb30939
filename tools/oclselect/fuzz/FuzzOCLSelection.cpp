// Fuzz target of the selection string reader on the fake OpenCL driver (two
// platforms, one with two GPUs, one with a CPU and a GPU whose name cannot be
// read): any bytes are read without reading past them, only the codes of a
// working machine come back (0, or -1 for an unterminated last entry), every
// flag stays 0 or 1, and the string built afterwards reads back to itself.
#include "platform/testing/FuzzInput.h"
#include "tools/oclselect/OCLPlatformList.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

using namespace TUtils;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const uint8_t icd[] = TESK_FUZZ_TEST_PLUGIN_DIR "/libtesk_fakeopencl.so\n";
  const std::string icdFile = writeFuzzInput(icd, sizeof icd - 1, "fake.icd");
  const char machine[] = "platform Platform A\ngpu GPU zero\ngpu GPU one\n"
                         "platform Platform B\ncpu B cpu\ngpu-name-error -30\n";
  const std::string description =
      writeFuzzInput(reinterpret_cast<const uint8_t*>(machine), sizeof machine - 1, "machine.txt");
  setenv("OCL_ICD_VENDORS", icdFile.c_str(), 1);
  setenv("OCL_ICD_PLATFORM_SORT", "none", 1);
  setenv("TESK_FAKE_OPENCL", description.c_str(), 1);
  // The listing's trace lines, once per input, would flood the fuzzer's output.
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OCLPlatformList list;
  std::ostringstream log;
  if (list.enumerate(log) != 0 || list.groups.count() != 4) std::abort();
  const int result = list.parseSelection(std::string(reinterpret_cast<const char*>(data), size));
  if (result != SELECTION_OK && result != SELECTION_MISSING_SEMICOLON && !(size == 0 && result == SELECTION_EMPTY))
    std::abort();
  for (int g = 0; g < list.groups.count(); g++)
    for (int flag : list.groups[g]->enabled)
      if (flag != 0 && flag != 1) std::abort();
  const std::string built = list.buildSelection();
  if (list.parseSelection(built) != SELECTION_OK || list.buildSelection() != built) std::abort();
  return 0;
}

// Fuzz target of the library-file check on damaged ELF headers: the input is
// XORed over a real shared object's ELF header, program headers and dynamic
// section (in that order), the fields dlopen trusts. A copy the check refuses
// must say why; one it passes must load (or fail to load) without a crash,
// unless the damage moved DT_INIT or DT_FINI within the code: that keeps every
// structure and no check of the structure can see it, so such a copy is not
// loaded.
// The sample is a system library without coverage counters: a plug-in copied
// thousands of times would register its counters with the fuzzer at every load.
#include "platform/testing/FuzzInput.h"
#include "framework/base/LibraryFileCheck.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

struct Sample {
  std::vector<uint8_t> bytes;
  std::vector<size_t> damageable;  // the offsets the input's bytes change, in order
};

const Sample& sample() {
  static const Sample s = [] {
    Sample out;
    std::ifstream in(TESK_ELF_SAMPLE, std::ios::binary);
    out.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ElfW(Ehdr) h;
    if (out.bytes.size() < sizeof(h)) std::abort();
    std::memcpy(&h, out.bytes.data(), sizeof(h));
    const size_t headers = size_t(h.e_phoff) + size_t(h.e_phnum) * sizeof(ElfW(Phdr));
    if (headers > out.bytes.size()) std::abort();
    for (size_t i = 0; i < sizeof(h); i++) out.damageable.push_back(i);
    for (size_t i = size_t(h.e_phoff); i < headers; i++) out.damageable.push_back(i);
    for (int k = 0; k < h.e_phnum; k++) {
      ElfW(Phdr) p;
      std::memcpy(&p, out.bytes.data() + h.e_phoff + size_t(k) * sizeof(p), sizeof(p));
      if (p.p_type != PT_DYNAMIC || p.p_offset + p.p_filesz > out.bytes.size()) continue;
      for (size_t i = size_t(p.p_offset); i < size_t(p.p_offset + p.p_filesz); i++) out.damageable.push_back(i);
    }
    return out;
  }();
  return s;
}

// The value of the dynamic entry `tag` in a copy of the sample (0: none), at the sample's dynamic section.
uint64_t dynamicValue(const std::vector<uint8_t>& bytes, int64_t tag) {
  const std::vector<uint8_t>& o = sample().bytes;
  ElfW(Ehdr) h;
  std::memcpy(&h, o.data(), sizeof(h));
  for (int k = 0; k < h.e_phnum; k++) {
    ElfW(Phdr) p;
    std::memcpy(&p, o.data() + h.e_phoff + size_t(k) * sizeof(p), sizeof(p));
    if (p.p_type != PT_DYNAMIC) continue;
    for (size_t i = 0; i + sizeof(ElfW(Dyn)) <= p.p_filesz; i += sizeof(ElfW(Dyn))) {
      ElfW(Dyn) d;
      std::memcpy(&d, bytes.data() + p.p_offset + i, sizeof(d));
      if (d.d_tag == tag) return d.d_un.d_val;
    }
  }
  return 0;
}

bool codePointersMoved(const std::vector<uint8_t>& bytes) {
  return dynamicValue(bytes, DT_INIT) != dynamicValue(sample().bytes, DT_INIT) ||
         dynamicValue(bytes, DT_FINI) != dynamicValue(sample().bytes, DT_FINI);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Sample& s = sample();
  std::vector<uint8_t> bytes = s.bytes;
  for (size_t i = 0; i < size && i < s.damageable.size(); i++) bytes[s.damageable[i]] ^= data[i];
  const std::string path = TUtils::writeFuzzInput(bytes.data(), bytes.size(), "tesk_elf.so");
  std::string why;
  if (!checkLibraryFile(path.c_str(), why)) {
    if (why.empty()) std::abort();  // a refusal names its reason
    return 0;
  }
  if (codePointersMoved(bytes)) return 0;
  if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    (void)dlsym(handle, "zlibVersion");  // a lookup walks the hash, symbol and string tables
    dlclose(handle);
  }
  return 0;
}

// The part of the library-file check that follows the dynamic section: the
// loader reads it from the mapped segments and trusts every address, size and
// index in it (the string and symbol tables, the hash tables, relocations,
// version tables, the constructors it calls). Each must lie inside the
// loadable segments, from the file, with the relocations writing only
// writable memory and the code they and the constructor lists name lying in
// executable segments. Any thread; no state.
#pragma once
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <string>
#include <vector>

// A library file's bytes, mapped read-only by the caller for the check's
// length (read in place: a library's tables run to megabytes, and copying
// them cost more than the dynamic loader's own work on the same file).
struct ElfFileBytes {
  const unsigned char* data = nullptr;
  uint64_t size = 0;
};

// The file whose program headers `ph` were checked to lie in it, with the
// loadable segments in order: true when the
// dynamic section and the tables it names pass; else false with the reason
// in `why`. When the file has section headers `sh` (the loader never reads
// them), every table the dynamic section names must also begin where a
// section begins, with that section's size: one damaged entry disagrees.
bool checkDynamicTables(const ElfFileBytes& file, const std::vector<ElfW(Phdr)>& ph, const std::vector<ElfW(Shdr)>& sh,
                        std::string& why);

#include "framework/base/LibraryFileCheck.h"

#include "framework/base/RegularFile.h"
#include "framework/base/ElfDynamicCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr int hostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int hostMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int hostMachine = EM_386;
#else
constexpr int hostMachine = -1;  // not checked
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char hostData = ELFDATA2LSB;
#else
constexpr unsigned char hostData = ELFDATA2MSB;
#endif
constexpr unsigned char hostClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// Whether [offset, offset + size) lies within a file of `fileSize` bytes.
bool inside(uint64_t offset, uint64_t size, uint64_t fileSize) { return offset <= fileSize && size <= fileSize - offset; }

// Copies the file's bytes [offset, offset + size), which the caller checked to lie inside it.
void readAt(const ElfFileBytes& file, void* data, size_t size, uint64_t offset) {
  std::memcpy(data, file.data + offset, size);
}

// Whether the file's bytes [offset, offset + size) are mapped by one loadable segment.
bool inLoadedFile(const std::vector<ElfW(Phdr)>& ph, uint64_t offset, uint64_t size) {
  for (const ElfW(Phdr)& p : ph)
    if (p.p_type == PT_LOAD && offset >= p.p_offset && inside(offset - p.p_offset, size, p.p_filesz)) return true;
  return false;
}

// The access a section's flags need of its segment.
unsigned segmentFlags(uint64_t sectionFlags) {
  return PF_R | (sectionFlags & SHF_WRITE ? PF_W : 0) | (sectionFlags & SHF_EXECINSTR ? PF_X : 0);
}

// Whether the section at file offset `offset` is loaded at `address` by a segment with the access it needs.
bool loadedAt(const std::vector<ElfW(Phdr)>& ph, uint64_t offset, uint64_t address, uint64_t flags) {
  for (const ElfW(Phdr)& p : ph)
    if (p.p_type == PT_LOAD && offset >= p.p_offset && offset - p.p_offset < p.p_filesz)
      return p.p_vaddr + (offset - p.p_offset) == address && (p.p_flags & segmentFlags(flags)) == segmentFlags(flags);
  return false;
}

// Whether [address, address + size) lies in one segment's memory with the access the section needs.
bool mappedAt(const std::vector<ElfW(Phdr)>& ph, uint64_t address, uint64_t size, uint64_t flags) {
  for (const ElfW(Phdr)& p : ph)
    if (p.p_type == PT_LOAD && address >= p.p_vaddr && inside(address - p.p_vaddr, size, p.p_memsz))
      return (p.p_flags & segmentFlags(flags)) == segmentFlags(flags);
  return false;
}

// Whether [address, address + size) lies in the memory of the thread-local image (PT_TLS). The loader
// copies that image into each thread's own block; its zero-filled part (.tbss) is no memory of the
// library's mapping, and lld places it at addresses no loadable segment covers.
bool inThreadImage(const std::vector<ElfW(Phdr)>& ph, uint64_t address, uint64_t size) {
  for (const ElfW(Phdr)& p : ph)
    if (p.p_type == PT_TLS && address >= p.p_vaddr && inside(address - p.p_vaddr, size, p.p_memsz)) return true;
  return false;
}

constexpr const char* shorterThanAHeader = "shorter than an ELF header";

bool check(const ElfFileBytes& file, std::string& why) {
  const uint64_t size = file.size;
  ElfW(Ehdr) h;
  if (size < sizeof(h)) return why = shorterThanAHeader, false;
  readAt(file, &h, sizeof(h), 0);
  if (h.e_ident[EI_MAG0] != ELFMAG0 || h.e_ident[EI_MAG1] != ELFMAG1 || h.e_ident[EI_MAG2] != ELFMAG2 ||
      h.e_ident[EI_MAG3] != ELFMAG3)
    return why = "not an ELF file", false;
  if (h.e_ident[EI_CLASS] != hostClass || h.e_ident[EI_DATA] != hostData) return why = "an ELF file of another word size or byte order", false;
  if (hostMachine >= 0 && h.e_machine != hostMachine) return why = "an ELF file of another machine", false;
  if (h.e_ident[EI_VERSION] != EV_CURRENT || h.e_version != EV_CURRENT) return why = "an ELF file of an unknown version", false;
  if (h.e_type != ET_DYN) return why = "not a shared object", false;
  if (h.e_ehsize != sizeof(ElfW(Ehdr)) || h.e_phentsize != sizeof(ElfW(Phdr)) || h.e_phnum == 0 || h.e_phnum >= PN_XNUM ||
      h.e_phoff % alignof(ElfW(Phdr)) != 0)
    return why = "damaged ELF header", false;
  if (!inside(h.e_phoff, uint64_t(h.e_phnum) * sizeof(ElfW(Phdr)), size)) return why = "the program headers lie beyond the end of the file", false;
  if (h.e_shnum > 0 && (h.e_shentsize != sizeof(ElfW(Shdr)) || !inside(h.e_shoff, uint64_t(h.e_shnum) * sizeof(ElfW(Shdr)), size)))
    return why = "the section headers lie beyond the end of the file (a truncated copy?)", false;

  std::vector<ElfW(Phdr)> ph(h.e_phnum);
  readAt(file, ph.data(), ph.size() * sizeof(ElfW(Phdr)), h.e_phoff);
  int loads = 0;
  uint64_t loadedTo = 0;
  for (const ElfW(Phdr)& p : ph) {
    if (!inside(p.p_offset, p.p_filesz, size)) return why = "a segment lies beyond the end of the file (a truncated copy?)", false;
    if (p.p_type != PT_LOAD) continue;
    const bool powerOfTwo = p.p_align == 0 || (p.p_align & (p.p_align - 1)) == 0;
    if (p.p_filesz > p.p_memsz || !powerOfTwo || (p.p_align > 1 && p.p_vaddr % p.p_align != p.p_offset % p.p_align))
      return why = "a damaged loadable segment", false;
    // The loader reads its headers and tables from the mapped segments.
    if (!(p.p_flags & PF_R)) return why = "a loadable segment that cannot be read", false;
    // The loader fills a segment's memory past its file size with zeros: code would run as zeros.
    if ((p.p_flags & PF_X) && p.p_filesz != p.p_memsz) return why = "an executable segment only partly in the file", false;
    if (p.p_memsz > (uint64_t(1) << 40) || p.p_vaddr > (uint64_t(1) << 40)) return why = "a loadable segment of impossible size", false;
    if (loads > 0 && p.p_vaddr < loadedTo) return why = "loadable segments out of order or overlapping", false;
    loadedTo = p.p_vaddr + p.p_memsz;
    loads++;
  }
  if (loads == 0) return why = "no loadable segment", false;

  // Every section the program needs in memory must come from the file through a loadable segment, at
  // its own address with its own access: one left out or moved (a load's header damaged) would leave
  // its code or data unmapped, or the code's references to it pointing elsewhere.
  std::vector<ElfW(Shdr)> sh(h.e_shnum);
  if (h.e_shnum > 0) {
    readAt(file, sh.data(), sh.size() * sizeof(ElfW(Shdr)), h.e_shoff);
    for (const ElfW(Shdr)& s : sh) {
      if (!(s.sh_flags & SHF_ALLOC) || s.sh_size == 0) continue;
      if (s.sh_type == SHT_NOBITS) {
        const bool placed = s.sh_flags & SHF_TLS ? inThreadImage(ph, s.sh_addr, s.sh_size)
                                                 : mappedAt(ph, s.sh_addr, s.sh_size, s.sh_flags);
        if (!placed) return why = "a section lies outside the loadable segments", false;
        continue;
      }
      if (!inLoadedFile(ph, s.sh_offset, s.sh_size)) return why = "a section lies outside the loadable segments", false;
      if (!loadedAt(ph, s.sh_offset, s.sh_addr, s.sh_flags)) return why = "a section loaded away from its address", false;
    }
  }
  return checkDynamicTables(file, ph, sh, why);
}

}  // namespace

bool checkLibraryFile(const char* path, std::string& why) {
  // The one check of files named from outside: a regular file, opened without blocking (a pipe put in
  // place after a look would not hold the open). Any size: the headers bound what is read.
  uint64_t size = 0;
  const int fd = TUtils::openRegularFile(path, ~uint64_t(0), "a library", why, &size);
  if (fd < 0) return false;
  // Read in place from a private read-only mapping: the loader maps the same pages next, so they are
  // read from the disk once. (A file cut short by another process while mapped would end the check
  // with SIGBUS, as it would end dlopen; a plug-in folder is not written while a renderer starts.)
  if (size < sizeof(ElfW(Ehdr))) {
    close(fd);
    return why = shorterThanAHeader, false;
  }
  void* mapped = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) return why = std::string("cannot be mapped (") + std::strerror(errno) + ")", false;
  const bool ok = check(ElfFileBytes{static_cast<const unsigned char*>(mapped), size}, why);
  munmap(mapped, size_t(size));
  return ok;
}

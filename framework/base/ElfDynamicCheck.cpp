#include "framework/base/ElfDynamicCheck.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include <unistd.h>

namespace {

#if defined(__x86_64__)
constexpr uint32_t relocRelative = R_X86_64_RELATIVE, relocIRelative = R_X86_64_IRELATIVE;
constexpr bool relaOnly = true;
#elif defined(__aarch64__)
constexpr uint32_t relocRelative = R_AARCH64_RELATIVE, relocIRelative = R_AARCH64_IRELATIVE;
constexpr bool relaOnly = true;
#else
constexpr uint32_t relocRelative = ~0u, relocIRelative = ~0u;  // no code runs from a relocation we know
constexpr bool relaOnly = false;
#endif

#if __SIZEOF_POINTER__ == 8
using Word = uint64_t;
inline uint32_t relocType(uint64_t info) { return uint32_t(ELF64_R_TYPE(info)); }
inline uint64_t relocSymbol(uint64_t info) { return ELF64_R_SYM(info); }
#else
using Word = uint32_t;
inline uint32_t relocType(uint32_t info) { return ELF32_R_TYPE(info); }
inline uint64_t relocSymbol(uint32_t info) { return ELF32_R_SYM(info); }
#endif

// Far beyond any table of a real library; a count past it is damage.
constexpr uint64_t maxEntries = uint64_t(1) << 24;

bool within(uint64_t start, uint64_t length, uint64_t begin, uint64_t end) {
  return start >= begin && start <= end && length <= end - start;
}

// `count` values of T at a place of the mapped file, read one by one (a
// damaged file may place a table at any alignment).
template <class T>
class Array {
public:
  Array() = default;
  Array(const unsigned char* at, uint64_t count) : at(at), count(count) {}
  uint64_t size() const { return count; }
  T operator[](uint64_t i) const {
    T v;
    std::memcpy(&v, at + i * sizeof(T), sizeof(T));
    return v;
  }
  const unsigned char* bytes() const { return at; }

private:
  const unsigned char* at = nullptr;
  uint64_t count = 0;
};

// The mapped image as the loader sees it: addresses of the segments, the file's bytes behind them.
class Image {
public:
  Image(const ElfFileBytes& file, const std::vector<ElfW(Phdr)>& ph) : file(file), ph(ph) {}

  // How many bytes from `address` to the end of the file part of the segment that maps it (0: none).
  uint64_t bytesFrom(uint64_t address) const {
    for (const ElfW(Phdr)& p : ph)
      if (p.p_type == PT_LOAD && address >= p.p_vaddr && address - p.p_vaddr < p.p_filesz)
        return p.p_filesz - (address - p.p_vaddr);
    return 0;
  }
  // The file offset of the bytes at [address, address + length) when one loadable segment maps them from the file.
  bool fileOffset(uint64_t address, uint64_t length, uint64_t& offset) const {
    for (const ElfW(Phdr)& p : ph)
      if (p.p_type == PT_LOAD && within(address, length, p.p_vaddr, p.p_vaddr + p.p_filesz)) {
        offset = p.p_offset + (address - p.p_vaddr);
        return true;
      }
    return false;
  }
  // Whether [address, address + length) lies in the memory of one loadable segment with all of `flags`.
  bool mapped(uint64_t address, uint64_t length, unsigned flags) const {
    for (const ElfW(Phdr)& p : ph)
      if (p.p_type == PT_LOAD && (p.p_flags & flags) == flags && within(address, length, p.p_vaddr, p.p_vaddr + p.p_memsz))
        return true;
    return false;
  }
  // Whether [address, address + length) lies in the pages of one loadable segment: the loader maps
  // whole pages, so a segment's last page is memory to its end.
  bool mappedPages(uint64_t address, uint64_t length) const {
    const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    for (const ElfW(Phdr)& p : ph) {
      if (p.p_type != PT_LOAD) continue;
      const uint64_t end = p.p_vaddr + p.p_memsz;
      if (within(address, length, p.p_vaddr, end + (page - end % page) % page)) return true;
    }
    return false;
  }
  // The bytes at an address as mapped from the file.
  bool read(uint64_t address, void* data, uint64_t length) const {
    const unsigned char* at = bytesAt(address, length);
    if (!at) return false;
    std::memcpy(data, at, size_t(length));
    return true;
  }
  template <class T>
  bool readArray(uint64_t address, uint64_t count, Array<T>& out) const {
    if (count > file.size / sizeof(T)) return false;
    const unsigned char* at = count == 0 ? file.data : bytesAt(address, count * sizeof(T));
    if (!at) return false;
    out = Array<T>(at, count);
    return true;
  }

private:
  const unsigned char* bytesAt(uint64_t address, uint64_t length) const {
    uint64_t offset = 0;
    if (!fileOffset(address, length, offset) || offset > file.size || length > file.size - offset) return nullptr;
    return file.data + offset;
  }

  const ElfFileBytes& file;
  const std::vector<ElfW(Phdr)>& ph;
};

struct Tables {
  std::map<int64_t, uint64_t> tags;  // the last value of each tag
  std::vector<uint64_t> needed;      // string offsets of the names the loader reads (libraries, paths)
  bool has(int64_t tag) const { return tags.count(tag) != 0; }
  uint64_t at(int64_t tag) const { return has(tag) ? tags.at(tag) : 0; }
};

// The number of symbols the hash tables reach (the loader has no other count).
bool symbolCount(const Image& image, const Tables& t, uint64_t& count, std::string& why) {
  count = 0;
  if (t.has(DT_GNU_HASH)) {
    uint32_t head[4];
    const uint64_t at = t.at(DT_GNU_HASH);
    if (!image.read(at, head, sizeof(head))) return why = "the GNU hash table lies outside the loaded file", false;
    const uint32_t buckets = head[0], offset = head[1], bloom = head[2];
    // The loader divides by the bucket count and masks with the filter's size.
    if (buckets == 0 || bloom == 0 || (bloom & (bloom - 1)) != 0 || head[3] >= 8 * sizeof(Word))
      return why = "a damaged GNU hash table", false;
    const uint64_t bucketsAt = at + sizeof(head) + uint64_t(bloom) * sizeof(Word);
    Array<uint32_t> bucket;
    if (!image.readArray(bucketsAt, buckets, bucket)) return why = "the GNU hash table lies outside the loaded file", false;
    const uint64_t chainsAt = bucketsAt + uint64_t(buckets) * 4;
    // The chains run to the end of their segment at most: read at once.
    Array<uint32_t> chains;
    if (!image.readArray(chainsAt, image.bytesFrom(chainsAt) / 4, chains))
      return why = "a GNU hash chain lies outside the loaded file", false;
    uint64_t highest = offset;  // one past the last symbol a chain reaches
    for (uint64_t k = 0; k < bucket.size(); k++) {
      const uint32_t b = bucket[k];
      if (b == 0) continue;
      if (b < offset) return why = "a damaged GNU hash table", false;
      for (uint64_t i = b;; i++) {
        if (i - offset > maxEntries) return why = "a damaged GNU hash table", false;
        if (i - offset >= chains.size()) return why = "a GNU hash chain lies outside the loaded file", false;
        const uint32_t h = chains[i - offset];
        highest = std::max(highest, i + 1);
        if (h & 1) break;
      }
    }
    count = highest;
  }
  if (t.has(DT_HASH)) {
    uint32_t head[2];
    const uint64_t at = t.at(DT_HASH);
    if (!image.read(at, head, sizeof(head))) return why = "the hash table lies outside the loaded file", false;
    Array<uint32_t> entries;
    if (head[0] == 0 || !image.readArray(at + 8, uint64_t(head[0]) + head[1], entries))
      return why = "the hash table lies outside the loaded file", false;
    for (uint64_t k = 0; k < entries.size(); k++)
      if (entries[k] >= head[1]) return why = "a damaged hash table", false;
    count = std::max<uint64_t>(count, head[1]);
  }
  if (!t.has(DT_GNU_HASH) && !t.has(DT_HASH)) return why = "no symbol hash table", false;
  return true;
}

// The version tables the loader walks by their own offsets; `highest` gets the largest version index they define.
bool checkVersions(const Image& image, const Tables& t, uint64_t strsz, uint64_t& highest, std::string& why) {
  highest = 1;
  if (t.has(DT_VERNEED)) {
    uint64_t at = t.at(DT_VERNEED);
    const uint64_t n = t.at(DT_VERNEEDNUM);
    if (n > maxEntries) return why = "a damaged version table", false;
    for (uint64_t i = 0; i < n; i++) {
      ElfW(Verneed) need;
      if (!image.read(at, &need, sizeof(need)) || need.vn_file >= strsz)
        return why = "a version table lies outside the loaded file", false;
      uint64_t aux = at + need.vn_aux;
      for (unsigned k = 0; k < need.vn_cnt; k++) {
        ElfW(Vernaux) a;
        if (!image.read(aux, &a, sizeof(a)) || a.vna_name >= strsz)
          return why = "a version table lies outside the loaded file", false;
        highest = std::max<uint64_t>(highest, a.vna_other & 0x7fff);
        if (a.vna_next == 0) break;
        aux += a.vna_next;
      }
      if (need.vn_next == 0) break;
      at += need.vn_next;
    }
  }
  if (t.has(DT_VERDEF)) {
    uint64_t at = t.at(DT_VERDEF);
    const uint64_t n = t.at(DT_VERDEFNUM);
    if (n > maxEntries) return why = "a damaged version table", false;
    for (uint64_t i = 0; i < n; i++) {
      ElfW(Verdef) def;
      if (!image.read(at, &def, sizeof(def))) return why = "a version table lies outside the loaded file", false;
      highest = std::max<uint64_t>(highest, def.vd_ndx & 0x7fff);
      uint64_t aux = at + def.vd_aux;
      for (unsigned k = 0; k < def.vd_cnt; k++) {
        ElfW(Verdaux) a;
        if (!image.read(aux, &a, sizeof(a)) || a.vda_name >= strsz)
          return why = "a version table lies outside the loaded file", false;
        if (a.vda_next == 0) break;
        aux += a.vda_next;
      }
      if (def.vd_next == 0) break;
      at += def.vd_next;
    }
  }
  return true;
}

struct Reloc {
  uint64_t offset, info;
  int64_t addend;
  bool hasAddend;
};

// The notes of a note segment, which the loader walks in memory by their own sizes: each wholly inside.
bool checkNotes(const Image& image, const ElfW(Phdr)& p) {
  if (p.p_align != 4 && p.p_align != 8) return true;  // the loader reads no notes of another alignment
  Array<uint8_t> notes;
  if (!image.readArray(p.p_vaddr, p.p_memsz, notes)) return false;
  const uint64_t align = p.p_align;
  auto up = [&](uint64_t n) { return (n + align - 1) & ~(align - 1); };
  for (uint64_t at = 0; at + sizeof(ElfW(Nhdr)) <= notes.size();) {
    ElfW(Nhdr) n;
    std::memcpy(&n, notes.bytes() + at, sizeof(n));
    const uint64_t next = at + up(sizeof(n) + uint64_t(n.n_namesz)) + up(n.n_descsz);
    if (next > notes.size() || next <= at) return false;
    at = next;
  }
  return true;
}

// The relocation tables the dynamic section names, read in place: a library has tens of thousands.
class Relocs {
public:
  bool add(const Image& image, uint64_t at, uint64_t bytes, bool rela, std::string& why) {
    const uint64_t entry = rela ? sizeof(ElfW(Rela)) : sizeof(ElfW(Rel));
    if (bytes % entry != 0) return why = "a damaged relocation table", false;
    Table& t = tables[count++];
    t.rela = rela;
    const bool read = rela ? image.readArray(at, bytes / entry, t.withAddends) : image.readArray(at, bytes / entry, t.plain);
    if (!read) return why = "a relocation table lies outside the loaded file", false;
    return true;
  }
  // f(Reloc) for each relocation, table by table in the order added.
  template <class F>
  void forEach(F&& f) const {
    for (int k = 0; k < count; k++) {
      const Table& t = tables[k];
      if (t.rela)
        for (uint64_t i = 0; i < t.withAddends.size(); i++) {
          const ElfW(Rela) x = t.withAddends[i];
          f(Reloc{x.r_offset, x.r_info, int64_t(x.r_addend), true});
        }
      else
        for (uint64_t i = 0; i < t.plain.size(); i++) {
          const ElfW(Rel) x = t.plain[i];
          f(Reloc{x.r_offset, x.r_info, 0, false});
        }
    }
  }
  // The first table when it is DT_RELA's (added first): the loader's DT_RELACOUNT counts into it.
  const Array<ElfW(Rela)>* relaTable() const { return count > 0 && tables[0].rela ? &tables[0].withAddends : nullptr; }

private:
  struct Table {
    bool rela = false;
    Array<ElfW(Rela)> withAddends;
    Array<ElfW(Rel)> plain;
  };
  Table tables[3];  // DT_RELA, DT_REL, DT_JMPREL
  int count = 0;
};

// Every constructor and destructor the loader calls: each entry set by a relative relocation to code, or empty.
bool checkCallList(const Image& image, const Tables& t, int64_t tag, int64_t sizeTag,
                   const std::map<uint64_t, Reloc>& relative, const std::set<uint64_t>& packed, std::string& why) {
  if (!t.has(tag)) return true;
  const uint64_t at = t.at(tag), bytes = t.at(sizeTag);
  Array<Word> slots;
  if (bytes % sizeof(Word) != 0 || !image.readArray(at, bytes / sizeof(Word), slots))
    return why = "a constructor list lies outside the loaded file", false;
  for (uint64_t i = 0; i < slots.size(); i++) {
    // A packed relative relocation adds the base to the slot's own value.
    if (packed.count(at + i * sizeof(Word))) {
      if (!image.mapped(slots[i], 1, PF_X)) return why = "a constructor outside the code", false;
      continue;
    }
    const auto r = relative.find(at + i * sizeof(Word));
    const uint64_t target = r != relative.end() ? (r->second.hasAddend ? uint64_t(r->second.addend) : slots[i]) : 0;
    if (r == relative.end() ? slots[i] != 0 && slots[i] != Word(-1) : !image.mapped(target, 1, PF_X))
      return why = "a constructor outside the code", false;
  }
  return true;
}

}  // namespace

// Whether the table at `address` (of `bytes`, unless 0: any size) is where the section headers put one.
bool agreesWithSections(const std::vector<ElfW(Shdr)>& sh, uint64_t address, uint64_t bytes) {
  for (const ElfW(Shdr)& s : sh)
    if ((s.sh_flags & SHF_ALLOC) && s.sh_addr == address && s.sh_size != 0 && (bytes == 0 || s.sh_size == bytes)) return true;
  return false;
}

// The dynamic section's tables against the section headers, when the file has them.
bool checkAgainstSections(const Tables& t, const std::vector<ElfW(Shdr)>& sh, std::string& why) {
  if (sh.empty()) return true;
  const struct {
    int64_t tag, sizeTag;
  } tables[] = {{DT_STRTAB, DT_STRSZ},         {DT_SYMTAB, -1},          {DT_HASH, -1},          {DT_GNU_HASH, -1},
                {DT_RELA, -1},                  {DT_REL, -1},             {DT_JMPREL, DT_PLTRELSZ}, {DT_RELR, DT_RELRSZ},
                {DT_VERSYM, -1},                {DT_VERNEED, -1},         {DT_VERDEF, -1},
                {DT_INIT_ARRAY, DT_INIT_ARRAYSZ}, {DT_FINI_ARRAY, DT_FINI_ARRAYSZ}};
  // DT_INIT and DT_FINI may name any function (-init=), not a section's start: only checked to lie in the code.
  for (const auto& x : tables)
    if (t.has(x.tag) && !agreesWithSections(sh, t.at(x.tag), x.sizeTag >= 0 ? t.at(x.sizeTag) : 0))
      return why = "the dynamic section disagrees with the section headers", false;
  return true;
}

bool checkDynamicTables(const ElfFileBytes& file, const std::vector<ElfW(Phdr)>& ph, const std::vector<ElfW(Shdr)>& sh,
                        std::string& why) {
  const Image image(file, ph);
  const ElfW(Phdr)* dynamic = nullptr;
  for (const ElfW(Phdr)& p : ph) {
    // The loader takes the last of several: one is all a library has.
    if (p.p_type == PT_DYNAMIC && dynamic) return why = "more than one dynamic section", false;
    if (p.p_type == PT_DYNAMIC) dynamic = &p;
    const bool alignOk = p.p_align == 0 || (p.p_align & (p.p_align - 1)) == 0;
    // The loader reads these from memory: the program headers, the thread-local image's initial part
    // (it zero-fills the rest in each thread's own block), the properties; it write-protects the
    // pages of the read-only-after-relocation part (which lld ends at a page's end).
    const uint64_t needed = p.p_type == PT_TLS ? p.p_filesz : p.p_memsz;
    const bool inMemory = p.p_type == PT_GNU_RELRO ? image.mappedPages(p.p_vaddr, needed)
                                                   : (p.p_type == PT_TLS && needed == 0) || image.mapped(p.p_vaddr, needed, 0);
    if ((p.p_type == PT_PHDR || p.p_type == PT_TLS || p.p_type == PT_GNU_PROPERTY || p.p_type == PT_GNU_RELRO) &&
        (!alignOk || p.p_filesz > p.p_memsz || !inMemory))
      return why = "a segment the loader reads lies outside the loadable segments", false;
    if ((p.p_type == PT_NOTE || p.p_type == PT_GNU_PROPERTY) && !checkNotes(image, p))
      return why = "a damaged note", false;
  }
  if (!dynamic) return why = "no dynamic section", false;
  // The loader finds the section at its address, not at its file offset: both must name the same bytes.
  uint64_t offset = 0;
  if (!image.fileOffset(dynamic->p_vaddr, dynamic->p_filesz, offset) || offset != dynamic->p_offset)
    return why = "the dynamic section lies outside the loadable segments", false;
  Array<ElfW(Dyn)> entries;
  if (!image.readArray(dynamic->p_vaddr, dynamic->p_filesz / sizeof(ElfW(Dyn)), entries))
    return why = "the dynamic section lies outside the loadable segments", false;
  Tables t;
  bool ended = false;
  for (uint64_t k = 0; k < entries.size(); k++) {
    const ElfW(Dyn) d = entries[k];
    if (d.d_tag == DT_NULL) {
      ended = true;
      break;
    }
    if (d.d_tag == DT_NEEDED || d.d_tag == DT_SONAME || d.d_tag == DT_RPATH || d.d_tag == DT_RUNPATH ||
        d.d_tag == DT_AUDIT || d.d_tag == DT_DEPAUDIT || d.d_tag == DT_FILTER || d.d_tag == DT_AUXILIARY)
      t.needed.push_back(d.d_un.d_val);
    t.tags[int64_t(d.d_tag)] = uint64_t(d.d_un.d_val);  // the loader keeps the last of a tag
  }
  if (!ended) return why = "the dynamic section has no end", false;
  if (t.has(DT_TEXTREL)) return why = "relocations of the code (text relocations)", false;
  // A group or filter object changes how the loader looks symbols up; no library built for a plug-in
  // folder is one.
  if (t.at(DT_FLAGS_1) & (DF_1_GROUP | DF_1_LOADFLTR)) return why = "a library of a symbol group or filter", false;
  if (t.has(DT_FILTER) || t.has(DT_AUXILIARY)) return why = "a library of a symbol group or filter", false;
  if (!t.has(DT_STRTAB) || !t.has(DT_SYMTAB)) return why = "no string or symbol table", false;
  // The loader reads a table's size, count or kind from its partner entry without asking whether it is there.
  const struct {
    int64_t table, partner;
  } pairs[] = {{DT_STRTAB, DT_STRSZ},       {DT_RELA, DT_RELASZ},       {DT_REL, DT_RELSZ},
               {DT_JMPREL, DT_PLTRELSZ},    {DT_JMPREL, DT_PLTREL},     {DT_RELR, DT_RELRSZ},
               {DT_INIT_ARRAY, DT_INIT_ARRAYSZ}, {DT_FINI_ARRAY, DT_FINI_ARRAYSZ},
               {DT_VERNEED, DT_VERNEEDNUM}, {DT_VERDEF, DT_VERDEFNUM},
               {DT_RELA, DT_RELAENT},       {DT_RELR, DT_RELRENT},
               {DT_VERNEED, DT_VERSYM},     {DT_VERDEF, DT_VERSYM},
               {DT_PLTREL, DT_JMPREL},      {DT_PLTREL, DT_PLTRELSZ}};
  for (const auto& p : pairs)
    if (t.has(p.table) && !t.has(p.partner)) return why = "a dynamic table without its size", false;
  // The loader asserts these (an abort inside dlopen); this machine's relocations carry addends.
  if ((t.has(DT_PLTREL) && t.at(DT_PLTREL) != (relaOnly ? DT_RELA : DT_REL)) ||
      (t.has(DT_RELAENT) && t.at(DT_RELAENT) != sizeof(ElfW(Rela))) ||
      (t.has(DT_RELRENT) && t.at(DT_RELRENT) != sizeof(Word)) || (relaOnly ? t.has(DT_REL) : t.has(DT_RELA)))
    return why = "a damaged relocation table", false;
  if (!checkAgainstSections(t, sh, why)) return false;

  // Names: every one the loader reads ends inside the string table.
  const uint64_t strsz = t.at(DT_STRSZ);
  Array<char> strings;
  if (strsz == 0 || !image.readArray(t.at(DT_STRTAB), strsz, strings))
    return why = "the string table lies outside the loaded file", false;
  // Whether the name at `name` ends inside the table.
  auto ends = [&](uint64_t name) { return name < strsz && std::memchr(strings.bytes() + name, 0, size_t(strsz - name)); };
  for (uint64_t name : t.needed)
    if (!ends(name))
      return why = "a library name outside the string table", false;

  // Relocations write only writable memory, name symbols of the table, and run code only in the code.
  Relocs relocs;
  if (t.has(DT_RELA) && !relocs.add(image, t.at(DT_RELA), t.at(DT_RELASZ), true, why)) return false;
  if (t.has(DT_REL) && !relocs.add(image, t.at(DT_REL), t.at(DT_RELSZ), false, why)) return false;
  if (t.has(DT_JMPREL) && !relocs.add(image, t.at(DT_JMPREL), t.at(DT_PLTRELSZ), t.at(DT_PLTREL) == DT_RELA, why))
    return false;
  // The hash tables count the symbols they hash; relocations name others (undefined ones) by index.
  uint64_t symbols = 0;
  if (!symbolCount(image, t, symbols, why)) return false;
  relocs.forEach([&](const Reloc& r) { symbols = std::max(symbols, relocSymbol(r.info) + 1); });
  if (t.has(DT_SYMENT) && t.at(DT_SYMENT) != sizeof(ElfW(Sym))) return why = "a damaged symbol table", false;
  Array<ElfW(Sym)> symtab;
  if (!image.readArray(t.at(DT_SYMTAB), symbols, symtab)) return why = "the symbol table lies outside the loaded file", false;
  for (uint64_t k = 0; k < symtab.size(); k++)
    if (!ends(symtab[k].st_name)) return why = "a symbol name outside the string table", false;

  uint64_t versions = 1;
  if (!checkVersions(image, t, strsz, versions, why)) return false;
  if (t.has(DT_VERSYM)) {
    Array<uint16_t> versym;
    if (!image.readArray(t.at(DT_VERSYM), symbols, versym)) return why = "the version table lies outside the loaded file", false;
    for (uint64_t k = 0; k < versym.size(); k++)
      if ((versym[k] & 0x7fff) > versions) return why = "a symbol of an undefined version", false;
  }

  // The loader takes the first DT_RELACOUNT relocations as relative ones, asserting each.
  if (t.has(DT_RELACOUNT)) {
    const uint64_t n = t.at(DT_RELACOUNT), total = t.has(DT_RELA) ? t.at(DT_RELASZ) / sizeof(ElfW(Rela)) : 0;
    if (n > total) return why = "a damaged relocation count", false;
    const Array<ElfW(Rela)>* rela = relocs.relaTable();
    for (uint64_t i = 0; i < n; i++)
      if (relocType((*rela)[i].r_info) != relocRelative) return why = "a damaged relocation count", false;
  }
  // The writable segments' memory, where relocations may write (one or two ranges).
  std::vector<std::pair<uint64_t, uint64_t>> writable;
  for (const ElfW(Phdr)& p : ph)
    if (p.p_type == PT_LOAD && (p.p_flags & PF_W)) writable.push_back({p.p_vaddr, p.p_vaddr + p.p_memsz});
  auto inWritable = [&](uint64_t address) {
    for (const auto& [begin, end] : writable)
      if (within(address, sizeof(Word), begin, end)) return true;
    return false;
  };
  std::map<uint64_t, Reloc> relative;
  // The constructor lists' ranges, looked up once (a relocation each would cost a map search).
  const uint64_t initAt = t.at(DT_INIT_ARRAY), initSize = t.has(DT_INIT_ARRAY) ? t.at(DT_INIT_ARRAYSZ) : 0;
  const uint64_t finiAt = t.at(DT_FINI_ARRAY), finiSize = t.has(DT_FINI_ARRAY) ? t.at(DT_FINI_ARRAYSZ) : 0;
  auto inLists = [&](uint64_t address) {
    return (address >= initAt && address - initAt < initSize) || (address >= finiAt && address - finiAt < finiSize);
  };
  const char* relocFault = nullptr;
  relocs.forEach([&](const Reloc& r) {
    if (relocFault || relocType(r.info) == 0) return;  // R_*_NONE
    if (!inWritable(r.offset)) relocFault = "a relocation outside the writable segments";
    // Only the constructor lists' slots are looked up: a library has tens of thousands of relative relocations.
    else if (relocType(r.info) == relocRelative && inLists(r.offset)) relative[r.offset] = r;
    else if (relocType(r.info) == relocIRelative && !image.mapped(uint64_t(r.addend), 1, PF_X))
      relocFault = "a relocation that runs code outside the code";
  });
  if (relocFault) return why = relocFault, false;
  std::set<uint64_t> packed;  // the slots of packed relative relocations
  if (t.has(DT_RELR)) {
    Array<Word> relr;
    if (t.at(DT_RELRSZ) % sizeof(Word) != 0 || !image.readArray(t.at(DT_RELR), t.at(DT_RELRSZ) / sizeof(Word), relr))
      return why = "a relocation table lies outside the loaded file", false;
    uint64_t next = 0;
    for (uint64_t k = 0; k < relr.size(); k++) {
      const Word w = relr[k];
      if ((w & 1) == 0) {
        if (!image.mapped(w, sizeof(Word), PF_W)) return why = "a relocation outside the writable segments", false;
        if (inLists(w)) packed.insert(w);
        next = w + sizeof(Word);
      } else {
        // The slots of one bitmap span at most 63 words: when the first and the last set one lie in one
        // writable segment, so do all between (a segment's memory is one range).
        if (w > 1) {
          const unsigned firstBit = unsigned(__builtin_ctzll(uint64_t(w) >> 1)) + 1;
          const unsigned lastBit = 63 - unsigned(__builtin_clzll(uint64_t(w)));
          const uint64_t first = next + (firstBit - 1) * sizeof(Word), last = next + (lastBit - 1) * sizeof(Word);
          const bool spanMapped = last >= first && image.mapped(first, last - first + sizeof(Word), PF_W);
          for (unsigned bit = firstBit; bit <= lastBit; bit++) {
            if (!((w >> bit) & 1)) continue;
            const uint64_t slot = next + (bit - 1) * sizeof(Word);
            if (!spanMapped && !image.mapped(slot, sizeof(Word), PF_W))
              return why = "a relocation outside the writable segments", false;
            if (inLists(slot)) packed.insert(slot);
          }
        }
        next += (8 * sizeof(Word) - 1) * sizeof(Word);
      }
    }
  }

  // What the loader calls.
  for (int64_t tag : {int64_t(DT_INIT), int64_t(DT_FINI)})
    if (t.has(tag) && !image.mapped(t.at(tag), 1, PF_X)) return why = "a constructor outside the code", false;
  if (t.has(DT_PREINIT_ARRAY)) return why = "a shared object with pre-initialisers", false;
  if (!checkCallList(image, t, DT_INIT_ARRAY, DT_INIT_ARRAYSZ, relative, packed, why) ||
      !checkCallList(image, t, DT_FINI_ARRAY, DT_FINI_ARRAYSZ, relative, packed, why))
    return false;
  return true;
}

/*
 * Turns the text of a hive into nested maps and back. readRegistryText sets a cursor on the bytes
 * and readRecords takes one record after another from it until the bytes end or the first fault
 * stops it. A value record belongs to the key record last read, so the order of records carries
 * meaning, and the writer puts each key straight before its values.
 */
#include "platform/registry/RegistryFile.h"

#include <charconv>

namespace TUtils {

namespace {

constexpr std::string_view kHeader = "TESK-REGISTRY 1\n";
constexpr std::string_view kKey = "key ";
constexpr std::string_view kValue = "value ";

// A cursor over the file's bytes; every read checks what is left.
struct Reader {
  std::string_view bytes;
  // Stays at or below bytes.size(); otherwise substr would throw and left() would wrap round.
  size_t at = 0;
  std::string problem;

  // Answers false so that a caller can report and leave in one statement; the first problem is the
  // one kept.
  bool fail(const std::string& what) {
    if (problem.empty()) problem = what + " at byte " + std::to_string(at);
    return false;
  }
  // Moves on only after a match, so readRecords can try one record word and then the other at the
  // same place.
  bool literal(std::string_view text) {
    if (bytes.substr(at, text.size()) != text) return false;
    at += text.size();
    return true;
  }
  // A decimal number closed by `end`, at most `limit` (a length: the bytes left).
  bool number(uint64_t& value, char end, uint64_t limit, const char* what) {
    const char* first = bytes.data() + at;
    const char* last = bytes.data() + bytes.size();
    // from_chars accepts no sign or leading space for an unsigned type and reports overflow, so
    // "-3" is refused here.
    const auto [stop, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || stop == first) return fail(std::string("no ") + what);
    at += size_t(stop - first);
    // Callers take `limit` before the digits are consumed, so it is slightly generous; field makes
    // the exact check.
    if (value > limit) return fail(std::string(what) + " " + std::to_string(value) + " larger than " + std::to_string(limit));
    if (at >= bytes.size() || bytes[at] != end) return fail(std::string("no separator after the ") + what);
    at++;
    return true;
  }
  // `length` bytes closed by a line end.
  bool field(uint64_t length, std::string& out, const char* what) {
    // The first test keeps the subtraction in the second from wrapping. With 4 bytes left, a
    // length of 3 passes and 4 fails, as no byte remains for the line end.
    if (length > bytes.size() - at || bytes.size() - at - length < 1)
      return fail(std::string(what) + " of " + std::to_string(length) + " bytes past the file's end");
    out.assign(bytes.substr(at, size_t(length)));
    at += size_t(length);
    if (bytes[at] != '\n') return fail(std::string("no line end after the ") + what);
    at++;
    return true;
  }
  uint64_t left() const { return bytes.size() - at; }
};

bool readRecords(Reader& r, RegistryHiveData& hive) {
  if (!r.literal(kHeader)) return r.fail("no TESK-REGISTRY 1 header");
  // Points into the map; std::map keeps its elements in place while later keys are added.
  RegistryKeyValues* key = nullptr;
  while (r.left() > 0) {
    if (r.literal(kKey)) {
      uint64_t length = 0;
      std::string path;
      if (!r.number(length, '\n', r.left(), "key length") || !r.field(length, path, "key path")) return false;
      // Must come before hive[path], which would create the key.
      if (hive.count(path)) return r.fail("key \"" + path + "\" twice");
      key = &hive[path];
    } else if (r.literal(kValue)) {
      if (!key) return r.fail("a value before any key");
      uint64_t type = 0, nameLength = 0, dataLength = 0;
      // The limit on the type makes the cast to 32 bits below lossless.
      if (!r.number(type, ' ', UINT32_MAX, "value type") || !r.number(nameLength, ' ', r.left(), "name length") ||
          !r.number(dataLength, '\n', r.left(), "data length"))
        return false;
      std::string name;
      RegistryValue value;
      value.type = uint32_t(type);
      if (!r.field(nameLength, name, "value name") || !r.field(dataLength, value.data, "value data")) return false;
      if (key->count(name)) return r.fail("value \"" + name + "\" twice");
      (*key)[name] = std::move(value);
    } else {
      return r.fail("neither a key nor a value");
    }
  }
  return true;
}

}  // namespace

bool readRegistryText(std::string_view bytes, const std::string& fileName, RegistryHiveData& hive,
                      std::string& message) {
  hive.clear();
  Reader r{bytes, 0, {}};
  if (readRecords(r, hive)) return true;
  // Drops the records read before the fault, so a caller never gets part of a hive.
  hive.clear();
  message = fileName + ": damaged registry file (" + r.problem + "); read as empty";
  return false;
}

std::string writeRegistryText(const RegistryHiveData& hive) {
  std::string text(kHeader);
  for (const auto& [path, values] : hive) {
    text += std::string(kKey) + std::to_string(path.size()) + "\n" + path + "\n";
    for (const auto& [name, value] : values)
      text += std::string(kValue) + std::to_string(value.type) + " " + std::to_string(name.size()) + " " +
              std::to_string(value.data.size()) + "\n" + name + "\n" + value.data + "\n";
  }
  return text;
}

}  // namespace TUtils

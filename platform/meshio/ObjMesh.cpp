#include "platform/meshio/ObjMesh.h"

#include "platform/meshio/QuotedText.h"

#include "framework/base/RegularFile.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <sstream>
#include <string_view>

namespace TUtils {

namespace {

// An OBJ index (1-based, or negative from the end) as a 0-based one; -1 when
// it lies outside the `count` elements read so far.
int resolveIndex(long index, size_t count) {
  long resolved = index > 0 ? index - 1 : long(count) + index;
  return resolved >= 0 && resolved < long(count) ? int(resolved) : -1;
}

// The white space of the "C" locale, which separates the words of a line.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The words and numbers of one line, read as a stream in the "C" locale
// reads them (`>> std::string`, `>> float`), without the stream's cost.
class LineFields {
public:
  explicit LineFields(std::string_view line) : p(line.data()), end(line.data() + line.size()) {}

  // The next word; empty at the end of the line.
  std::string_view word() {
    skipSpace();
    const char* start = p;
    while (p < end && !isSpace(*p)) p++;
    return std::string_view(start, size_t(p - start));
  }

  // The next number as `>> float` reads it: the longest prefix of the number
  // grammar is taken; false (with the stream's value: 0, or the largest float
  // on an overflow) when that prefix is no number. `out` is kept at the end
  // of the line.
  bool number(float& out) {
    skipSpace();
    if (p == end) return false;
    const char* start = p;
    bool mantissa = false, exponent = false, exponentDigits = false, point = false;
    if (*p == '+' || *p == '-') p++;
    while (p < end) {
      const char c = *p;
      if (isDigit(c)) {
        mantissa = true;
        exponentDigits = exponent;
      } else if (c == '.' && !point && !exponent) {
        point = true;
      } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
        exponent = true;
        if (++p < end && (*p == '+' || *p == '-')) p++;
        continue;
      } else {
        break;
      }
      p++;
    }
    if (p == start) {
      out = 0;
      return false;
    }
    if (mantissa && exponent == exponentDigits) {
      // from_chars takes no '+'; both round to the nearest float.
      const char* digits = *start == '+' ? start + 1 : start;
      const std::from_chars_result r = std::from_chars(digits, p, out);
      if (r.ec == std::errc() && r.ptr == p) return true;
    }
    // Refusals and out-of-range values as the stream gives them.
    std::istringstream in(std::string(start, size_t(p - start)));
    return bool(in >> out);
  }

  // Whether the last number ended at a space, a comment or the end of the line ("3abc" does not).
  bool atWordEnd() const { return p == end || isSpace(*p) || *p == '#'; }
  // The rest of the line after the numbers read: more numbers (a weight, a colour) or a comment; else
  // the junk it holds.
  bool restIsNumbers(std::string_view& junk) {
    for (;;) {
      skipSpace();
      if (p == end || *p == '#') return true;
      const char* start = p;
      float ignored;
      if (!number(ignored) || !atWordEnd()) {
        junk = std::string_view(start, size_t(end - start));
        return false;
      }
    }
  }

private:
  void skipSpace() {
    while (p < end && isSpace(*p)) p++;
  }

  const char* p;
  const char* end;
};

// Up to three coordinates, `required` of them at least; false when a number
// is malformed. What follows must be numbers or a comment (else `junk`).
bool parseVector(LineFields& in, Vector& v, int required, std::string_view& junk) {
  float c[3] = {0, 0, 0};
  for (int i = 0; i < 3; i++) {
    if (!in.number(c[i])) {
      if (i < required) return false;
      break;
    }
    if (!in.atWordEnd()) return false;  // "3abc"
  }
  v = Vector(c[0], c[1], c[2]);
  return in.restIsNumbers(junk);
}

// A part of a face corner as strtol reads it, the whole part being the
// number: an optional sign and decimal digits; out-of-range values become
// the extreme longs.
bool parseIndex(std::string_view part, long& out) {
  const char* p = part.data();
  const char* end = p + part.size();
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) p++;
  if (p == end) return false;
  unsigned long magnitude = 0;
  const unsigned long limit = negative ? 0ul - (unsigned long)(LONG_MIN) : (unsigned long)(LONG_MAX);
  bool over = false;
  for (; p < end; p++) {
    if (!isDigit(*p)) return false;
    const unsigned long d = (unsigned long)(*p - '0');
    if (over || magnitude > (limit - d) / 10) over = true;
    else magnitude = magnitude * 10 + d;
  }
  if (over) out = negative ? LONG_MIN : LONG_MAX;
  else out = negative ? long(0ul - magnitude) : long(magnitude);
  return true;
}

// The lines of a file, read in large blocks. A line longer than `limit`
// stops the reading (`tooLong` then), so an endless line never fills the
// memory.
class LineReader {
public:
  LineReader(int fd, size_t limit)
      : fd(fd), limit(limit), capacity(std::max<size_t>(limit + 1, blockSize) + blockSize), buffer(new char[capacity]) {}

  // The next line without its end; false at the end of the file or at a line
  // longer than the limit.
  bool next(std::string_view& line, bool& tooLong) {
    for (;;) {
      const char* from = buffer.get() + begin;
      const size_t available = filled - begin;
      const void* newline = std::memchr(from, '\n', available);
      const size_t length = newline ? size_t(static_cast<const char*>(newline) - from) : available;
      if (length > limit) {
        tooLong = true;
        return false;
      }
      if (newline || (atEnd && available > 0)) {
        line = std::string_view(from, length);
        begin += newline ? length + 1 : length;
        return true;
      }
      if (atEnd) return false;
      // Keep the line begun and fill the rest of the buffer.
      std::memmove(buffer.get(), from, available);
      begin = 0;
      filled = available;
      const long got = readRegularBytes(fd, buffer.get() + filled, capacity - filled, readError);
      if (got <= 0) atEnd = true;
      else filled += size_t(got), bytesRead += std::uintmax_t(got);
    }
  }

  std::uintmax_t consumed() const { return bytesRead; }
  // Why the reading stopped early ("cannot be read (...)"), or empty.
  const std::string& failure() const { return readError; }

private:
  static constexpr size_t blockSize = size_t(1) << 22;

  const int fd;
  const size_t limit;
  const size_t capacity;
  std::unique_ptr<char[]> buffer;
  size_t begin = 0, filled = 0;
  bool atEnd = false;
  std::uintmax_t bytesRead = 0;
  std::string readError;
};

struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

}  // namespace

bool readObjMesh(const std::string& path, ObjMesh& mesh, std::string& error) {
  // Only a regular file ends: a folder, a device or a pipe is refused by name.
  std::string why;
  uint64_t size = 0;
  const int fd = openRegularFile(path.c_str(), ~uint64_t(0), "a mesh", why, &size);
  if (fd < 0) {
    error = std::string(why.rfind("cannot be opened", 0) == 0 ? "Cannot open" : "Cannot read") + " OBJ file \"" + path +
            "\": it " + fileReasonPredicate(why);
    return false;
  }
  const FdCloser closer{fd};
  LineReader lines(fd, maxObjLineLength);
  mesh = ObjMesh();
  bool allUvs = true, allNormals = true;
  std::vector<int> uvFaces, normalFaces;
  std::vector<int> pv, pt, pn;  // the corners of one face
  std::string_view line;
  int lineNumber = 0;
  auto fail = [&](const std::string& what) {
    error = path + ":" + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  bool tooLong = false;
  while (lines.next(line, tooLong)) {
    lineNumber++;
    LineFields in(line);
    const std::string_view tag = in.word();
    if (tag.empty() || tag[0] == '#') continue;
    if (tag == "v" || tag == "vn" || tag == "vt") {
      Vector v;
      std::string_view junk;
      if (!parseVector(in, v, tag == "vt" ? 2 : 3, junk)) {
        if (!junk.empty())
          return fail("text after the numbers of a \"" + std::string(tag) + "\" line: \"" + cutQuoted(std::string(junk)) + "\"");
        return fail("malformed \"" + std::string(tag) + "\" line");
      }
      (tag == "v" ? mesh.vertices : tag == "vn" ? mesh.normals : mesh.uvs).push_back(v);
    } else if (tag == "f") {
      pv.clear(), pt.clear(), pn.clear();
      for (std::string_view corner = in.word(); !corner.empty(); corner = in.word()) {
        auto quoted = [&] { return cutQuoted(std::string(corner)); };
        long idx[3] = {0, 0, 0};
        bool given[3] = {false, false, false};
        size_t start = 0;
        // Up to three parts "v/t/n"; what follows a third slash is ignored.
        for (int k = 0; k < 3 && start <= corner.size(); k++) {
          const size_t slash = corner.find('/', start);
          const std::string_view part = corner.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
          if (!part.empty()) {
            if (!parseIndex(part, idx[k]) || idx[k] == 0) return fail("malformed face corner \"" + quoted() + "\"");
            given[k] = true;
          }
          if (slash == std::string_view::npos) break;
          start = slash + 1;
        }
        if (!given[0]) return fail("face corner without a vertex \"" + quoted() + "\"");
        int v = resolveIndex(idx[0], mesh.vertices.size());
        if (v < 0) return fail("vertex index out of range in \"" + quoted() + "\"");
        pv.push_back(v);
        int t = given[1] ? resolveIndex(idx[1], mesh.uvs.size()) : -1;
        int n = given[2] ? resolveIndex(idx[2], mesh.normals.size()) : -1;
        if (given[1] && t < 0) return fail("texture index out of range in \"" + quoted() + "\"");
        if (given[2] && n < 0) return fail("normal index out of range in \"" + quoted() + "\"");
        pt.push_back(t);
        pn.push_back(n);
      }
      if (pv.size() < 3) return fail("face with fewer than three corners");
      if (pv.size() > size_t(INT_MAX) - mesh.polygonVertices.size()) return fail("too many face corners");
      mesh.polygonVertices.insert(mesh.polygonVertices.end(), pv.begin(), pv.end());
      mesh.polygonDegrees.push_back(int(pv.size()));
      for (size_t i = 1; i + 1 < pv.size(); i++) {
        // Side 1 is the polygon's own; side 0 only in the first triangle, side 2 only in the last.
        const int visible = (i == 1 ? 1 : 0) | 2 | (i + 2 == pv.size() ? 4 : 0);
        const size_t triangle = mesh.faces.size() / 3;
        if (triangle % 10 == 0) mesh.edgeVisibility.push_back(0);
        mesh.edgeVisibility.back() |= visible << (3 * (triangle % 10));
        for (size_t c : {size_t(0), i, i + 1}) {
          mesh.faces.push_back(pv[c]);
          uvFaces.push_back(pt[c]);
          normalFaces.push_back(pn[c]);
          allUvs = allUvs && pt[c] >= 0;
          allNormals = allNormals && pn[c] >= 0;
        }
      }
    }
  }
  if (tooLong) {
    lineNumber++;
    return fail("a line longer than " + std::to_string(maxObjLineLength) + " characters");
  }
  if (!lines.failure().empty()) {
    error = "Cannot read OBJ file \"" + path + "\": it " + lines.failure();
    return false;
  }
  // A file cut short while read ends early: compare with the size at the open.
  if (lines.consumed() < size) return fail("the file could not be read to its end");
  if (mesh.faces.empty()) {
    error = path + ": the OBJ file has no faces";
    return false;
  }
  if (allUvs && !mesh.faces.empty()) mesh.uvFaces = std::move(uvFaces);
  if (allNormals && !mesh.faces.empty()) mesh.normalFaces = std::move(normalFaces);
  return true;
}

}  // namespace TUtils

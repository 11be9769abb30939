#include "platform/meshio/ObjMesh.h"

#include "platform/meshio/QuotedText.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace TUtils {

namespace {

// An OBJ index (1-based, or negative from the end) as a 0-based one; -1 when
// it lies outside the `count` elements read so far.
int resolveIndex(long index, size_t count) {
  long resolved = index > 0 ? index - 1 : long(count) + index;
  return resolved >= 0 && resolved < long(count) ? int(resolved) : -1;
}

bool parseVector(std::istringstream& in, Vector& v, int required) {
  float c[3] = {0, 0, 0};
  for (int i = 0; i < 3; i++) {
    if (!(in >> c[i])) {
      if (i < required) return false;
      break;
    }
  }
  v = Vector(c[0], c[1], c[2]);
  return true;
}

// Reads one line into `line` (without its end); false at the end of the file
// or when the line is longer than `limit` (`tooLong` then).
bool readLine(std::streambuf& in, std::string& line, size_t limit, bool& tooLong) {
  line.clear();
  int ch = in.sbumpc();
  if (ch == std::char_traits<char>::eof()) return false;
  while (ch != std::char_traits<char>::eof() && ch != '\n') {
    if (line.size() >= limit) {
      tooLong = true;
      return false;
    }
    line.push_back(char(ch));
    ch = in.sbumpc();
  }
  return true;
}

}  // namespace

bool readObjMesh(const std::string& path, ObjMesh& mesh, std::string& error) {
  // Only a regular file ends: a folder, a device or a pipe is refused by name.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    error = "Cannot read OBJ file \"" + path + "\": it is not a regular file";
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "Cannot open OBJ file \"" + path + "\"";
    return false;
  }
  std::streambuf& buffer = *file.rdbuf();
  mesh = ObjMesh();
  bool allUvs = true, allNormals = true;
  std::vector<int> uvFaces, normalFaces;
  std::string line;
  int lineNumber = 0;
  auto fail = [&](const std::string& what) {
    error = path + ":" + std::to_string(lineNumber) + ": " + what;
    return false;
  };
  bool tooLong = false;
  while (readLine(buffer, line, maxObjLineLength, tooLong)) {
    lineNumber++;
    std::istringstream in(line);
    std::string tag;
    if (!(in >> tag) || tag[0] == '#') continue;
    if (tag == "v" || tag == "vn" || tag == "vt") {
      Vector v;
      if (!parseVector(in, v, tag == "vt" ? 2 : 3)) return fail("malformed \"" + tag + "\" line");
      (tag == "v" ? mesh.vertices : tag == "vn" ? mesh.normals : mesh.uvs).push_back(v);
    } else if (tag == "f") {
      std::vector<int> pv, pt, pn;
      std::string corner;
      while (in >> corner) {
        long idx[3] = {0, 0, 0};
        bool given[3] = {false, false, false};
        size_t start = 0;
        for (int k = 0; k < 3 && start <= corner.size(); k++) {
          size_t slash = corner.find('/', start);
          std::string part = corner.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
          if (!part.empty()) {
            char* end = nullptr;
            idx[k] = std::strtol(part.c_str(), &end, 10);
            // A NUL inside the text would end strtol early: the whole part must be the number.
            if (end != part.c_str() + part.size() || idx[k] == 0)
              return fail("malformed face corner \"" + cutQuoted(corner) + "\"");
            given[k] = true;
          }
          if (slash == std::string::npos) break;
          start = slash + 1;
        }
        if (!given[0]) return fail("face corner without a vertex \"" + cutQuoted(corner) + "\"");
        int v = resolveIndex(idx[0], mesh.vertices.size());
        if (v < 0) return fail("vertex index out of range in \"" + cutQuoted(corner) + "\"");
        pv.push_back(v);
        int t = given[1] ? resolveIndex(idx[1], mesh.uvs.size()) : -1;
        int n = given[2] ? resolveIndex(idx[2], mesh.normals.size()) : -1;
        if (given[1] && t < 0) return fail("texture index out of range in \"" + cutQuoted(corner) + "\"");
        if (given[2] && n < 0) return fail("normal index out of range in \"" + cutQuoted(corner) + "\"");
        pt.push_back(t);
        pn.push_back(n);
      }
      if (pv.size() < 3) return fail("face with fewer than three corners");
      if (pv.size() > size_t(INT_MAX) - mesh.polygonVertices.size()) return fail("too many face corners");
      mesh.polygonVertices.insert(mesh.polygonVertices.end(), pv.begin(), pv.end());
      mesh.polygonDegrees.push_back(int(pv.size()));
      for (size_t i = 1; i + 1 < pv.size(); i++) {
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
  // A read error looks like the end of the file to the buffer: compare with the size.
  const std::streamoff readTo = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || readTo < 0 || std::uintmax_t(readTo) < size) return fail("the file could not be read to its end");
  if (mesh.faces.empty()) {
    error = path + ": the OBJ file has no faces";
    return false;
  }
  if (allUvs && !mesh.faces.empty()) mesh.uvFaces = std::move(uvFaces);
  if (allNormals && !mesh.faces.empty()) mesh.normalFaces = std::move(normalFaces);
  return true;
}

}  // namespace TUtils

/*
 * Reads a material description into memory in one go, then takes it apart line by line: the first
 * word of a line picks the branch, and the rest of the line fills one part of the Material. The
 * text is either accepted whole or refused by an exception, so a caller never sees a half-filled
 * result. The header must be the very first line and "end" the last statement. Between them the
 * order is free; a repeated channel, type, unit, scale or throw line replaces the earlier one,
 * while tweak lines add up.
 */
#include "platform/darktree/MaterialFile.h"

#include "framework/base/RegularFile.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace dte {

namespace {

const char* const header = "dtematerial 1";
constexpr uintmax_t maxFileBytes = 1 << 20;

[[noreturn]] void fail(const std::string& path, int line, const std::string& what) {
  throw std::runtime_error("material file \"" + path + "\" line " + std::to_string(line) + ": " + what);
}

// An unknown word also returns Source::constant, so the result means nothing until `known` has
// been checked.
Source sourceNamed(const std::string& word, bool& known) {
  known = true;
  if (word == "const") return Source::constant;
  if (word == "point") return Source::point;
  if (word == "normal") return Source::normal;
  if (word == "view") return Source::view;
  if (word == "camdist") return Source::cameraDistance;
  if (word == "filter") return Source::filterWidth;
  if (word == "tweak") return Source::tweak;
  known = false;
  return Source::constant;
}

// A number as written; "nan" and "inf" are taken too (the engine answers
// whatever the file says).
bool readNumber(std::istringstream& in, float& v) {
  std::string word;
  if (!(in >> word)) return false;
  char* end = nullptr;
  v = std::strtof(word.c_str(), &end);
  // The whole word must be used up: "0.5" passes, while "0.5x" stops at the x and is refused.
  return end && *end == 0 && end != word.c_str();
}

}  // namespace

Material parseMaterialFile(const std::string& path) {
  // Only a regular file of a material's size is read (a FIFO would block),
  // and a read error is said as one.
  std::string bytes, why;
  if (!TUtils::readRegularFile(path.c_str(), maxFileBytes, "a material file", bytes, why))
    throw std::runtime_error("cannot open material file \"" + path + "\": " + why);
  std::istringstream file(bytes);
  Material m;
  std::string text;
  int lineNo = 0;
  bool ended = false;
  while (std::getline(file, text)) {
    lineNo++;
    // getline cuts at '\n' only; without this, a file with CRLF line ends would fail the exact
    // header comparison below.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (lineNo == 1) {
      if (text != header) fail(path, 1, std::string("not a material file (expected \"") + header + "\")");
      continue;
    }
    std::istringstream in(text);
    std::string key;
    // Skipped before the check for text after "end", so blank lines and comments may follow it.
    if (!(in >> key) || key[0] == '#') continue;
    if (ended) fail(path, lineNo, "text after \"end\"");
    if (key == "end") {
      ended = true;
    } else if (key == "type" || key == "unit") {
      int v = 0;
      if (!(in >> v)) fail(path, lineNo, key + " needs an integer");
      (key == "type" ? m.type : m.scaleUnit) = v;
    } else if (key == "scale") {
      if (!readNumber(in, m.scale)) fail(path, lineNo, "scale needs a number");
    } else if (key == "tweak") {
      Tweak t;
      if (!(in >> t.name >> t.tag >> t.type)) fail(path, lineNo, "tweak needs a name, a tag and a type");
      m.tweaks.push_back(t);
    } else if (key == "throw") {
      if (!(in >> m.throwIn)) fail(path, lineNo, "throw needs a call name");
    } else if (key == "channel") {
      int n = -1;
      std::string word;
      // n indexes Material::channels directly, so this range check is what keeps the store below
      // inside the array.
      if (!(in >> n) || n < 0 || n > maxChannel) fail(path, lineNo, "channel needs a number from 0 to 63");
      if (!(in >> word)) fail(path, lineNo, "channel needs a source");
      bool known = false;
      Channel c;
      c.set = true;
      c.source = sourceNamed(word, known);
      if (!known) fail(path, lineNo, "unknown channel source \"" + word + "\"");
      // The tag is not looked up among the tweaks, so a channel line may come before its tweak
      // line.
      if (c.source == Source::tweak && !(in >> c.tweakTag)) fail(path, lineNo, "tweak source needs a tag");
      if (c.source == Source::constant) {
        int count = 0;
        float v = 0;
        while (count < 3 && readNumber(in, v)) c.values[count++] = v;
        if (count != 1 && count != 3) fail(path, lineNo, "a constant has one or three numbers");
        // "const 0.5" becomes {0.5, 0.5, 0.5}; "const 1 2" has already been refused with a count
        // of 2.
        if (count == 1) c.values[1] = c.values[2] = c.values[0];
      }
      m.channels[n] = c;
    } else {
      fail(path, lineNo, "unknown keyword \"" + key + "\"");
    }
  }
  if (lineNo == 0) fail(path, 1, "empty file");
  if (!ended) fail(path, lineNo, "no \"end\" line: the file is truncated");
  return m;
}

}  // namespace dte

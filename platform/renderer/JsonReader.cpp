#include "platform/renderer/JsonReader.h"

#include "platform/meshio/QuotedText.h"

#include <algorithm>

namespace TUtils {

using json = nlohmann::json;

namespace {

// The library's message ends in "last read: '<token>'", the text it read last,
// which may be the rest of the file: that part is cut like any quoted text.
std::string cutToken(const std::string& message, const std::string& token) {
  const std::string lastRead = "last read: '" + token + "'";
  const size_t at = message.find(lastRead);
  if (at == std::string::npos) return message;
  return message.substr(0, at) + "last read: '" + cutQuoted(token) + "'" + message.substr(at + lastRead.size());
}

// Builds the document through the library's own builder and keeps the path
// of containers it is in, so that an error can say where it happened.
class LimitedReader {
public:
  LimitedReader(json& doc, int maxDepth, JsonReadError& error) : dom(doc, false), maxDepth(maxDepth), error(error) {}

  bool null() { return value(dom.null()); }
  bool boolean(bool v) { return value(dom.boolean(v)); }
  bool number_integer(json::number_integer_t v) { return value(dom.number_integer(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return value(dom.number_unsigned(v)); }
  bool number_float(json::number_float_t v, const std::string& s) { return value(dom.number_float(v, s)); }
  bool string(std::string& v) { return value(dom.string(v)); }
  bool binary(json::binary_t& v) { return value(dom.binary(v)); }
  bool start_object(std::size_t n) { return open(false) && dom.start_object(n); }
  bool start_array(std::size_t n) { return open(true) && dom.start_array(n); }
  bool key(std::string& k) {
    frames.back().key = k;
    frames.back().keyed = true;
    return dom.key(k);
  }
  bool end_object() { return close() && dom.end_object(); }
  bool end_array() { return close() && dom.end_array(); }

  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
    // The library's message of a number out of range names the token; others say where the parser was.
    if (e.id == 406) {
      fail(position, "the number " + cutQuoted(token) + " is beyond the double range");
    } else {
      fail(position, "malformed JSON: " + cutToken(e.what(), token));
      error.syntax = true;
    }
    return false;
  }

  bool depthFailure = false;  // a container was refused

private:
  struct Frame {
    bool array;
    long index = 0;
    bool keyed = false;
    std::string key;
  };

  bool value(bool ok) {
    if (!frames.empty() && frames.back().array) frames.back().index++;
    return ok;
  }
  bool open(bool array) {
    if (int(frames.size()) >= maxDepth) {
      depthFailure = true;
      return false;
    }
    frames.push_back({array});
    return true;
  }
  bool close() {
    frames.pop_back();
    return value(true);
  }

public:
  void fail(size_t position, const std::string& what) {
    error.what = what;
    error.line = position;  // turned into a line by readJson
    error.keys.clear();
    error.indices.clear();
    for (const Frame& f : frames) {
      if (f.array) {
        error.keys.push_back("[" + std::to_string(f.index) + "]");
        error.indices.push_back(f.index);
      } else if (f.keyed) {
        error.keys.push_back(f.key);
        error.indices.push_back(-1);
      }
    }
  }

private:
  nlohmann::detail::json_sax_dom_parser<json> dom;
  std::vector<Frame> frames;
  int maxDepth;
  JsonReadError& error;
};

// The byte position of the first bracket that opens a container deeper than
// `maxDepth` (brackets inside strings do not count).
size_t firstTooDeep(const std::string& text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); i++) {
    const char ch = text[i];
    if (inString) {
      if (ch == '\\') i++;
      else if (ch == '"') inString = false;
    } else if (ch == '"') {
      inString = true;
    } else if (ch == '[' || ch == '{') {
      if (++depth > maxDepth) return i;
    } else if (ch == ']' || ch == '}') {
      depth--;
    }
  }
  return text.size();
}

}  // namespace

bool readJson(const std::string& text, int maxDepth, json& doc, JsonReadError& error) {
  doc = json();
  error = JsonReadError();
  LimitedReader reader(doc, maxDepth, error);
  bool ok = false;
  try {
    ok = json::sax_parse(text, &reader);
  } catch (const json::exception& e) {
    reader.fail(0, "malformed JSON: " + cutQuoted(e.what()));
    error.syntax = true;
  }
  if (ok) return true;
  if (reader.depthFailure) reader.fail(firstTooDeep(text, maxDepth), "nesting deeper than " + std::to_string(maxDepth) + " lists and objects");
  const size_t position = std::min(error.line, text.size());
  error.line = size_t(1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(position), '\n'));
  return false;
}

}  // namespace TUtils

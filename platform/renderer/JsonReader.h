// Reads a JSON document with limits a scene file needs: nesting deeper than
// `maxDepth` containers is refused while parsing (so nothing that walks the
// document later can run out of stack), numbers beyond the double range are
// errors, not aborts. On failure the error tells the line and the chain of
// keys and list positions that lead to the offending value, and the part of
// the document read so far stays in `doc` (for naming the object it was in).
#pragma once
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace TUtils {

struct JsonReadError {
  size_t line = 0;                // 1-based; 0 when the file could not be read
  std::vector<std::string> keys;  // object keys, or "[i]" for a list position
  std::vector<long> indices;      // parallel to keys: the list position, or -1 for a key
  std::string what;
  bool syntax = false;            // malformed text: the keys say little, the line says where
};

// `text` is the whole document.
bool readJson(const std::string& text, int maxDepth, nlohmann::json& doc, JsonReadError& error);

}  // namespace TUtils

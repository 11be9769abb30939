// The value a node derives from its text by a small word list: the value of
// the word equal to the whole text (case-sensitive), else the fallback. For
// the node classes' constructors only.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

namespace quarn {

struct Word {
  const char* text;
  int32_t value;
};

inline int32_t wordValue(const std::string& text, std::initializer_list<Word> words, int32_t fallback) {
  for (const Word& w : words)
    if (text == w.text) return w.value;
  return fallback;
}

}  // namespace quarn

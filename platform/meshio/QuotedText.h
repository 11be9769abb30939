// Text from a file or a scene that an error message quotes (a name, a key, a
// token) is cut to a short prefix, so that one bad value cannot make a
// message of megabytes. The scene reader, its JSON parser and the OBJ reader
// share it; it sits here, the lowest library they all link.
#pragma once
#include <cstddef>
#include <string>

namespace TUtils {

// About this many characters of a quoted text are kept.
constexpr size_t maxQuotedLength = 60;

// `text` itself when it is short, else its first characters (never half a
// UTF-8 sequence) followed by "..."; control bytes (a terminal's escape
// sequences, NUL) are written as \xNN, so that a message shows them and
// they do nothing to the terminal.
std::string cutQuoted(const std::string& text);

}  // namespace TUtils

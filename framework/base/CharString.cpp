/*
 * Keeps text in malloc'd buffers that several handles can share by reference count. Copying a
 * handle only adds a reference; a change of text goes through reserve, which first gives the
 * handle a buffer of its own, so the other handles keep theirs. A failed text allocation leaves
 * the buffer object with null text, which the comparisons and length treat as empty.
 */
#include "framework/base/CharString.h"

#include <cstdlib>
#include <cstring>

namespace TUtils {

int copyString(char* dst, const char* src, int len) {
  if (len <= 0) return 0;
  int i = 0;
  if (src)
    for (; i < len - 1 && src[i]; i++) dst[i] = src[i];
  dst[i] = 0;
  return i + 1;
}

CharStringBuf::CharStringBuf(int n) { resize(n); }

void CharStringBuf::resize(int n) {
  if (n <= 0) {
    std::free(text);
    text = nullptr;
    return;
  }
  bool fresh = text == nullptr;
  char* grown = static_cast<char*>(std::realloc(text, static_cast<size_t>(n)));
  if (!grown) {
    // A failed realloc leaves the old block allocated, so it is freed here and the old text is
    // lost.
    std::free(text);
    text = nullptr;
    return;
  }
  text = grown;
  if (fresh) text[0] = 0;
  text[n - 1] = 0;  // a shrunk text stays terminated
}

CharStringBuf::~CharStringBuf() {
  std::free(text);
  text = nullptr;
  refCount = 0;
}

void CharStringBuf::release() {
  if (--refCount <= 0) delete this;
}

CharString::CharString(const char* s) {
  if (!s) return;
  int n = static_cast<int>(std::strlen(s)) + 1;
  buf = new CharStringBuf(n);
  if (buf->text) copyString(buf->text, s, n);
}

CharString::CharString(const CharString& other) : buf(other.buf) {
  if (buf) buf->addRef();
}

CharString::~CharString() { drop(); }

void CharString::drop() {
  if (buf) buf->release();
  buf = nullptr;
}

CharString& CharString::operator=(const CharString& other) {
  CharStringBuf* shared = other.buf;  // other may be this handle, or share our buffer
  // The new reference is taken before the old one is dropped: self-assignment of a sole handle
  // counts 1, 2, 1, where the other order would reach 0 and free the buffer.
  if (shared) shared->addRef();
  drop();
  buf = shared;
  return *this;
}

void CharString::reserve(int n, int keepText) {
  if (!buf) {
    buf = new CharStringBuf(n + 1);
  } else if (buf->refCount < 2) {
    // A sole owner resizes in place, so its text stays, up to n characters, even when keepText is
    // 0.
    buf->resize(n + 1);
  } else {
    CharStringBuf* fresh = new CharStringBuf(n + 1);
    if (keepText && fresh->text && buf->text) copyString(fresh->text, buf->text, n + 1);
    buf->release();
    buf = fresh;
  }
}

CharString& CharString::operator=(const char* s) {
  if (!s) {
    drop();
    return *this;
  }
  if (buf && s == buf->text) return *this;  // assigning our own text
  int n = static_cast<int>(std::strlen(s));
  reserve(n, 0);
  if (buf->text) copyString(buf->text, s, n + 1);
  return *this;
}

CharString& CharString::append(const char* s) {
  if (!s) return *this;
  if (isEmpty() || !buf->text) return *this = s;
  int oldLength = static_cast<int>(std::strlen(buf->text));
  int addLength = static_cast<int>(std::strlen(s));
  int total = oldLength + addLength;
  // s may point into our own text, which reserve can move.
  char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(addLength) + 1));
  if (!copy) return *this;
  std::memcpy(copy, s, static_cast<size_t>(addLength) + 1);
  reserve(total, 1);
  if (buf->text) {
    // Finds where the kept text ends, searching only the new buffer. For "ab" plus "cde", total is
    // 5 and used is 2, so the copy gets a limit of 4: three characters and the NUL.
    char* end = static_cast<char*>(std::memchr(buf->text, 0, static_cast<size_t>(total) + 1));
    int used = end ? static_cast<int>(end - buf->text) : total;
    copyString(buf->text + used, copy, total - used + 1);
  }
  std::free(copy);
  return *this;
}

int CharString::length() const { return buf && buf->text ? static_cast<int>(std::strlen(buf->text)) : 0; }

bool CharString::operator==(const char* s) const {
  const char* mine = ptr();
  // Null and empty text compare equal; strcmp must not see a null.
  if (!mine || !s) return (mine ? mine[0] == 0 : true) && (s ? s[0] == 0 : true);
  return std::strcmp(mine, s) == 0;
}

bool CharString::operator==(const CharString& other) const { return *this == other.ptr(); }

}  // namespace TUtils

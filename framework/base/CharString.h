// A reference-counted text handle. Copies share one buffer; the count is not
// atomic, so handles sharing a buffer are used on one thread at a time.
#pragma once

namespace TUtils {

// Bounded copy: at most len-1 characters and a NUL; answers the characters
// copied plus one, or 0 (nothing written) for len <= 0.
int copyString(char* dst, const char* src, int len);

class CharStringBuf {
public:
  explicit CharStringBuf(int n);
  virtual void resize(int n);
  virtual ~CharStringBuf();
  void addRef() { refCount++; }
  // Drops one reference; destroys the buffer object with the last.
  void release();

  char* text = nullptr;  // from malloc; null when empty
  int refCount = 1;
};

class CharString {
public:
  CharString() = default;
  CharString(const char* s);
  CharString(const CharString& other);
  CharString(CharString&& other) noexcept : buf(other.buf) { other.buf = nullptr; }
  ~CharString();
  CharString& operator=(const CharString& other);
  CharString& operator=(const char* s);
  CharString& append(const char* s);
  // A buffer of n+1 bytes used by this handle alone; keepText copies a shared text.
  void reserve(int n, int keepText);

  const char* ptr() const { return buf ? buf->text : nullptr; }
  bool isEmpty() const { return !buf || !buf->text || !buf->text[0]; }
  int length() const;
  bool operator==(const CharString& other) const;
  bool operator==(const char* s) const;
  CharStringBuf* buffer() const { return buf; }

private:
  void drop();
  CharStringBuf* buf = nullptr;
};

}  // namespace TUtils

/*
 * Holds the bucket counts the string map steps through and the one-pass parser that turns
 * attribute text into map entries.
 */
#include "framework/StringHashMap.h"

namespace TUtils {

// Must stay ascending: primeIndex takes the first count not below the current one.
const int stringHashMapPrimes[27] = {13,       29,       59,       127,      257,       521,       1049,
                                     2099,     4201,     8419,     16843,    33703,     67409,     134837,
                                     269683,   539389,   1078787,  2157587,  4315183,   8630387,   17260781,
                                     34521589, 69043189, 138086407, 276172823, 552345671, 1104691373};

void UserAttributes::parseAttributes(const char* text) {
  if (!text) return;
  const int limit = 255;
  char name[limit + 1], value[limit + 1];
  int nameLength = 0, valueLength = 0;
  bool readingValue = false, tooLong = false;
  for (const char* p = text;; p++) {
    char c = *p;
    if (c == '=') {
      if (readingValue || nameLength == 0) return;
      readingValue = true;
    } else if (c == ';' || c == 0) {
      // In "a=1;b;c=3" the parse ends at b, so only a is stored; after a trailing semicolon it
      // ends here harmlessly.
      if (!readingValue) return;  // a segment without '=' (also an empty one)
      if (!tooLong) {
        name[nameLength] = 0;
        value[valueLength] = 0;
        // insert keeps an existing value, so "a=1;a=2" leaves a at 1.
        insert(name, CharString(value));
      }
      if (c == 0) return;
      nameLength = valueLength = 0;
      readingValue = tooLong = false;
    } else if (readingValue ? valueLength == limit : nameLength == limit) {
      // Scanning goes on so that the pair's closing semicolon is still found.
      tooLong = true;
    } else if (readingValue) {
      value[valueLength++] = c;
    } else {
      name[nameLength++] = c;
    }
  }
}

}  // namespace TUtils

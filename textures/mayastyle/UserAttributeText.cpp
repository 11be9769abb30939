/*
 * Turns attribute text into numbers and folds them into a colour or a scalar. The text is copied
 * into a bounded buffer and cut there at its commas, and the first four fields go through one
 * number reader, which adds to from_chars what atof also accepts: white space, a plus sign, the 0x
 * prefix and values outside a double's range. The folding functions look at the resulting struct
 * alone and choose by its field count. Nothing is kept between calls.
 */
#include "textures/mayastyle/UserAttributeText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace TUtils {

namespace {

bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// from_chars reads an unsigned pattern only: the sign is taken here.
template <class F>
std::from_chars_result readNumber(const char* first, const char* last, F& out, bool hex) {
  return std::from_chars(first, last, out, hex ? std::chars_format::hex : std::chars_format::general);
}

}  // namespace

double parseLeadingNumber(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (isCSpace(*p)) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    p++;
  }
  bool hex = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    hex = true;
    p += 2;
  }
  // from_chars needs an explicit end and stops at the first character that does not fit: "12abc"
  // gives 12.
  const char* end = p + std::strlen(p);
  double v = 0;
  std::from_chars_result r = readNumber(p, end, v, hex);
  if (r.ec == std::errc::invalid_argument) return 0;  // also "0x" alone: atof reads its 0
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond a double: the wider type decides between a huge and a tiny
    // value, as strtod's HUGE_VAL and 0 would.
    long double w = 0;
    if (readNumber(p, end, w, hex).ec == std::errc()) {
      v = double(w);
    } else {
      const char* e = std::strpbrk(p, hex ? "pP" : "eE");
      // "1e-9999" gives 0 and "1e9999" gives infinity.
      v = (e && e[1] == '-') ? 0.0 : std::numeric_limits<double>::infinity();
    }
  }
  return negative ? -v : v;
}

UserAttributeNumbers parseUserAttributeText(const char* text) {
  UserAttributeNumbers n;
  // The spare last byte stays zero: strncpy writes no terminator when the text fills all 255
  // characters.
  char buffer[userAttributeParsedLength + 1] = {};
  if (text) std::strncpy(buffer, text, userAttributeParsedLength);
  const char* starts[4] = {buffer, nullptr, nullptr, nullptr};
  n.fields = 1;
  for (char* c = buffer; *c; c++) {
    if (*c != ',') continue;
    *c = 0;
    // Later fields are counted but not stored: "1,2,3,4,5" leaves fields at 5 and the values at 1
    // to 4.
    if (n.fields < 4) starts[n.fields] = c + 1;
    n.fields++;
  }
  for (int i = 0; i < n.fields && i < 4; i++) n.value[i] = float(parseLeadingNumber(starts[i]));
  return n;
}

AColor userAttributeColor(const UserAttributeNumbers& n) {
  const float* v = n.value;
  switch (n.fields) {
    case 1: return AColor(v[0], v[0], v[0], 1);
    case 2: return AColor(v[0], v[1], 0, 1);
    case 3: return AColor(v[0], v[1], v[2], 1);
    default: return AColor(v[0], v[1], v[2], v[3]);
  }
}

float userAttributeScalar(const UserAttributeNumbers& n) {
  const float* v = n.value;
  switch (n.fields) {
    case 1: return v[0];
    case 2: return (v[0] + v[1]) * 0.5f;
    case 3: return (v[0] + v[1] + v[2]) * 0.33333334f;
    default: return v[3];
  }
}

}  // namespace TUtils

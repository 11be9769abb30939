// The numbers of a user attribute's text: up to four comma-separated
// fields, read from the text's first 255 characters as the C library's
// atof reads a number (leading white space, a sign, decimal or hexadecimal
// digits, inf and nan; 0 where no number begins), but always with a '.'
// decimal point, whatever the process's numeric locale says.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

struct UserAttributeNumbers {
  float value[4] = {0, 0, 0, 0};  // the first four fields' numbers
  int fields = 0;                 // commas + 1 (of the first 255 characters)
};

UserAttributeNumbers parseUserAttributeText(const char* text);

// One field: a, two: (a, b, 0), three: (a, b, c), all with alpha 1; four
// or more: (a, b, c, d).
AColor userAttributeColor(const UserAttributeNumbers& n);
// One field: a; two or three: their mean; four or more: the fourth.
float userAttributeScalar(const UserAttributeNumbers& n);

// atof's number at the start of `text` ("" or no number: 0).
double parseLeadingNumber(const char* text);

constexpr int userAttributeParsedLength = 255;

}  // namespace TUtils

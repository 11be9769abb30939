/*
 * Answers locale queries from a single table in the process, which hostLocale hands out by
 * reference, so edits show in the next query.
 */
#include "platform/host/sdk/Locale.h"

#include <algorithm>
#include <cstring>

HostLocale& hostLocale() {
  static HostLocale locale;
  return locale;
}

int GetLocaleInfoA(LCID, LCTYPE type, char* data, int n) {
  const HostLocale& l = hostLocale();
  const std::string* value = nullptr;
  if (type == LOCALE_IDATE) value = &l.shortDateOrder;
  else if (type == LOCALE_ITIME) value = &l.timeFormat;
  else if (type >= LOCALE_SMONTHNAME1 && type < LOCALE_SMONTHNAME1 + 12) value = &l.monthNames[type - LOCALE_SMONTHNAME1];
  if (!value || !data || n <= 0) return 0;
  // One byte is kept for the terminator: "January" with n = 4 gives "Jan" and returns 4.
  const size_t copied = std::min(value->size(), size_t(n - 1));
  std::memcpy(data, value->data(), copied);
  data[copied] = 0;
  return int(copied + 1);
}

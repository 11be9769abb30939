// The system's locale settings as the Windows locale calls give them
// (GetLocaleInfoA): the short-date order ("0" month-day-year, "1"
// day-month-year, "2" year-month-day), the time format ("0" 12-hour, "1"
// 24-hour) and the full month names. The stand-in reads them from one
// table that a test injects (hostLocale()), never from the machine, so
// what depends on them is tested alike everywhere; it starts as US
// English. One per process, in libtesk_hostui.so; main thread.
#pragma once
#include "platform/host/sdk/WindowTypes.h"

#include <array>
#include <string>

using LCID = DWORD;
using LCTYPE = DWORD;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x800;
constexpr LCTYPE LOCALE_IDATE = 0x21, LOCALE_ITIME = 0x23;
// January; the other months follow one by one.
constexpr LCTYPE LOCALE_SMONTHNAME1 = 0x38;

struct HostLocale {
  std::string shortDateOrder = "0";
  std::string timeFormat = "0";
  std::array<std::string, 12> monthNames{"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
};
HOSTUI_API HostLocale& hostLocale();

// Copies the setting into `data` (n bytes, always terminated); its length
// with the terminator, 0 for a setting the table lacks or a buffer of no room.
HOSTUI_API int GetLocaleInfoA(LCID locale, LCTYPE type, char* data, int n);

/*
 * Fills the structure from the C++ thread library and POSIX sysconf.
 */
#include "platform/host/sdk/SystemInfo.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  // hardware_concurrency may return 0 when the count is unknown.
  info->dwNumberOfProcessors = std::max(1u, std::thread::hardware_concurrency());
  const long page = sysconf(_SC_PAGESIZE);
  info->dwPageSize = page > 0 ? DWORD(page) : 4096;
}

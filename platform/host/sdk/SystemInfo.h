// The Windows machine query the host plug-ins make: GetSystemInfo fills the
// processor count (the hardware's concurrency, at least 1) and the page
// size. Any thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"

struct SYSTEM_INFO {
  DWORD dwPageSize = 0;
  DWORD dwNumberOfProcessors = 0;
};

void GetSystemInfo(SYSTEM_INFO* info);

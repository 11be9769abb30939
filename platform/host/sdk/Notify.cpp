/*
 * Keeps a process-wide list of callbacks and calls those matching a broadcast code, tolerating
 * changes to the list from inside a callback.
 */
#include "platform/host/sdk/Notify.h"

#include <algorithm>
#include <vector>

namespace {

struct Registration {
  NOTIFYPROC proc;
  void* param;
  int code;
  bool operator==(const Registration& o) const { return proc == o.proc && param == o.param && code == o.code; }
};

std::vector<Registration>& registrations() {
  // Built on first use, so registering during static initialisation works too.
  static std::vector<Registration> list;
  return list;
}

}  // namespace

int RegisterNotification(NOTIFYPROC proc, void* param, int code) {
  if (!proc) return 0;
  auto& list = registrations();
  const Registration r{proc, param, code};
  // Only an exact triple is a duplicate; the same procedure may register again with another code
  // or parameter.
  if (std::find(list.begin(), list.end(), r) != list.end()) return 0;
  list.push_back(r);
  return 1;
}

int UnRegisterNotification(NOTIFYPROC proc, void* param, int code) {
  auto& list = registrations();
  const auto at = std::find(list.begin(), list.end(), Registration{proc, param, code});
  if (at == list.end()) return 0;
  list.erase(at);
  return 1;
}

void BroadcastNotification(int code, void* callParam) {
  // A copy: procedures may change the list while they run.
  const std::vector<Registration> snapshot = registrations();
  // One record serves the whole broadcast, so a procedure's change to it reaches later ones.
  NotifyInfo info;
  info.intcode = code;
  info.callParam = callParam;
  for (const Registration& r : snapshot) {
    if (r.code != code) continue;
    const auto& now = registrations();
    // An earlier procedure may have unregistered this one, whose parameter could already be gone.
    if (std::find(now.begin(), now.end(), r) == now.end()) continue;
    r.proc(r.param, &info);
  }
}

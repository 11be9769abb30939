// What the test library's objects let tests see (GetInterface with
// TEST_HOST_STATE_INTERFACE): the counts of the host's calls on them.
#pragma once
#include "platform/host/sdk/HostTypes.h"

constexpr ULONG TEST_HOST_STATE_INTERFACE = 0x7E570001;

struct TestHostState {
  int postLoadRuns = 0;      // PostLoadCallback::proc calls
  int changeMessages = 0;    // REFMSG_CHANGE from the main block
  ParamID lastChanged = -1;  // LastNotifyParamID at the last one
  int lastChangedTab = -1;
  int savedCounter = 0;      // a value of the object's own chunk, saved and loaded
  bool rendererReady = false;  // the class's main descriptor went through initPBlockDesc
};

// The host's command panel as an object's rollouts see it (the argument of
// BeginEditParams): rollouts added and removed as in the material editor,
// and the time the panel edits at. The headless HostMtlEditor serves as
// both. Owned by the host; UI thread.
#pragma once
#include "platform/host/sdk/IMtlParams.h"

class IObjParam : public IMtlParams {
protected:
  ~IObjParam() = default;
};

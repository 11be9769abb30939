// The base of the host's effects (atmospherics, render effects) and render
// elements: a reference target with a name string, which Save writes in
// its own chunk and Load reads back (other chunks are skipped).
// Single-threaded, as the host's scene is.
#pragma once
#include "platform/host/sdk/ReferenceTarget.h"

class SpecialFX : public ReferenceTarget {
public:
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  CStr name;  // the effect's name, as the host's lists show it
};

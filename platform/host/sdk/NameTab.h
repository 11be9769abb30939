// The host's table of names (older scenes keep node lists as one): names
// in order, saved as a 32-bit count and the zero-terminated names. Loading
// checks the count and every name against the chunk it reads. Main thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"

#include <string>
#include <vector>

class ISave;
class ILoad;

class NameTab {
public:
  int Count() const { return int(names.size()); }
  const MCHAR* operator[](int i) const { return names[size_t(i)].c_str(); }
  int AddName(const MCHAR* name) {
    names.emplace_back(name ? name : "");
    return Count() - 1;
  }
  void SetSize(int n) { names.resize(size_t(n < 0 ? 0 : n)); }
  // Into the open chunk.
  IOResult Save(ISave* isave) const;
  // The open chunk's names; IO_ERROR for a count the chunk cannot hold or a name without its end.
  IOResult Load(ILoad* iload);

private:
  std::vector<std::string> names;
};

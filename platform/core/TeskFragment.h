// The core's fragments: what one shading call collects render channels
// into. A Fragment is the core's RenderChannelWriter (the context's
// `channels`); a FragmentManager hands fragments out and takes them back; a
// FragmentList is the chain of fragments one shading call took from its
// manager (the context's `fragmentList` while the call runs), given back
// whole when the call ends.
//
// Threads: a manager and its lists belong to one render thread.
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

using Fragment = RenderChannelWriter;

class FragmentManager {
public:
  // A cleared fragment, or null when none can be made.
  virtual Fragment* newFragment() = 0;
  virtual void releaseFragment(Fragment* fragment) = 0;

protected:
  ~FragmentManager() = default;
};

class FragmentList {
public:
  explicit FragmentList(FragmentManager* manager) : manager(manager) {}
  FragmentList(const FragmentList&) = delete;
  FragmentList& operator=(const FragmentList&) = delete;
  ~FragmentList() { release(); }

  // A cleared fragment of the manager, joined to the chain; null for none.
  Fragment* take() {
    Fragment* f = manager ? manager->newFragment() : nullptr;
    if (!f) return nullptr;
    f->nextFragment = first;
    first = f;
    return f;
  }
  // Every fragment of the chain back to the manager; the chain is empty.
  void release() {
    while (Fragment* f = first) {
      first = f->nextFragment;
      f->nextFragment = nullptr;
      manager->releaseFragment(f);
    }
  }

  FragmentManager* manager;
  Fragment* first = nullptr;
};

}  // namespace TUtils

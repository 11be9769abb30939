// The empty base of the back end's tree nodes, acceptors and visitors: none
// of them is ever copied (a node owns its children and acceptor, an acceptor
// points at its node).
#pragma once

namespace quarn {

class NonCopyable {
public:
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;

protected:
  NonCopyable() = default;
  ~NonCopyable() = default;
};

}  // namespace quarn

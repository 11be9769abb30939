// The running control identifiers of one host library's parameter blocks:
// each block takes as many consecutive identifiers as it declares controls
// that are not fixed, in the order the library builds its blocks. A library
// keeps one counter, constant-initialised (constinit), so that the static
// block descriptors may take from it while they are built at load, and
// starts it above every fixed identifier its dialog procedures address, so
// that no two controls of one dialog share an identifier. Main thread.
#pragma once

class ControlIdCounter {
public:
  constexpr explicit ControlIdCounter(int first) : nextId(first) {}
  // The first of n consecutive identifiers, which no later take hands out again.
  int take(int n) {
    const int first = nextId;
    nextId += n;
    return first;
  }
  int next() const { return nextId; }

private:
  int nextId;
};

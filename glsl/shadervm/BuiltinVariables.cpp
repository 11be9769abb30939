/*
 * Maps a built-in variable id to the record that says how its value is served. The lookup tries
 * the runs of consecutive ids first, then a switch for the single ones, and a small builder for
 * each kind fills in the record. It keeps no state, so an id gives the same record on every call.
 * The binding indices must agree with the order of kBindingBuiltinIds.
 */
#include "glsl/shadervm/BuiltinVariables.h"

namespace shadervm {

namespace {

using K = BuiltinVariableKind;

constexpr int kFirstBindingOffset = 72;

BuiltinVariable startup(int offset) { return {K::Startup, uint8_t(offset), 0, 0, false, false}; }
BuiltinVariable slot(int s, bool indexStack) { return {K::Slot, 0, uint8_t(s), 0, false, indexStack}; }
// Turns a header byte offset into a binding index: id 433 has offset 124, so (124 - 72) / 4 = 13,
// the entry of kBindingBuiltinIds that holds 433.
BuiltinVariable bound(int headerOffset, int s, bool arrayCount, bool indexStack) {
  return {K::Bound, 0, uint8_t(s), uint8_t((headerOffset - kFirstBindingOffset) / 4), arrayCount, indexStack};
}

}  // namespace

BuiltinVariable builtinVariable(uint16_t id) {
  // Runs of consecutive ids served by consecutive slots (or bindings).
  if (id >= 259 && id <= 262) return slot(58 + (id - 259), false);
  // Slot 62 is left out between this run and the one before because id 279 uses it.
  if (id >= 263 && id <= 266) return slot(63 + (id - 263), false);
  if (id >= 382 && id <= 395) return slot(4 + (id - 382), true);
  if (id >= 432 && id <= 435) return bound(120 + 4 * (id - 432), 26 + (id - 432), true, true);
  if (id >= 436 && id <= 439) return bound(104 + 4 * (id - 436), 30 + (id - 436), true, true);
  if (id >= 440 && id <= 448) return bound(136 + 4 * (id - 440), 34 + (id - 440), true, true);
  switch (id) {
    case 258: return startup(8);
    case 279: return slot(62, false);
    case 280: return slot(67, false);
    case 281: return startup(20);
    case 282: return startup(24);
    case 283: return slot(68, false);
    case 284: return slot(69, false);
    case 285: return startup(28);
    case 306: return bound(184, 70, false, false);
    case 307: return slot(71, false);
    case 308: return slot(72, false);
    case 309: return bound(188, 73, true, true);
    case 310: return bound(192, 74, true, true);
    case 397: return bound(72, 18, false, true);
    case 399: return bound(76, 19, false, true);
    case 401: return bound(80, 20, false, true);
    case 402: return bound(84, 21, false, true);
    case 405: return bound(88, 22, false, true);
    case 407: return bound(92, 23, false, true);
    case 408: return bound(96, 24, false, true);
    case 411: return bound(100, 25, false, true);
    case 412: return slot(43, false);
    case 413: return slot(44, false);
    case 415: return slot(46, true);
    case 416: return slot(3, true);
    case 417: return slot(2, false);
    case 450: return bound(172, 45, true, true);
    default: return {};
  }
}

}  // namespace shadervm

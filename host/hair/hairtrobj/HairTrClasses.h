// The identifiers the hair loader knows the host's hair system and its own
// class by.
#pragma once
#include "platform/host/sdk/HostTypes.h"

namespace hairtr {

inline Class_ID hairTrObjectClass() { return Class_ID(0x5D9D41E5, 0x6FA326D7); }
inline Class_ID hairObjectClass() { return Class_ID(0x3B206C9C, 0x6EDF4FA0); }
inline Class_ID hairModifierClass() { return Class_ID(0x08D69A9A, 0x1C3BCF66); }
inline Class_ID hairEffectClass() { return Class_ID(0x3AE606B9, 0x141D4589); }
inline Interface_ID hairInterfaceID() { return Interface_ID(0x4AA37035, 0x0F3A686D); }
inline Interface_ID helperNodeInterfaceID() { return Interface_ID(0x44E025F8, 0x6B071E44); }

}  // namespace hairtr

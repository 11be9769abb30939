// The name chunk that named host objects (materials, texture maps, effects)
// save beside their other chunks: the text as a zero-terminated string.
#pragma once
#include "platform/host/sdk/CStr.h"
#include "platform/host/sdk/HostTypes.h"

class ISave;
class ILoad;

constexpr USHORT kNameChunk = 0x1000;

// Writes the name in its chunk; the writer's result.
IOResult saveNameChunk(ISave* isave, const CStr& name);
// Reads the chunks of the current level, the name from its chunk (the
// others are skipped); the first failure, else IO_OK.
IOResult loadNameChunk(ILoad* iload, CStr& name);

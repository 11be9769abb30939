// One frame's hair export: the hair data file's path (the host directory
// 29, a backslash and "teskhair.dra", built once into a 260-character
// buffer; a directory too long for it is one message box and no export
// while the plug-in stays loaded), its folders made from the shortest
// prefix up, the host hair system's ExportDRA through its published
// interface, and the flag that keeps it to once a frame over all helper
// objects. Process-wide; frameBegin and frameEnd come one after another on
// the render thread, and a process-wide lock guards flag and export even so.
#pragma once
#include "platform/host/sdk/HostTypes.h"

namespace hairtr {

constexpr int draPathSize = 260;
constexpr int hostDirForExport = 29;
constexpr int defaultExportMode = 5;

// The path, or null when it does not fit (the message shown once).
const char* getDRAPath();
// Makes each missing folder of the path's directory, shortest first,
// stopping at the first that cannot be made.
void makePathDirectories(const char* path);
// The hair effect's parameter 13, or 5 without the effect or its block.
int exportMode();
// ExportDRA(path, t, mode) through the hair system's interface; failures
// are message boxes.
bool exportDRAViaFP(const char* path, TimeValue t, int mode);
// Algorithm of a frame's start: the path, setDRA, the export, once a frame.
void exportFrame(TimeValue t);
// Clears the once-a-frame flag.
void frameEnded();

}  // namespace hairtr

// Checks a plug-in library file before the dynamic loader maps it: the loader
// trusts the file's headers for sizes and offsets, so a truncated copy (an
// interrupted copy, a full disk) or damaged headers crash the process inside
// dlopen, and a pipe or device would block it. Only a regular file holding a
// complete ELF shared object of this machine passes: the header, the program
// headers, every segment's file range and the section headers inside the file,
// the loadable segments in order without overlap, and the dynamic section and
// the tables it names as ElfDynamicCheck.h says. Any thread; no state.
#pragma once
#include <string>

// True when `path` may be handed to dlopen; else false with the reason in `why`.
bool checkLibraryFile(const char* path, std::string& why);

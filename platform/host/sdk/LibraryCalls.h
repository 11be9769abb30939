// The Windows library and folder calls the host plug-ins make, on POSIX:
// LoadLibraryA, GetModuleHandleA, GetProcAddress and FreeLibrary on dlopen
// (RTLD_NOLOAD for GetModuleHandleA), dlsym (a decorated name's '@' as
// '$', which an ELF symbol can carry) and dlclose; CreateDirectoryA
// on mkdir. A name ending in ".dll" means the ".so" of that name, and a
// backslash is a folder separator. A bare name is looked for in the
// calling host library's own folder first (this file is compiled into each
// host library, so that folder is the library's), then through the
// system's search, which never looks in the working folder: a library
// planted there under the same name is not loaded. CreateDirectoryA makes
// one folder whose parent exists (FALSE otherwise, or when it exists).
// Any thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"

#include <string>

using HMODULE = void*;
using FARPROC = void*;

HMODULE LoadLibraryA(const char* name);
HMODULE GetModuleHandleA(const char* name);
FARPROC GetProcAddress(HMODULE module, const char* symbol);
BOOL FreeLibrary(HMODULE module);
BOOL CreateDirectoryA(const char* path, void* security);
// The loader here sends a library no thread notifications at all, so there
// is nothing to switch off: TRUE for a module handle, FALSE for null.
BOOL DisableThreadLibraryCalls(HMODULE module);

// The folder of the calling host library itself (empty when unknown): a
// library that binds a companion by path rather than by bare name.
std::string ownLibraryFolder();

// LoadLibraryA's search with `folder` standing for the calling library's
// own folder (LoadLibraryA passes that folder).
HMODULE loadLibraryBeside(const std::string& folder, const char* name);

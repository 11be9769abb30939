// Loads a library file once in a short-lived child process before the caller
// loads it: a damaged library can crash inside dlopen in its own code (its
// relocations, its constructors), or later in its first calls or its
// destructors, which no check of its headers can see.
// The child forks from the caller, so it has the same libraries loaded and
// the same search paths, and the loader sees what the caller's would; it
// reports through its exit status and says nothing (its standard error goes
// to /dev/null). A file that loaded in a child is remembered in a per-user
// cache by its path, device, inode, size and modification time, so a program
// started again and again forks once per library file, not once per start.
//
// The cache is the file "library-probes" in $XDG_CACHE_HOME/tesk, else
// $HOME/.cache/tesk, else /tmp/tesk-probe-<uid> (a folder the user owns,
// mode 0700); a cache that cannot be read or written costs only the forks.
// Call from the thread that loads plug-ins, while no other thread loads one
// (the child takes the loader's lock).
#pragma once
#include <string>

// True when loading `path` in a child did not crash or hang (or a child did
// so before for the same file): dlopen may be tried in this process, which
// then reports the loader's own error for a file it refuses. False with the
// reason in `why` ("crashed while loading in a separate process (signal 11,
// Segmentation fault)", ...) when the child died, failed or took longer than
// `timeoutSeconds`.
// In the child, `use` (when given) runs on the loaded library's handle before
// it is closed again, so that what the caller does with it first (its
// descriptors) and the unload (its destructors) run there too.
bool probeLibraryLoad(const char* path, std::string& why, void (*use)(void* handle) = nullptr,
                      double timeoutSeconds = 60);

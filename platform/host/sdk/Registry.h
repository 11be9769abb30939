// The Windows registry calls as host libraries make them, over the machine
// registry stand-in (platform/registry/: hive files under the root that
// TESK_REGISTRY_ROOT names). Keys open under HKEY_LOCAL_MACHINE or
// HKEY_CURRENT_USER; a root folder that refuses writes makes RegCreateKeyExA
// and RegSetValueExA answer ERROR_ACCESS_DENIED, as the machine's keys do
// without administrator rights. Compiled into each host library, as the
// system's calls are; the handles are the caller's until RegCloseKey. Any
// thread (each call reads or writes the hive file whole).
#pragma once
#include "platform/host/sdk/WindowTypes.h"

struct HostRegistryKey;
using HKEY = HostRegistryKey*;
using LSTATUS = long;
using REGSAM = DWORD;

HKEY hostRegistryRoot(int which);
#define HKEY_CURRENT_USER hostRegistryRoot(1)
#define HKEY_LOCAL_MACHINE hostRegistryRoot(2)

constexpr LSTATUS ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2, ERROR_ACCESS_DENIED = 5, ERROR_INVALID_HANDLE = 6,
                  ERROR_MORE_DATA = 234;
constexpr DWORD REG_SZ = 1, REG_DWORD = 4;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001, KEY_SET_VALUE = 0x0002, KEY_READ = 0x20019, KEY_WRITE = 0x20006,
                 KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0, REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2;

// ERROR_FILE_NOT_FOUND when the key does not exist.
LSTATUS RegOpenKeyExA(HKEY root, const char* subKey, DWORD options, REGSAM access, HKEY* result);
// Opens the key for writing (created at its first value when missing).
LSTATUS RegCreateKeyExA(HKEY root, const char* subKey, DWORD reserved, char* className, DWORD options, REGSAM access,
                        void* security, HKEY* result, DWORD* disposition);
// The value's type and bytes; ERROR_MORE_DATA (with the size needed) when `data` is too small.
LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, unsigned char* data, DWORD* size);
LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const unsigned char* data, DWORD size);
LSTATUS RegCloseKey(HKEY key);

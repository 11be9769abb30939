/*
 * Each registry call makes its own MachineRegistry and asks it for one thing, so the only thing
 * carried from call to call is the handle. A handle is a hive and a full path: opening or creating
 * joins the parent's path with the subkey, and the value calls pass both on. The two roots are
 * static objects, while opened keys are heap objects that RegCloseKey frees.
 */
#include "platform/host/sdk/Registry.h"

#include "platform/registry/MachineRegistry.h"

#include <cstring>
#include <string>

struct HostRegistryKey {
  TUtils::RegistryHive hive;
  std::string path;  // empty for a root
  bool root;
};

namespace {

HostRegistryKey currentUser{TUtils::RegistryHive::CurrentUser, "", true};
HostRegistryKey localMachine{TUtils::RegistryHive::LocalMachine, "", true};

// The backslash goes in only when both parts have text: A and B give A\B, a root and B give B, and
// a null subkey names the key itself.
std::string pathUnder(HKEY root, const char* subKey) {
  std::string sub = subKey ? subKey : "";
  if (root->path.empty()) return sub;
  return sub.empty() ? root->path : root->path + "\\" + sub;
}

}  // namespace

HKEY hostRegistryRoot(int which) { return which == 1 ? &currentUser : &localMachine; }

LSTATUS RegOpenKeyExA(HKEY root, const char* subKey, DWORD, REGSAM, HKEY* result) {
  if (!root || !result) return ERROR_INVALID_HANDLE;
  *result = nullptr;
  const std::string path = pathUnder(root, subKey);
  std::string message;
  if (!TUtils::MachineRegistry().hasKey(root->hive, path, message)) return ERROR_FILE_NOT_FOUND;
  *result = new HostRegistryKey{root->hive, path, false};
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY root, const char* subKey, DWORD, char*, DWORD, REGSAM, void*, HKEY* result,
                        DWORD* disposition) {
  if (!root || !result) return ERROR_INVALID_HANDLE;
  *result = nullptr;
  const TUtils::MachineRegistry registry;
  std::string why;
  if (!registry.canWrite(why)) return ERROR_ACCESS_DENIED;
  const std::string path = pathUnder(root, subKey);
  // The disposition reports whether the key exists at this moment; the key is not written here,
  // its path only goes into the handle.
  if (disposition) *disposition = registry.hasKey(root->hive, path, why) ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = new HostRegistryKey{root->hive, path, false};
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, unsigned char* data, DWORD* size) {
  if (!key) return ERROR_INVALID_HANDLE;
  std::string message;
  const auto value = TUtils::MachineRegistry().getValue(key->hive, key->path, name ? name : "", message);
  if (!value) return ERROR_FILE_NOT_FOUND;
  if (type) *type = value->type;
  // The capacity is read before size is overwritten with the needed length. For a 10-byte value
  // and a 4-byte buffer, size becomes 10, nothing is copied and ERROR_MORE_DATA is returned.
  const DWORD have = size ? *size : 0;
  if (size) *size = DWORD(value->data.size());
  if (!data) return ERROR_SUCCESS;
  if (have < value->data.size()) return ERROR_MORE_DATA;
  std::memcpy(data, value->data.data(), value->data.size());
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const unsigned char* data, DWORD size) {
  if (!key || (!data && size)) return ERROR_INVALID_HANDLE;
  TUtils::RegistryValue value{type, std::string(reinterpret_cast<const char*>(data), size)};
  std::string why;
  if (!TUtils::MachineRegistry().setValue(key->hive, key->path, name ? name : "", value, why)) return ERROR_ACCESS_DENIED;
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  if (!key) return ERROR_INVALID_HANDLE;
  // Roots have static storage and must not be deleted, so closing one just succeeds.
  if (!key->root) delete key;
  return ERROR_SUCCESS;
}

// A fake OpenCL runtime for the tests of the OpenCL device chooser: an
// installable client driver that the machine's real ICD loader finds through
// an .icd file (OCL_ICD_VENDORS) and whose platforms, devices, unreadable
// names and error codes come from the description file that the variable
// TESK_FAKE_OPENCL names, read once, when the loader first asks for the
// platforms. It answers only the queries of platforms and devices (with what
// the loader itself asks: extensions, ICD suffix, version); nothing else.
//
// Description, one statement a line ('#' starts a comment):
//   platform <name>            a platform; what follows belongs to it
//   platform-name-error <code> its CL_PLATFORM_NAME query fails with code
//   cpu <name> | gpu <name>    a device of that type
//   cpu-name-error <code>      a device of that type whose CL_DEVICE_NAME
//   gpu-name-error <code>        query fails with code
//   cpu-count-error <code>     the platform's device count query of that
//   gpu-count-error <code>       type fails with code (after giving the count)
//   cpu-list-error <code>      the query filling the device list of that
//   gpu-list-error <code>        type fails with code
// A missing or unreadable file describes a machine without platforms.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>
#include <CL/cl_icd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

struct _cl_platform_id {
  cl_icd_dispatch* dispatch;
  std::string name;
  cl_int nameError = CL_SUCCESS;
  cl_int countError[2] = {CL_SUCCESS, CL_SUCCESS};  // CPU, GPU
  cl_int listError[2] = {CL_SUCCESS, CL_SUCCESS};
};

struct _cl_device_id {
  cl_icd_dispatch* dispatch;
  _cl_platform_id* platform;
  cl_device_type type;
  std::string name;
  cl_int nameError = CL_SUCCESS;
};

namespace {

constexpr const char* kDescriptionVariable = "TESK_FAKE_OPENCL";
constexpr const char* kExtensions = "cl_khr_icd";
constexpr const char* kSuffix = "FAKE";
constexpr const char* kVersion = "OpenCL 1.2 fake";

cl_icd_dispatch dispatchTable;
// Stable addresses: the loader and the program keep the handles.
std::deque<_cl_platform_id> platforms;
std::deque<_cl_device_id> devices;
std::once_flag described;

int typeSlot(cl_device_type type) { return type == CL_DEVICE_TYPE_CPU ? 0 : 1; }

cl_int CL_API_CALL getPlatformInfo(cl_platform_id, cl_platform_info, size_t, void*, size_t*);
cl_int CL_API_CALL getPlatformIDs(cl_uint, cl_platform_id*, cl_uint*);
cl_int CL_API_CALL getDeviceIDs(cl_platform_id, cl_device_type, cl_uint, cl_device_id*, cl_uint*);
cl_int CL_API_CALL getDeviceInfo(cl_device_id, cl_device_info, size_t, void*, size_t*);

void readDescription() {
  dispatchTable.clGetPlatformIDs = getPlatformIDs;
  dispatchTable.clGetPlatformInfo = getPlatformInfo;
  dispatchTable.clGetDeviceIDs = getDeviceIDs;
  dispatchTable.clGetDeviceInfo = getDeviceInfo;
  const char* path = std::getenv(kDescriptionVariable);
  if (!path) return;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    const cl_int code = cl_int(std::atoi(rest.c_str()));
    if (word == "platform") {
      platforms.emplace_back();
      platforms.back().dispatch = &dispatchTable;
      platforms.back().name = rest;
      continue;
    }
    if (platforms.empty()) continue;  // a device needs its platform
    _cl_platform_id& p = platforms.back();
    const cl_device_type type = word.rfind("cpu", 0) == 0 ? CL_DEVICE_TYPE_CPU : CL_DEVICE_TYPE_GPU;
    if (word == "platform-name-error") {
      p.nameError = code;
    } else if (word == "cpu" || word == "gpu") {
      devices.push_back({&dispatchTable, &p, type, rest});
    } else if (word == "cpu-name-error" || word == "gpu-name-error") {
      devices.push_back({&dispatchTable, &p, type, "", code});
    } else if (word == "cpu-count-error" || word == "gpu-count-error") {
      p.countError[typeSlot(type)] = code;
    } else if (word == "cpu-list-error" || word == "gpu-list-error") {
      p.listError[typeSlot(type)] = code;
    }
  }
}

cl_int answerText(const std::string& text, size_t size, void* value, size_t* sizeRet) {
  if (sizeRet) *sizeRet = text.size() + 1;
  if (value) {
    if (size < text.size() + 1) return CL_INVALID_VALUE;
    std::memcpy(value, text.c_str(), text.size() + 1);
  }
  return CL_SUCCESS;
}

bool knownPlatform(cl_platform_id platform) {
  return std::any_of(platforms.begin(), platforms.end(), [&](const _cl_platform_id& p) { return &p == platform; });
}

cl_int CL_API_CALL getPlatformIDs(cl_uint numEntries, cl_platform_id* out, cl_uint* numPlatforms) {
  std::call_once(described, readDescription);
  if (out && numEntries == 0) return CL_INVALID_VALUE;
  if (numPlatforms) *numPlatforms = cl_uint(platforms.size());
  if (platforms.empty()) return CL_PLATFORM_NOT_FOUND_KHR;
  for (cl_uint i = 0; out && i < numEntries && i < platforms.size(); i++) out[i] = &platforms[i];
  return CL_SUCCESS;
}

cl_int CL_API_CALL getPlatformInfo(cl_platform_id platform, cl_platform_info name, size_t size, void* value,
                                   size_t* sizeRet) {
  if (!knownPlatform(platform)) return CL_INVALID_PLATFORM;
  switch (name) {
  case CL_PLATFORM_NAME:
    if (platform->nameError != CL_SUCCESS) return platform->nameError;
    return answerText(platform->name, size, value, sizeRet);
  case CL_PLATFORM_VENDOR: return answerText("Tesk tests", size, value, sizeRet);
  case CL_PLATFORM_PROFILE: return answerText("FULL_PROFILE", size, value, sizeRet);
  case CL_PLATFORM_VERSION: return answerText(kVersion, size, value, sizeRet);
  case CL_PLATFORM_EXTENSIONS: return answerText(kExtensions, size, value, sizeRet);
  case CL_PLATFORM_ICD_SUFFIX_KHR: return answerText(kSuffix, size, value, sizeRet);
  default: return CL_INVALID_VALUE;
  }
}

cl_int CL_API_CALL getDeviceIDs(cl_platform_id platform, cl_device_type type, cl_uint numEntries, cl_device_id* out,
                                cl_uint* numDevices) {
  if (!knownPlatform(platform)) return CL_INVALID_PLATFORM;
  if (out && numEntries == 0) return CL_INVALID_VALUE;
  std::vector<cl_device_id> found;
  for (_cl_device_id& d : devices)
    if (d.platform == platform && (d.type & type)) found.push_back(&d);
  if (numDevices) *numDevices = cl_uint(found.size());
  // An injected failure comes after the count is written, as from a runtime
  // that fails half-way.
  if (type == CL_DEVICE_TYPE_CPU || type == CL_DEVICE_TYPE_GPU) {
    const cl_int injected = out ? platform->listError[typeSlot(type)] : platform->countError[typeSlot(type)];
    if (injected != CL_SUCCESS) return injected;
  }
  if (found.empty()) return CL_DEVICE_NOT_FOUND;
  for (cl_uint i = 0; out && i < numEntries && i < found.size(); i++) out[i] = found[i];
  return CL_SUCCESS;
}

cl_int CL_API_CALL getDeviceInfo(cl_device_id device, cl_device_info name, size_t size, void* value,
                                 size_t* sizeRet) {
  if (std::none_of(devices.begin(), devices.end(), [&](const _cl_device_id& d) { return &d == device; }))
    return CL_INVALID_DEVICE;
  switch (name) {
  case CL_DEVICE_NAME:
    if (device->nameError != CL_SUCCESS) return device->nameError;
    return answerText(device->name, size, value, sizeRet);
  case CL_DEVICE_TYPE:
    if (sizeRet) *sizeRet = sizeof(cl_device_type);
    if (value) {
      if (size < sizeof(cl_device_type)) return CL_INVALID_VALUE;
      std::memcpy(value, &device->type, sizeof(cl_device_type));
    }
    return CL_SUCCESS;
  case CL_DEVICE_VERSION: return answerText(kVersion, size, value, sizeRet);
  default: return CL_INVALID_VALUE;
  }
}

}  // namespace

// What the loader looks up in a driver by name.
extern "C" {
__attribute__((visibility("default"))) cl_int CL_API_CALL clIcdGetPlatformIDsKHR(cl_uint n, cl_platform_id* p,
                                                                                  cl_uint* count) {
  return getPlatformIDs(n, p, count);
}
__attribute__((visibility("default"))) cl_int CL_API_CALL clGetPlatformInfo(cl_platform_id p, cl_platform_info n,
                                                                             size_t s, void* v, size_t* r) {
  return getPlatformInfo(p, n, s, v, r);
}
__attribute__((visibility("default"))) void* CL_API_CALL clGetExtensionFunctionAddress(const char* name) {
  if (std::strcmp(name, "clIcdGetPlatformIDsKHR") == 0) return reinterpret_cast<void*>(&clIcdGetPlatformIDsKHR);
  return nullptr;
}
}

/*
 * Holds one platform's devices of one type and converts them to and from an entry of the selection
 * string. A group is filled either by init followed by readDevices, or by parse, which finds the
 * platform by name and calls readDevices itself. The identifiers, names and flags run parallel:
 * position d means the same device in each, and deviceCount is their common length.
 */
#include "tools/oclselect/OCLDeviceGroup.h"

#include "tools/oclselect/SelectionTokens.h"

#include <cstring>

namespace TUtils {

namespace {

constexpr size_t kPlatformNameBytes = 1024;
constexpr size_t kDeviceNameBytes = 512;

}  // namespace

int readPlatformName(cl_platform_id platform, std::string& name) {
  char buffer[kPlatformNameBytes] = {};
  const cl_int error = clGetPlatformInfo(platform, CL_PLATFORM_NAME, sizeof buffer, buffer, nullptr);
  if (error != CL_SUCCESS) return error;
  // Forces an end to the text, so the copy into the string cannot run past the buffer.
  buffer[sizeof buffer - 1] = 0;  // the runtime's text, whatever it wrote
  name = buffer;
  return CL_SUCCESS;
}

int OCLDeviceGroup::init(cl_platform_id platform, cl_device_type type, int groupIndex) {
  platformId = platform;
  deviceType = type;
  index = groupIndex;
  deviceCount = 0;
  std::string name;
  const int error = readPlatformName(platform, name);
  if (error != CL_SUCCESS) return error;
  platformName = name;
  typeText = type == CL_DEVICE_TYPE_CPU ? "CPU" : type == CL_DEVICE_TYPE_GPU ? "GPU" : "unknown";
  return CL_SUCCESS;
}

int OCLDeviceGroup::readDevices() {
  deviceCount = 0;
  deviceIds.clear();
  deviceNames.clear();
  enabled.clear();
  cl_uint count = 0;
  const cl_int error = clGetDeviceIDs(platformId, deviceType, 0, nullptr, &count);
  // OpenCL reports a platform without devices of this type as CL_DEVICE_NOT_FOUND. Here that is an
  // ordinary empty group, so enumeration can go on.
  if (error == CL_DEVICE_NOT_FOUND || count == 0) return CL_SUCCESS;
  if (error != CL_SUCCESS) return error;
  std::vector<cl_device_id> ids(count);
  const cl_int listError = clGetDeviceIDs(platformId, deviceType, count, ids.data(), nullptr);
  if (listError != CL_SUCCESS) return listError;
  // The members are filled only after the list query succeeded; a failure before this leaves the
  // group empty.
  deviceCount = count;
  deviceIds = std::move(ids);
  enabled.assign(count, 1);
  for (cl_device_id device : deviceIds) {
    char buffer[kDeviceNameBytes] = {};
    const cl_int nameError = clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof buffer, buffer, nullptr);
    buffer[sizeof buffer - 1] = 0;
    // A device whose name cannot be read still gets an entry, which keeps the names in step with
    // the identifiers and flags.
    deviceNames.push_back(nameError == CL_SUCCESS ? buffer : kUnknownDeviceName);
  }
  return CL_SUCCESS;
}

std::string OCLDeviceGroup::toString() const {
  std::string text = "{";
  text += platformName;
  text += ',';
  text += typeText;
  for (cl_uint d = 0; d < deviceCount; d++) {
    text += ',';
    text += std::to_string(enabled[d]);
  }
  text += '}';
  return text;
}

bool OCLDeviceGroup::parse(const std::vector<std::string>& tokens, size_t first, size_t last,
                           const std::vector<std::string>& platformNames,
                           const std::vector<cl_platform_id>& platformIds) {
  // For "{A,GPU,1,0};" the tokens are A, GPU, 1, 0 and ";", so first is 0, last is 4 and the flags
  // start at 2. The caller must pass last no smaller than first, or the unsigned difference wraps.
  if (last - first < 2) return false;
  const std::string& name = tokens[first];
  const std::string& type = tokens[first + 1];
  if (type != "CPU" && type != "GPU") return false;
  // When two platforms share a name, the first one is taken.
  size_t p = 0;
  while (p < platformNames.size() && platformNames[p] != name) p++;
  if (p == platformNames.size() || p >= platformIds.size()) return false;
  platformId = platformIds[p];
  platformName = name;
  typeText = type;
  deviceType = type == "CPU" ? CL_DEVICE_TYPE_CPU : CL_DEVICE_TYPE_GPU;
  if (readDevices() != CL_SUCCESS) return false;
  // The flags run on into the entry's ";", which is no integer: too few flags
  // fail the entry.
  for (cl_uint d = 0; d < deviceCount; d++) {
    const size_t at = first + 2 + d;
    if (at > last) return false;
    const auto [value, ok] = parseInteger(tokens[at]);
    if (!ok) return false;
    // Any nonzero integer counts as enabled, so the flags stay 0 or 1.
    enabled[d] = value != 0 ? 1 : 0;
  }
  return true;
}

}  // namespace TUtils

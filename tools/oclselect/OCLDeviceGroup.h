// The OpenCL devices of one type (CPU or GPU) on one platform: their
// identifiers and names in the runtime's order, one enabled flag per device
// (1: the GPU render server may use it), and the group's entry of the
// device-selection string. A new group has no devices and empty texts; the
// group owns its arrays. Used on the chooser's main thread.
#pragma once
#include "tools/oclselect/OpenCLQueries.h"

#include <string>
#include <vector>

namespace TUtils {

inline constexpr const char* kUnknownDeviceName = "UNKNOWN NAME";

class OCLDeviceGroup {
public:
  // Sets the platform, type and index, no devices yet; reads the platform's
  // name and sets typeText ("CPU", "GPU", "unknown"). 0, or the error of the
  // name query (name and type text then stay as they were).
  int init(cl_platform_id platform, cl_device_type type, int groupIndex);
  // Reads the group's devices, every one enabled; 0 also when the platform
  // has none of the type, else the OpenCL error.
  int readDevices();
  // The group's entry of the selection string, without its ";":
  // "{" name "," type ["," flag ...] "}".
  std::string toString() const;
  // Fills this fresh group from the entry tokens[first..last] (last is the
  // position of its ";"): the platform must be one of `platformNames`
  // (whose identifiers `platformIds` holds in the same order), the type
  // "CPU" or "GPU", and there must be an integer flag for every device the
  // platform has of that type (further flags are ignored).
  bool parse(const std::vector<std::string>& tokens, size_t first, size_t last,
             const std::vector<std::string>& platformNames, const std::vector<cl_platform_id>& platformIds);

  cl_uint deviceCount = 0;
  std::vector<cl_device_id> deviceIds;
  cl_platform_id platformId = nullptr;
  std::vector<std::string> deviceNames;
  std::vector<int> enabled;
  std::string platformName;
  std::string typeText;
  cl_device_type deviceType = 0;
  int index = 0;
};

// The CL_PLATFORM_NAME of `platform` (read into a buffer of 1024 bytes), or
// the query's error.
int readPlatformName(cl_platform_id platform, std::string& name);

}  // namespace TUtils

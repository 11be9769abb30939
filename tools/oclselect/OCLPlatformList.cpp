/*
 * Keeps the model behind the check list. enumerate asks the OpenCL runtime and appends two groups
 * per platform, fillCheckList turns their devices into items and records where each came from, and
 * setDeviceEnabled follows that record back to a flag. The calls therefore belong in that order.
 */
#include "tools/oclselect/OCLPlatformList.h"

#include <cstdio>

namespace TUtils {

OCLPlatformList::~OCLPlatformList() {
  for (int g = 0; g < groups.count(); g++) delete groups[g];
}

OCLDeviceGroup& OCLPlatformList::appendGroup() {
  OCLDeviceGroup* group = new OCLDeviceGroup;
  // The table owns the group before it is initialized, so the destructor frees it even when a
  // later query fails.
  groups.append(group);
  return *group;
}

// The count query's error is also handed out separately, so that parseSelection can tell it from a
// failed identifier query. The groups are not touched.
int OCLPlatformList::queryPlatforms(cl_int& countError) {
  countError = clGetPlatformIDs(0, nullptr, &platformCount);
  if (countError != CL_SUCCESS) return countError;
  platformIds.assign(platformCount, nullptr);
  // Asking OpenCL for zero identifiers is an error, so a machine without platforms ends here.
  if (platformCount == 0) return CL_SUCCESS;
  return clGetPlatformIDs(platformCount, platformIds.data(), nullptr);
}

int OCLPlatformList::enumerate(std::ostream& log) {
  platformCount = 0;
  const cl_int countError = clGetPlatformIDs(0, nullptr, &platformCount);
  if (countError != CL_SUCCESS) return countError;
  log << "Found " << platformCount << " platforms;" << std::endl;
  platformIds.assign(platformCount, nullptr);
  if (platformCount > 0) {
    const cl_int idError = clGetPlatformIDs(platformCount, platformIds.data(), nullptr);
    if (idError != CL_SUCCESS) return idError;
  }
  log << "Acquired info for " << platformCount << " platforms;" << std::endl;
  const int result = readGroups();
  std::fflush(stdout);  // the trace stays ahead of what the caller prints next
  return result;
}

int OCLPlatformList::readGroups() {
  for (cl_uint i = 0; i < platformCount; i++) {
    std::printf("I = %d\n", int(i));
    OCLDeviceGroup& cpu = appendGroup();
    // The group is already in the table, so count - 1 is its own position: starting from an empty
    // table, the second platform gets 2 for CPU and 3 for GPU.
    const int err1 = cpu.init(platformIds[i], CL_DEVICE_TYPE_CPU, groups.count() - 1);
    std::printf("CPU PLATFORM NAME = %s\nERR1 = %d\n", cpu.platformName.c_str(), err1);
    if (err1 != CL_SUCCESS) return err1;
    const int err2 = cpu.readDevices();
    std::printf("ERR2 = %d\n", err2);
    if (err2 != CL_SUCCESS) return err2;
    OCLDeviceGroup& gpu = appendGroup();
    const int err3 = gpu.init(platformIds[i], CL_DEVICE_TYPE_GPU, groups.count() - 1);
    std::printf("GPU PLATFORM NAME = %s\nERR3 = %d\n", gpu.platformName.c_str(), err3);
    if (err3 != CL_SUCCESS) return err3;
    const int err4 = gpu.readDevices();
    std::printf("ERR4 = %d\n", err4);
    if (err4 != CL_SUCCESS) return err4;
  }
  return CL_SUCCESS;
}

void OCLPlatformList::fillCheckList(CheckListItems& list) {
  for (int g = 0; g < groups.count(); g++) {
    const OCLDeviceGroup& group = *groups[g];
    for (cl_uint d = 0; d < group.deviceCount; d++) {
      const int item = list.appendItem(group.platformName + " " + group.deviceNames[d]);
      if (group.enabled[d] != 0) list.checkItem(item, true);
      // If group 0 is empty and group 1 has two devices, items 0 and 1 map to (1,0) and (1,1).
      // Entries are only appended, so positions match when the list and the map both start empty.
      itemMap.emplace_back(group.index, int(d));
    }
  }
}

void OCLPlatformList::setDeviceEnabled(int item, bool checked) {
  // The position is not checked; it must be one that fillCheckList recorded.
  const auto [g, d] = itemMap[size_t(item)];
  groups[g]->enabled[size_t(d)] = checked ? 1 : 0;
}

int OCLPlatformList::totalDevices() const {
  int total = 0;
  for (int g = 0; g < groups.count(); g++) total += int(groups[g]->deviceCount);
  return total;
}

}  // namespace TUtils

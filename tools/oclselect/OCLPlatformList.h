// The machine's OpenCL platforms and devices as the chooser shows them: two
// device groups per platform (CPU first, then GPU) in the table `groups`,
// where group k has index k; the item map ties each check-list item of the
// chooser to its (group, device); and the device-selection string built from
// the groups and read back into them.
//
// Selection string: one entry per group, "{" platform name "," type
// ["," flag ...] "}" ";", flags 1 (used) or 0 in the runtime's device order.
// Reading cuts the text into tokens at ",", "{" and "}"; a token that is
// exactly ";" ends an entry; malformed or unknown entries are skipped.
//
// Owns its groups (deleted with the list). Only the four OpenCL queries are
// used; no context is made. The chooser's main thread only.
#pragma once
#include "framework/base/Table.h"
#include "tools/oclselect/OCLDeviceGroup.h"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace TUtils {

// What fillCheckList fills: the chooser's check list, one item per device.
class CheckListItems {
public:
  virtual ~CheckListItems() = default;
  // Appends an item; answers its position.
  virtual int appendItem(const std::string& text) = 0;
  virtual void checkItem(int position, bool checked) = 0;
};

// parseSelection's results.
enum SelectionResult : int {
  SELECTION_OK = 0,
  SELECTION_MISSING_SEMICOLON = -1,
  SELECTION_PLATFORM_NAME_UNREADABLE = -2,
  SELECTION_EMPTY = -3,
  SELECTION_NO_PLATFORMS = -4,
};

class OCLPlatformList {
public:
  static constexpr int kGroupTableStep = 100;

  OCLPlatformList() = default;
  OCLPlatformList(const OCLPlatformList&) = delete;
  OCLPlatformList& operator=(const OCLPlatformList&) = delete;
  ~OCLPlatformList();

  // Reads every platform and its two groups, writing progress lines to `log`
  // and the per-platform trace to standard output. 0, or the OpenCL error at
  // which it stopped (the groups appended before it stay).
  int enumerate(std::ostream& log);
  // Appends one item per device ("platform device", ticked when enabled)
  // and records the item map.
  void fillCheckList(CheckListItems& list);
  // The device of check-list item `item` becomes enabled (1) or not (0).
  void setDeviceEnabled(int item, bool checked);
  // The sum of the device counts of all groups.
  int totalDevices() const;

  // The selection string of all groups, in table order.
  std::string buildSelection() const;
  // Reads a selection string and applies its flags to the groups; a
  // SelectionResult, or the OpenCL error of the platform identifier query.
  int parseSelection(const std::string& text);
  static std::string errorText(int code);

  cl_uint platformCount = 0;
  Table<OCLDeviceGroup*> groups{kGroupTableStep};
  std::vector<cl_platform_id> platformIds;
  std::vector<std::pair<int, int>> itemMap;

private:
  OCLDeviceGroup& appendGroup();
  // enumerate's steps per platform, with their trace lines.
  int readGroups();
  // The platform count and identifiers, read again into platformCount and
  // platformIds.
  int queryPlatforms(cl_int& countError);
};

}  // namespace TUtils

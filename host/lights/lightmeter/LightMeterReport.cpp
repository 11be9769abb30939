// The light meter's CSV report: a header with the measured node and the
// scene's daylight system (location, time and date in the system locale's
// forms), the column line, and one line a stored grid point.
#include "host/lights/lightmeter/LightMeter.h"

#include "platform/host/sdk/DaylightSystem.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Locale.h"
#include "platform/host/sdk/ScriptListener.h"

#include <climits>
#include <cmath>
#include <string>

namespace {

constexpr const char* kCantOpen = "Can't open the file for writing";
constexpr const char* kNone = "-";

// Half away from zero, kept to the range of an int.
int roundHalfAway(float x) {
  if (!(std::fabs(x) < float(INT_MAX / 2))) return std::isnan(x) ? 0 : (x > 0 ? INT_MAX / 2 : -(INT_MAX / 2));
  return int(x >= 0 ? x + 0.5f : x - 0.5f);
}

std::string localeText(LCTYPE type) {
  char buffer[128];
  return GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, type, buffer, sizeof buffer) ? buffer : "";
}

// The daylight interface of the first node, depth first from the root, that carries the daylight system.
IDaylightSystem* findDaylight(INode* n) {
  if (!n) return nullptr;
  Object* base = baseObjectOf(n->GetObjectRef());
  if (base && base->ClassID() == daylightSystemClassID())
    return static_cast<IDaylightSystem*>(base->GetInterface(daylightInterfaceID()));
  for (int i = 0; i < n->NumberOfChildren(); i++)
    if (IDaylightSystem* d = findDaylight(n->GetChildNode(i))) return d;
  return nullptr;
}

std::string dateText(const Point3& date) {
  const int month = roundHalfAway(date.x), day = roundHalfAway(date.y), year = roundHalfAway(date.z);
  // A month the calendar lacks has no name to show.
  if (month < 1 || month > 12) return kNone;
  const std::string name = localeText(LOCALE_SMONTHNAME1 + LCTYPE(month - 1));
  const std::string order = localeText(LOCALE_IDATE);
  char text[256];
  if (order == "0") std::snprintf(text, sizeof text, "%s %d %d", name.c_str(), day, year);
  else if (order == "1") std::snprintf(text, sizeof text, "%d %s %d", day, name.c_str(), year);
  else if (order == "2") std::snprintf(text, sizeof text, "%d %s %d", year, name.c_str(), day);
  else return kNone;
  return text;
}

std::string timeText(const Point3& time) {
  const int hours = roundHalfAway(time.x), minutes = roundHalfAway(time.y);
  char text[64];
  if (localeText(LOCALE_ITIME) == "0") {
    const int h12 = hours == 0 || hours == 12 ? 12 : hours % 12;
    std::snprintf(text, sizeof text, "%.2d:%.2d %s", h12, minutes, hours < 12 ? "AM" : "PM");
  } else {
    std::snprintf(text, sizeof text, "%.2d:%.2d", hours, minutes);
  }
  return text;
}

}  // namespace

void LightMeter::WriteCSV(FILE* out) {
  std::string location = kNone, time = kNone, date = kNone;
  Interface* core = GetCOREInterface();
  if (IDaylightSystem* sun = core ? findDaylight(core->GetRootNode()) : nullptr) {
    const MCHAR* where = sun->GetLocation();
    location = where ? where : "";
    // Its commas would split the field; line breaks would split the header.
    for (char& c : location)
      if (c == ',' || c == '\n' || c == '\r') c = ' ';
    date = dateText(sun->GetDate());
    time = timeText(sun->GetTimeOfDay());
  }
  const MCHAR* measured = pblock2 ? pblock2->GetStr(lm_node_name, 0) : nullptr;
  std::string name = measured ? measured : "";
  // A name that would break the header's fields or lines is quoted, its quotes doubled.
  if (name.find_first_of(",\n\r\"") != std::string::npos) {
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    name = quoted + "\"";
  }
  std::fprintf(out, "Name: %s, Frame: %d, Location: %s, Time: %s, Date: %s \n", name.c_str(), 0, location.c_str(),
               time.c_str(), date.c_str());
  std::fprintf(out, "Position,\tDirect,\tIndirect,\tTotal,\tDaylight factor,\tPosX,\tPosY,\tPosZ\n");
  const int points = pblock2 ? pblock2->Count(lm_total) : 0;
  for (int k = 0; k < points; k++) {
    const Point3 d = direction(kTotal, k, 0);
    std::fprintf(out, "%d,\t%.1f,\t%.1f,\t%.1f,\t%.1f,\t%f,\t%f,\t%f\n", k, double(quantity(kDirect, k, 0)),
                 double(quantity(kIndirect, k, 0)), double(quantity(kTotal, k, 0)),
                 double(quantity(kDaylightFactor, k, 0)), double(d.x), double(d.y), double(d.z));
  }
}

void LightMeter::SaveCSV(const std::string& filename) {
  if (filename.empty()) return;
  FILE* out = std::fopen(filename.c_str(), "w");
  if (!out) {
    throwScriptRuntimeError(kCantOpen);
    return;
  }
  WriteCSV(out);
  std::fclose(out);
}

void LightMeter::SaveCSVFromDialog(HWND owner) {
  constexpr DWORD kNameRoom = 255;
  char path[kNameRoom + 1] = "";
  static const char filter[] = "*.csv\0*.csv\0";
  OPENFILENAMEA ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = path;
  ofn.nMaxFile = kNameRoom;
  ofn.lpstrDefExt = "csv";
  if (!GetSaveFileNameA(&ofn)) return;
  FILE* out = std::fopen(path, "w");
  if (!out) {
    MessageBoxA(owner, kCantOpen, "TeskLightMeter", MB_OK);
    return;
  }
  WriteCSV(out);
  std::fclose(out);
}

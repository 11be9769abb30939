#include "platform/host/HostLensProbe.h"

namespace {
// The renderer for the host's query for a camera object's sampler part.
constexpr ULONG kCameraSamplerQuery = 0x2072003;
LensRecordPrinter installed = nullptr;
}  // namespace

void setLensRecordPrinter(LensRecordPrinter printer) { installed = printer; }

bool printLensRecord(ReferenceTarget* obj, double ticks, std::ostream& out, std::string& why) {
  void* part = obj ? obj->GetInterface(kCameraSamplerQuery) : nullptr;
  if (!part) return why = "-lens needs an object that answers a camera sampler (0x2072003)", false;
  if (!installed) return why = "-lens: this program knows no lens record", false;
  installed(part, ticks, out);
  return true;
}

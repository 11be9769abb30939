// Fuzz target of the image file list reader: any bytes as a list, beside a
// few files its entries can name (images, a list that includes it back),
// either load into entries that every frame maps to a named file, or fail
// with no entries and a warning naming the list.
#include "platform/core/RecordingProgress.h"
#include "platform/testing/FuzzInput.h"
#include "textures/ptex/ImageFileList.h"

#include <climits>
#include <cstdlib>
#include <cstring>

using namespace TUtils;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The scratch folder the inputs are written to, with the files the seeds name.
  static const uint8_t image[] = {0};
  writeFuzzInput(image, sizeof(image), "a.png");
  writeFuzzInput(image, sizeof(image), "b.exr");
  const char inner[] = "; a list the input includes, which includes the input\nb.exr 2\nlist.ifl\n";
  writeFuzzInput(reinterpret_cast<const uint8_t*>(inner), std::strlen(inner), "inner.ifl");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = writeFuzzInput(data, size, "list.ifl");
  ImageFileList list;
  RecordingProgress log;
  const bool loaded = list.load(path.c_str(), &log);
  if (loaded != list.isLoaded()) std::abort();
  if (!loaded) {
    if (list.entryCount() != 0 || !list.getNames().empty()) std::abort();  // nothing of a failed list shows
    bool named = false;
    for (const RecordingProgress::Entry& e : log.entries())
      named = named || (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning &&
                        e.text.find(path) != std::string::npos);
    if (!named) std::abort();
    return 0;
  }
  if (list.entryCount() > 0 && list.getNames().empty()) std::abort();
  for (const std::string& name : list.getNames())
    if (name.size() >= size_t(ImageFileList::pathCapacity)) std::abort();
  // Every end condition and far-off times stay within the entries.
  for (int end = 0; end < 3; end++) {
    list.endCondition = end;
    list.timeMultiplier = 1 + end;
    for (int time : {INT_MIN, -7, 0, 1, 5, 1000003, INT_MAX}) {
      int entry = -1;
      const char* file = list.fileForFrame(time, &entry);
      if (list.entryCount() == 0) {
        if (file) std::abort();
      } else if (!file || entry < 0 || entry >= list.entryCount()) {
        std::abort();
      }
    }
  }
  return 0;
}

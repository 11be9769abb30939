// The records of the output side: the output options' own copies, the frame
// stamp, the film offset and the physical camera.
#include "platform/core/TeskSequenceRecords.h"

#include <cstdlib>
#include <cstring>

namespace TUtils {

namespace {

// A private copy of at most maxLength characters, or null for null.
char* copyText(const char* text, size_t maxLength = SIZE_MAX) {
  if (!text) return nullptr;
  const size_t n = strnlen(text, maxLength);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

}  // namespace

OutputOptionsRecord::Storage::~Storage() {
  std::free(frames);
  std::free(fileName);
  std::free(folder);
}

void OutputOptionsRecord::setFrameCount(int n) {
  std::free(storage.frames);
  storage.frames = n > 0 ? static_cast<int*>(std::malloc(sizeof(int) * size_t(n))) : nullptr;
  frames = storage.frames;
  numFrames = storage.frames ? n : 0;
}

void OutputOptionsRecord::setFileName(const char* text) {
  std::free(storage.fileName);
  fileName = storage.fileName = copyText(text);
}

void OutputOptionsRecord::setFolder(const char* text) {
  std::free(storage.folder);
  folder = storage.folder = copyText(text);
}

SequenceDataFrameStamp::~SequenceDataFrameStamp() { std::free(text); }

void SequenceDataFrameStamp::setText(const char* t) {
  std::free(text);
  text = copyText(t, maxText);
}

FilmOffsetRecord::~FilmOffsetRecord() = default;
PhysicalCameraRecord::~PhysicalCameraRecord() = default;

}  // namespace TUtils

/*
 * Formats host objects' log lines and passes them to the running render's progress object, through
 * one static callback that the getter hands out only while a render's progress is set.
 */
#include "platform/host/trender/TeskProgressCallback.h"

#include "platform/core/ProgressCallback.h"

#include <atomic>

namespace TUtils {

namespace {
TeskProgressCallback callback;
std::atomic<bool> running{false};
const char* text(const char* s) { return s ? s : ""; }
}  // namespace

void TeskProgressCallback::info(const char* object, const char* s) {
  if (progress) progress->message(1, "%s  --  %s\n", text(object), text(s));
}
void TeskProgressCallback::warning(const char* object, const char* s) {
  if (progress) progress->warning("%s  --  %s\n", text(object), text(s));
}
void TeskProgressCallback::error(const char* object, const char* s) {
  if (progress) progress->error("%s  --  %s\n", text(object), text(s));
}

TeskProgressCallback* getTeskProgressCallback() { return running.load(std::memory_order_acquire) ? &callback : nullptr; }

void setTeskProgress(ProgressCallback* progress) {
  callback.progress = progress;
  // Stored after the pointer, with release order: a thread whose acquire load sees true also sees
  // the progress object set above.
  running.store(progress != nullptr, std::memory_order_release);
}

}  // namespace TUtils

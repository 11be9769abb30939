/*
 * Appends reported events to one log and counts idle and poll calls, with one mutex guarding the
 * log, the counters and the abort target. Reporting threads write through the overrides while a
 * test reads copies through the accessors. Nothing is passed on to the base versions.
 */
#include "platform/core/RecordingProgress.h"

namespace TUtils {

std::vector<RecordingProgress::Entry> RecordingProgress::entries() const {
  std::lock_guard<std::mutex> lock(mutex);
  return log;
}

std::vector<std::string> RecordingProgress::messages(int level) const {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<std::string> out;
  for (const Entry& e : log)
    if (e.entry == entryLine && e.kind == lineMessage && e.level == level) out.push_back(e.text);
  return out;
}

int RecordingProgress::idleCount() const {
  std::lock_guard<std::mutex> lock(mutex);
  return idles;
}

int RecordingProgress::pollCount() const {
  std::lock_guard<std::mutex> lock(mutex);
  return polls;
}

void RecordingProgress::abortOnPoll(int n) {
  std::lock_guard<std::mutex> lock(mutex);
  // Stored as an absolute poll number: after 5 polls, abortOnPoll(2) stores 7, which the second
  // later poll reaches. Zero or less disarms it.
  abortAt = n > 0 ? polls + n : 0;
}

int RecordingProgress::checkAbortRequest() {
  std::lock_guard<std::mutex> lock(mutex);
  polls++;
  // With >= every poll past the target still asks for the abort, until abortOnPoll is called
  // again.
  return abortAt > 0 && polls >= abortAt;
}

void RecordingProgress::idle() {
  std::lock_guard<std::mutex> lock(mutex);
  idles++;
}

void RecordingProgress::add(EntryKind e) {
  std::lock_guard<std::mutex> lock(mutex);
  // Kind and level are fillers here; messages() tests for entryLine first, so brackets don't turn
  // up as level 0 messages.
  log.push_back(Entry{e, lineMessage, 0, std::string()});
}

void RecordingProgress::beginBlock() { add(entryBeginBlock); }
void RecordingProgress::endBlock() { add(entryEndBlock); }
void RecordingProgress::beginWait() { add(entryBeginWait); }
void RecordingProgress::endWait() { add(entryEndWait); }
void RecordingProgress::close() { add(entryClose); }
void RecordingProgress::gatheringFinished() { add(entryGatheringFinished); }
void RecordingProgress::buildFinished() { add(entryBuildFinished); }

void RecordingProgress::beginProgress(const char* text, const TeskSequenceData* source, int total) {
  std::lock_guard<std::mutex> lock(mutex);
  // A null text becomes "", as std::string can't be built from a null pointer.
  log.push_back(Entry{entryBeginProgress, lineMessage, 0, text ? text : "", source, 0, total});
}

void RecordingProgress::endProgress(const TeskSequenceData* source, int done, int total) {
  std::lock_guard<std::mutex> lock(mutex);
  log.push_back(Entry{entryEndProgress, lineMessage, 0, std::string(), source, done, total});
}

void RecordingProgress::writeLine(LineKind kind, int level, const char* text) {
  std::lock_guard<std::mutex> lock(mutex);
  log.push_back(Entry{entryLine, kind, level, text});
}

}  // namespace TUtils

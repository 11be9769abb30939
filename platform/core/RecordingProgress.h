// A ProgressCallback that keeps everything it is told, for tests: each line
// with its kind and level, the block and wait brackets, the build
// notifications and the stages with their arguments, in order, and counts
// of idle and poll calls. It records in place of writing: its stages leave
// the progress figures alone. abortOnPoll(n) makes the n-th later poll report an
// abort, so a test can stop an operation at a known point; setAbort(1) from
// another thread stops it at an arbitrary one. Thread-safe.
#pragma once
#include "platform/core/ProgressCallback.h"

#include <mutex>
#include <string>
#include <vector>

namespace TUtils {

class TESK_CORE_API RecordingProgress : public ProgressCallback {
public:
  enum EntryKind {
    entryLine,
    entryBeginBlock,
    entryEndBlock,
    entryBeginWait,
    entryEndWait,
    entryClose,
    entryGatheringFinished,
    entryBuildFinished,
    entryBeginProgress,
    entryEndProgress,
  };
  struct Entry {
    EntryKind entry;
    LineKind kind;  // for entryLine
    int level;      // for lineMessage
    std::string text;  // the line; the stage's text for entryBeginProgress
    const TeskSequenceData* source = nullptr;  // for the stages
    int done = 0;   // for entryEndProgress
    int total = 0;  // for the stages
  };

  std::vector<Entry> entries() const;
  // The texts of the messages of one level, in order.
  std::vector<std::string> messages(int level) const;
  int idleCount() const;
  int pollCount() const;
  // n >= 1: the n-th poll from now on requests the abort. 0: never.
  void abortOnPoll(int n);

  void idle() override;
  void beginBlock() override;
  void endBlock() override;
  void beginWait() override;
  void endWait() override;
  void close() override;
  void gatheringFinished() override;
  void buildFinished() override;
  void beginProgress(const char* text, const TeskSequenceData* source, int total) override;
  void endProgress(const TeskSequenceData* source, int done, int total) override;

protected:
  int checkAbortRequest() override;
  void writeLine(LineKind kind, int level, const char* text) override;

private:
  void add(EntryKind e);
  mutable std::mutex mutex;
  std::vector<Entry> log;
  int idles = 0;
  int polls = 0;
  int abortAt = 0;
};

}  // namespace TUtils

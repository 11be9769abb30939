// The core's progress and log object as plug-ins see it. Long operations
// (tree builds) report a progress total and value, poll for an abort, call
// idle() while they wait, and write leveled messages: levelProgress for what
// the operation is doing, levelStatistics for the figures it ends with, which
// come between beginBlock() and endBlock(). beginWait()/endWait() bracket a
// stretch in which the caller only waits for workers. A tree build tells
// when it has gathered its faces (gatheringFinished) and when the tree is
// done (buildFinished); a stage of work done for a render, such as
// tessellating an object, is bracketed by beginProgress and endProgress.
//
// Threading: the progress figures and the abort flag may be read and changed
// from any thread at any time. The line output of this base class goes to
// standard error; derived classes that override writeLine make it thread-safe.
#pragma once
#include "framework/base/TeskCoreApi.h"

#include <atomic>
#include <cstdint>

namespace TUtils {

class TeskSequenceData;

class TESK_CORE_API ProgressCallback {
public:
  static constexpr int levelStatistics = 20000;
  static constexpr int levelProgress = 30000;

  enum LineKind { lineMessage, lineDetail, lineWarning, lineError, lineStatus };

  ProgressCallback();
  virtual ~ProgressCallback();
  ProgressCallback(const ProgressCallback&) = delete;
  ProgressCallback& operator=(const ProgressCallback&) = delete;

  void setProgressTotal(int64_t total) { total_.store(total, std::memory_order_relaxed); }
  void addProgressTotal(int64_t delta) { total_.fetch_add(delta, std::memory_order_relaxed); }
  void setProgressValue(int64_t value) { value_.store(value, std::memory_order_relaxed); }
  int64_t getProgressTotal() const { return total_.load(std::memory_order_relaxed); }
  int64_t getProgressValue() const { return value_.load(std::memory_order_relaxed); }

  // Looks for a pending abort (checkAbortRequest) and latches it; nonzero when
  // the operation is to stop. Somewhat costly: call it every few thousand steps.
  int pollAbort();
  // The latched abort flag only; cheap enough for inner loops.
  int getAbort() const { return abort_.load(std::memory_order_acquire); }
  // Requests (nonzero) or withdraws (0) an abort; any thread may call it.
  void setAbort(int abort) { abort_.store(abort ? 1 : 0, std::memory_order_release); }

  // Called repeatedly by a thread that waits for workers.
  virtual void idle();

  void message(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void detail(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void warning(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void error(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void status(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

  // A failure a plug-in hands on as an error report, its text already
  // formatted ("[context] message" per report of the chain): logged once, as
  // an error line.
  virtual void errorReport(const char* reportText);

  virtual void beginBlock();
  virtual void endBlock();
  virtual void beginWait();
  virtual void endWait();

  // A tree build has gathered its faces and starts to split them; later the
  // tree is done (also when the build was aborted or ran out of memory).
  // The base writes a progress message for each.
  virtual void gatheringFinished();
  virtual void buildFinished();

  // A stage of work for the render whose sequence data is `source` (null:
  // none named) begins: `text` says what it is (a message text, with its own
  // "\n"; null: none), `total` how many steps it has (0 or less: not known).
  // It ends with endProgress after `done` of `total` steps. The base writes
  // the text, and the figures at the end, as progress messages; with a
  // total it also sets the progress figures (0 of total, then done of total).
  // Stages may run on several threads at once.
  virtual void beginProgress(const char* text, const TeskSequenceData* source, int total);
  virtual void endProgress(const TeskSequenceData* source, int done, int total);
  // The title of the work the figures now count (a bake's pass; its total
  // and position are setProgressTotal and setProgressValue), and the end of
  // that work. The base writes the title as a progress message, and nothing
  // at the end.
  virtual void setProgressTitle(const char* title);
  virtual void progressEnd() {}
  // The operation is over; nothing more is reported.
  virtual void close();

protected:
  // Nonzero when an abort was asked for in a way only the poll sees (a user
  // key, a time limit). The base asks nothing.
  virtual int checkAbortRequest();
  // One formatted line (message texts carry their own "\n").
  virtual void writeLine(LineKind kind, int level, const char* text);

private:
  std::atomic<int64_t> total_{0};
  std::atomic<int64_t> value_{0};
  std::atomic<int> abort_{0};
};

}  // namespace TUtils

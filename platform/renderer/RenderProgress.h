// tesk-render's progress object. Passes on the warnings and errors of the
// plug-ins; the progress and statistics lines of tree builds would bury the
// render's own progress line. A stage that many render threads begin and end
// at once (a displaced mesh presampling its pieces) is counted instead of
// written per call: the frame ends with one status line per stage and its
// count. Any thread may report; the lines are taken by the frame's thread.
#pragma once
#include "platform/core/ProgressCallback.h"

#include <mutex>
#include <string>
#include <vector>

namespace TUtils {

// Titled work (a global light manager's passes) is written as it goes, one
// line per title with its position when the next title or its end comes
// ("<title>: <position> of <total>"), unless quiet.
class RenderProgress : public ProgressCallback {
public:
  explicit RenderProgress(bool quiet = false) : quiet(quiet) {}
  void setProgressTitle(const char* title) override;
  void progressEnd() override;
  void beginProgress(const char* text, const TeskSequenceData* source, int total) override;
  void endProgress(const TeskSequenceData* source, int done, int total) override;
  // One line per stage begun since the last call ("<text> (<n> times)"),
  // in the order the stages first began; the counts start again.
  std::vector<std::string> takeStageLines();

protected:
  void writeLine(LineKind kind, int level, const char* text) override;

private:
  struct Stage {
    std::string text;
    long long begun = 0;
  };
  void writeTitledPosition();  // under the mutex
  std::mutex mutex;
  std::vector<Stage> stages;
  bool quiet;
  std::string title;  // of the titled work under way, or empty
};

}  // namespace TUtils

/*
 * Sorts reports from concurrent threads under one mutex: some kinds of line are dropped and the
 * rest go to the base class, stage starts are tallied by text until takeStageLines drains them,
 * and titled work prints its position when its title is replaced or ended.
 */
#include "platform/renderer/RenderProgress.h"

#include <cstdio>

namespace TUtils {

void RenderProgress::writeLine(LineKind kind, int level, const char* text) {
  if (kind == lineMessage || kind == lineDetail || kind == lineStatus) return;
  std::lock_guard<std::mutex> lock(mutex);
  ProgressCallback::writeLine(kind, level, text);
}

void RenderProgress::beginProgress(const char* text, const TeskSequenceData*, int) {
  if (!text || !*text) return;
  // Trailing newlines go, so that "build\n" and "build" count as one stage and its summary stays
  // on one line.
  std::string name(text);
  while (!name.empty() && name.back() == '\n') name.pop_back();
  std::lock_guard<std::mutex> lock(mutex);
  for (Stage& s : stages)
    if (s.text == name) {
      s.begun++;
      return;
    }
  stages.push_back(Stage{name, 1});
}

// Takes no lock itself: both callers already hold the mutex, which is not recursive.
void RenderProgress::writeTitledPosition() {
  if (title.empty() || quiet) return;
  std::fprintf(stderr, "%s: %lld of %lld\n", title.c_str(), (long long)getProgressValue(),
               (long long)getProgressTotal());
}

void RenderProgress::setProgressTitle(const char* text) {
  std::lock_guard<std::mutex> lock(mutex);
  writeTitledPosition();
  title = text ? text : "";
  while (!title.empty() && title.back() == '\n') title.pop_back();
}

void RenderProgress::progressEnd() {
  std::lock_guard<std::mutex> lock(mutex);
  writeTitledPosition();
  title.clear();
}

// The render's own progress figures stay the render's.
void RenderProgress::endProgress(const TeskSequenceData*, int, int) {}

std::vector<std::string> RenderProgress::takeStageLines() {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<std::string> lines;
  for (const Stage& s : stages) lines.push_back(s.text + " (" + std::to_string(s.begun) + " times)");
  // Cleared under the same lock as the reading, so a start counted by another thread is not lost
  // in between.
  stages.clear();
  return lines;
}

}  // namespace TUtils

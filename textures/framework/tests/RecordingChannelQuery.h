// The caller's side of UVWGenInterface::queryChannel for tests: records each
// call's four arguments and answers 1000 plus the channel handed on.
#pragma once
#include "platform/core/TeskTexture.h"

#include <cstdint>
#include <vector>

namespace textest {

struct RecordingChannelQuery : TUtils::UVWChannelQuery {
  int64_t withChannel(int64_t first, int channel, int64_t third, int64_t fourth) override {
    calls.push_back({first, channel, third, fourth});
    return answerBase + channel;
  }
  static constexpr int64_t answerBase = 1000;
  std::vector<std::vector<int64_t>> calls;
};

}  // namespace textest

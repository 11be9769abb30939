/*
 * Advances a congruential state and scales its upper bits into integer ranges.
 */
#include "platform/host/sdk/Random.h"

int Random::rand() {
  state = state * 214013u + 2531011u;
  return int((state >> 16) & unsigned(s_rand_max));
}

int Random::get(int max, int min) {
  // An empty or reversed range gives min without advancing the state.
  if (max <= min) return min;
  return min + int((long long)rand() * (max - min) / (s_rand_max + 1));
}

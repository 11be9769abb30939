// The host's pseudo-random generator: a linear congruential sequence with
// outputs in [0, s_rand_max]. One object per user; not shared between threads.
#pragma once

class Random {
public:
  static constexpr int s_rand_max = 0x7FFF;
  explicit Random(unsigned seed = 1) : state(seed) {}
  void srand(unsigned seed) { state = seed; }
  int rand();
  // A float in [min, max).
  float getf(float max = 1.0f, float min = 0.0f) { return min + (max - min) * (rand() / float(s_rand_max + 1)); }
  // An int in [min, max).
  int get(int max, int min = 0);

private:
  unsigned state;
};

/*
 * Picks the capacity a table grows to.
 */
#include "framework/base/Table.h"

namespace TUtils {

int tableGrownCapacity(int capacity, int n, int step, bool exact) {
  if (exact) return n;
  // An exact multiple still gains a full step: n 16, step 8 gives 24.
  if (step > 0) return n + step - (n % step);
  if (capacity <= 0) return n;
  int grown = capacity;
  while (grown < n) grown *= 2;
  return grown;
}

}  // namespace TUtils

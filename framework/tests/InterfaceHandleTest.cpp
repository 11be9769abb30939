#include "framework/InterfaceHandle.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A reference-counted interface as the front end's: acquire first, release second.
struct Counted {
  int references = 1;
  void acquire() { ++references; }
  void release() { --references; }
};

}  // namespace

TEST(InterfaceHandle, HoldsOneReferenceAndDropsItOnce) {
  Counted a, b;
  {
    InterfaceHandle<Counted> handle;
    EXPECT_FALSE(handle);
    handle.reset(&a);  // adds no reference
    EXPECT_EQ(a.references, 1);
    EXPECT_EQ(handle.get(), &a);
    handle.reset(&b);  // drops a's
    EXPECT_EQ(a.references, 0);
    EXPECT_EQ(b.references, 1);
    handle.reset(nullptr);
    EXPECT_EQ(b.references, 0);
    b.acquire();
    handle.reset(&b);
  }
  EXPECT_EQ(b.references, 0);  // the destructor dropped it

  // The pipeline's use: a reference added, then held; an exception unwinding
  // past the handle still drops it.
  Counted graph;
  try {
    InterfaceHandle<Counted> held;
    graph.acquire();
    held.reset(&graph);
    throw std::runtime_error("generate failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(graph.references, 1);
}

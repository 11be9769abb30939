#include <gtest/gtest.h>
TEST(LightMeterBlock, Placeholder) {}

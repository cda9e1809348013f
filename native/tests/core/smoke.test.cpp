/*
 * Checks that the dispatcher leaves a call named "x" with "{}" unhandled.
 */
#include <gtest/gtest.h>
#include "core/dispatcher.h"
TEST(Smoke, X) { EXPECT_FALSE(qoa::core::invoke_dispatcher("x", "{}").handled); }

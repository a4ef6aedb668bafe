// store_tests holds the live query's cases (listen_conformance_tests.cpp);
// the embedded store joins them in a file of its own. Until it does, the
// suite may stand here without a backend; the emulator run joins it already.
#include <gtest/gtest.h>

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ListenConformance);

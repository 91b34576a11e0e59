#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace {

// The one version set in CMakeLists.txt, as the package and man pages carry it.
TEST(CaptureVersion, PrintsTheProjectVersionAndWritesNothing) {
    const ProcessResult result = run_process({CAPTURE_PROGRAM, "--version"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.out, "tilewave-capture " TILEWAVE_VERSION "\n");
    EXPECT_EQ(result.err, "");
}

} // namespace

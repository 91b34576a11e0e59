#include <gtest/gtest.h>

#include "tests/process.h"

namespace {

TEST(AllocationFailure, FrameBufferFailsSilentlyBeforeTheDisplayIsTouched) {
    const ProcessResult r = run_process({OOM_FRAME_PROGRAM});
    EXPECT_NE(r.exit_status, 0) << "a failure is not reported as success";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "video mode 03 after 0 mode switches\n");
}

TEST(AllocationFailure, WorkBufferRestoresTextModeThenPrintsTheMessage) {
    const ProcessResult r = run_process({OOM_WORK_PROGRAM, "ignored", "arguments"});
    EXPECT_NE(r.exit_status, 0);
    EXPECT_EQ(r.out, "Error no haq y memoria suficiente en linea 15");
    EXPECT_EQ(r.out.size(), 45u);
    EXPECT_EQ(r.err, "video mode 03 after 2 mode switches\n");
}

} // namespace

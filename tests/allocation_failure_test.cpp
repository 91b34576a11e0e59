#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace {

// The seam programs log each mode switch as "video mode NN" on standard
// output, in order with what the program itself prints there.

TEST(AllocationFailure, FrameBufferSaysSoOnStandardErrorAndLeavesTheDisplayAlone) {
    const ProcessResult r = run_process({OOM_FRAME_PROGRAM});
    EXPECT_EQ(r.signal, 0) << "ended by a signal, not by exiting";
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "") << "no mode switch, nothing printed on standard output";
    EXPECT_EQ(r.err, "tilewave: out of memory for the screen image\n");
}

TEST(AllocationFailure, WorkBufferRestoresTextModeThenPrintsTheMessage) {
    const ProcessResult r = run_process({OOM_WORK_PROGRAM, "ignored", "arguments"});
    EXPECT_EQ(r.signal, 0) << "ended by a signal, not by exiting";
    EXPECT_EQ(r.exit_status, 1);
    // Exactly the 45 bytes of the message, with no newline, after the
    // switch back to text mode.
    EXPECT_EQ(r.out, "video mode 13\n"
                     "video mode 03\n"
                     "Error no haq y memoria suficiente en linea 15");
    EXPECT_EQ(r.err, "");
}

} // namespace

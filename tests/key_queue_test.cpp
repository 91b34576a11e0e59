#include <gtest/gtest.h>

#include "machine/key_queue.h"

namespace {

// Keys come out in the order they went in, across the end of the buffer;
// a key pressed while it is full is dropped, as a keyboard buffer drops it.
TEST(KeyQueue, OldestFirstAndFullDropsTheNewest) {
    platform::KeyQueue<4> keys;
    EXPECT_TRUE(keys.empty());
    int next_in = 1;
    int next_out = 1;
    for (int round = 0; round < 3; ++round) { // wraps round the buffer
        keys.push(next_in++);
        keys.push(next_in++);
        keys.push(next_in++);
        EXPECT_EQ(keys.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(keys.pop(), next_out++);
        }
    }
    for (int k = 100; k < 106; ++k) {
        keys.push(k);
    }
    EXPECT_EQ(keys.size(), 4);
    for (int k = 100; k < 104; ++k) {
        EXPECT_EQ(keys.pop(), k);
    }
    EXPECT_TRUE(keys.empty());
    keys.push(7);
    keys.clear();
    EXPECT_TRUE(keys.empty());
}

} // namespace

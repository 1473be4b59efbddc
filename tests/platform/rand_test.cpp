/*
 * Checks that the platform's random generator repeats a fixed sequence for a given seed, stays
 * within 0 to 32767, and shares one state between threads.
 */
#include "platform/os/rand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

TEST(Rand, SequenceOfTheRuntimeGenerator) {
    pf::srand(1);
    EXPECT_EQ(pf::rand(), 41);
    EXPECT_EQ(pf::rand(), 18467);
    EXPECT_EQ(pf::rand(), 6334);
    pf::srand(1);  // reseeding restarts the sequence
    EXPECT_EQ(pf::rand(), 41);
    pf::srand(0xFFFFFFFFu);
    for (int i = 0; i < 1000; ++i) {
        int v = pf::rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 0x7FFF);
    }
}

// Threads drawing at once take distinct steps of the one sequence: together they draw exactly
// the values a single thread would.
TEST(ThreadRand, ConcurrentDrawsShareOneSequence) {
    constexpr int kThreads = 4, kEach = 2000;
    pf::srand(12345);
    std::vector<int> expected;
    for (int i = 0; i < kThreads * kEach; ++i) expected.push_back(pf::rand());
    pf::srand(12345);
    // Sized before the threads start, so each one appends only to its own inner vector and needs
    // no lock.
    std::vector<std::vector<int>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kEach; ++i) drawn[t].push_back(pf::rand());
        });
    }
    for (auto& thread : threads) thread.join();
    std::vector<int> all;
    for (auto& part : drawn) all.insert(all.end(), part.begin(), part.end());
    // Which thread gets which value varies, so sorted lists are compared; a step lost or taken
    // twice would make them differ.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

#include "platform/os/rand.h"

#include <atomic>

namespace pf {

namespace {
std::atomic<std::uint32_t> g_rand_state{1};
}

void srand(unsigned int seed) { g_rand_state.store(seed, std::memory_order_relaxed); }

int rand() {
    std::uint32_t state = g_rand_state.load(std::memory_order_relaxed);
    std::uint32_t next = 0;
    // Each call takes one step of the sequence, even when threads draw at the same time.
    do {
        next = state * 214013u + 2531011u;
    } while (!g_rand_state.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7FFF);
}

}  // namespace pf

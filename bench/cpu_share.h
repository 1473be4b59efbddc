#pragma once
// The process's CPU time, and its share of one core over a stretch of wall time: how the
// real-time benchmarks tell what playing a sound costs.
#include <chrono>
#include <ctime>
#include <thread>

namespace trk_bench {

inline double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU of the whole process over `seconds` of wall time, as a share of one core.
inline double cpu_share(double seconds) {
    const double c0 = process_cpu_seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return (process_cpu_seconds() - c0) / seconds;
}

}  // namespace trk_bench

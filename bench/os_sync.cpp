// Costs of the thread stand-ins: a random draw, a poll of an event, and a hand-over between two
// threads through a pair of auto-reset events (the shape of a cross-thread request and its answer).
#include <benchmark/benchmark.h>

#include <atomic>

#include "platform/os/event.h"
#include "platform/os/rand.h"
#include "platform/os/thread.h"

namespace {

void BM_Rand(benchmark::State& state) {
    pf::srand(1);
    for (auto _ : state) benchmark::DoNotOptimize(pf::rand());
}
BENCHMARK(BM_Rand)->Threads(1)->Threads(4);

void BM_EventPoll(benchmark::State& state) {
    pf::HANDLE event = pf::CreateEventA(nullptr, pf::TRUE, pf::TRUE, nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(pf::WaitForSingleObject(event, 0));
    pf::CloseHandle(event);
}
BENCHMARK(BM_EventPoll);

struct PingPong {
    pf::HANDLE ping = pf::CreateEventA(nullptr, pf::FALSE, pf::FALSE, nullptr);
    pf::HANDLE pong = pf::CreateEventA(nullptr, pf::FALSE, pf::FALSE, nullptr);
    std::atomic<bool> stop{false};
};

pf::DWORD answer(void* parameter) {
    auto* game = static_cast<PingPong*>(parameter);
    for (;;) {
        pf::WaitForSingleObject(game->ping, pf::INFINITE);
        if (game->stop.load()) return 0;
        pf::SetEvent(game->pong);
    }
}

void BM_EventHandOver(benchmark::State& state) {
    PingPong game;
    pf::HANDLE thread = pf::CreateThread(nullptr, 0, answer, &game, 0, nullptr);
    for (auto _ : state) {
        pf::SetEvent(game.ping);
        pf::WaitForSingleObject(game.pong, pf::INFINITE);
    }
    game.stop = true;
    pf::SetEvent(game.ping);
    pf::WaitForSingleObject(thread, pf::INFINITE);
    for (pf::HANDLE h : {thread, game.ping, game.pong}) pf::CloseHandle(h);
}
BENCHMARK(BM_EventHandOver)->UseRealTime();

}  // namespace

// SPDX-License-Identifier: BSD-3-Clause
// Ours beside a peer in turn. The machine's speed drifts from one second to
// the next, so two rows, each timed in a stretch of its own, can differ by a
// fifth for that alone. Here a block of calls of ours and a block of the
// peer's over the same inputs alternate, each block timed, so that both see
// the same machine. Counters: each one's time a call and ours over the
// peer's.
#ifndef VELLAMOR_BENCH_IN_TURN_H
#define VELLAMOR_BENCH_IN_TURN_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>

namespace vellamor_bench {

// ours(i) and peer(i) for i in [0, inputs), a block of each per iteration.
template <typename Ours, typename Peer>
void in_turn(benchmark::State& state, std::size_t inputs, Ours ours, Peer peer) {
  using Clock = std::chrono::steady_clock;
  Clock::duration oursTime{}, peerTime{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < inputs; ++i) ours(i);
    const Clock::time_point between = Clock::now();
    for (std::size_t i = 0; i < inputs; ++i) peer(i);
    const Clock::time_point end = Clock::now();
    oursTime += between - start;
    peerTime += end - between;
  }
  const double calls = static_cast<double>(state.iterations()) * static_cast<double>(inputs);
  const double oursNs = std::chrono::duration<double, std::nano>(oursTime).count() / calls;
  const double peerNs = std::chrono::duration<double, std::nano>(peerTime).count() / calls;
  state.counters["ours_ns"] = oursNs;
  state.counters["peer_ns"] = peerNs;
  state.counters["ours_over_peer"] = peerNs > 0.0 ? oursNs / peerNs : 0.0;
}

}  // namespace vellamor_bench

#endif  // VELLAMOR_BENCH_IN_TURN_H

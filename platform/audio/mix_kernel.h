#pragma once
// The mixer's inner loops in vector form (SSE2 on x86-64), a few frames per step. They compute
// exactly what the mixer's per-frame loops compute, in the same order per output sample, so the
// sums are bit for bit the same; where no vector form exists they do nothing and the per-frame
// loops do the work.
#include <cstdint>

#include "platform/types.h"

namespace pf::audio {

// Adds `frames` frames of a voice (Bits 8 or 16, Channels 1 or 2) from the 32.32 position `p` on at
// `step` per output frame into the stereo float sum `out`, scaled by `gl` and `gr`. Every frame's
// neighbour must lie inside the buffer. Returns how many leading frames it mixed (a multiple of
// its step, possibly 0); the caller mixes the rest from p + done * step.
DWORD mix_vector_run(WORD bits, WORD channels, const BYTE* data, float* out, std::uint64_t p,
                     std::uint64_t step, DWORD frames, float gl, float gr);

// The sum scaled by the master gains, saturated and rounded half away from zero into s16, for the
// output's channel count (mono: the mean of both sides). Returns the leading frames it wrote.
DWORD saturate_vector_run(const float* acc, SHORT* out, DWORD frames, WORD channels, float ml, float mr);

// Test hook: off makes both return 0, so the per-frame loops do everything.
void set_mix_vectors(bool on);

}  // namespace pf::audio

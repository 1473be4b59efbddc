#include "platform/audio/mix_kernel.h"

#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pf::audio {

namespace {

std::atomic<bool> s_vectors{true};

}  // namespace

void set_mix_vectors(bool on) { s_vectors.store(on, std::memory_order_relaxed); }

#if defined(__SSE2__)

namespace {

constexpr std::uint64_t kUnitStep = std::uint64_t(1) << 32;

template <typename T>
inline T load(const BYTE* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// 8-bit samples sit in the high byte of 16-bit lanes; flipping the top bit gives (b - 128) * 256.
inline __m128i widen8(__m128i bytes) {
    return _mm_xor_si128(_mm_unpacklo_epi8(_mm_setzero_si128(), bytes), _mm_set1_epi16(-32768));
}

// Each 32-bit lane holds a pair of 16-bit samples {s0 low, s1 high} and the fraction f (0..32767)
// of the way from s0 to s1: s0 + (((s1 - s0) * f) >> 15), as in the per-frame loop. madd forms
// s1 * f - s0 * f exactly in 32 bits.
inline __m128 interpolate(__m128i pairs, __m128i f) {
    const __m128i weights = _mm_or_si128(_mm_slli_epi32(f, 16),
                                         _mm_and_si128(_mm_sub_epi32(_mm_setzero_si128(), f), _mm_set1_epi32(0xFFFF)));
    const __m128i s0 = _mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16);
    const __m128i d = _mm_srai_epi32(_mm_madd_epi16(pairs, weights), 15);
    return _mm_cvtepi32_ps(_mm_add_epi32(s0, d));
}

// Four consecutive 16-bit or 8-bit samples as floats.
template <int Bits>
inline __m128 stored4(const BYTE* p) {
    __m128i s;
    if constexpr (Bits == 16) {
        s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    } else {
        s = widen8(_mm_cvtsi32_si128(load<int>(p)));
    }
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16));
}

inline void add4(float* out, __m128 v) { _mm_storeu_ps(out, _mm_add_ps(_mm_loadu_ps(out), v)); }

// Four mono samples scaled to both sides and added to four output frames.
inline void add_mono4(float* out, __m128 s, __m128 gl, __m128 gr) {
    const __m128 l = _mm_mul_ps(s, gl);
    const __m128 r = _mm_mul_ps(s, gr);
    add4(out, _mm_unpacklo_ps(l, r));
    add4(out + 4, _mm_unpackhi_ps(l, r));
}

// At the output's own rate: four stored samples a step (four mono frames or two stereo ones).
template <int Bits, int Channels>
DWORD stored_run(const BYTE* data, float* out, DWORD frames, float gl, float gr) {
    constexpr DWORD kFrames = Channels == 2 ? 2 : 4;
    constexpr std::size_t kBytes = Bits / 8 * 4;
    DWORD k = 0;
    if constexpr (Channels == 2) {
        const __m128 g = _mm_setr_ps(gl, gr, gl, gr);
        for (; k + kFrames <= frames; k += kFrames, data += kBytes, out += 4) add4(out, _mm_mul_ps(stored4<Bits>(data), g));
    } else {
        const __m128 l = _mm_set1_ps(gl), r = _mm_set1_ps(gr);
        for (; k + kFrames <= frames; k += kFrames, data += kBytes, out += 8) add_mono4(out, stored4<Bits>(data), l, r);
    }
    return k;
}

// The sample pair {frame at, frame at + 1} of one channel as a 32-bit lane.
template <int Bits>
inline std::uint32_t mono_pair(const BYTE* data, DWORD at) {
    if constexpr (Bits == 16) return load<std::uint32_t>(data + 2 * std::size_t(at));
    return load<std::uint16_t>(data + at);
}

// Resampled mono: four frames a step, their pairs gathered one by one.
template <int Bits>
DWORD resampled_mono(const BYTE* data, float* out, std::uint64_t p, std::uint64_t step, DWORD frames, float gl,
                     float gr) {
    const __m128 l = _mm_set1_ps(gl), r = _mm_set1_ps(gr);
    const std::uint32_t s = static_cast<std::uint32_t>(step);
    const std::uint32_t p0 = static_cast<std::uint32_t>(p);
    // The fraction of each lane's frame is the low half of its position.
    __m128i phase = _mm_setr_epi32(int(p0), int(p0 + s), int(p0 + 2 * s), int(p0 + 3 * s));
    const __m128i advance = _mm_set1_epi32(int(4 * s));
    DWORD k = 0;
    for (; k + 4 <= frames; k += 4, out += 8) {
        // Built in registers: four scalar stores read back as one vector would stall.
        __m128i pairs;
        if constexpr (Bits == 16) {
            __m128i w[4];
            for (__m128i& x : w) {
                x = _mm_cvtsi32_si128(static_cast<int>(mono_pair<Bits>(data, static_cast<DWORD>(p >> 32))));
                p += step;
            }
            pairs = _mm_unpacklo_epi64(_mm_unpacklo_epi32(w[0], w[1]), _mm_unpacklo_epi32(w[2], w[3]));
        } else {
            std::uint64_t packed = 0;
            for (int j = 0; j < 4; ++j) {
                packed |= std::uint64_t(mono_pair<Bits>(data, static_cast<DWORD>(p >> 32))) << (16 * j);
                p += step;
            }
            pairs = widen8(_mm_cvtsi64_si128(static_cast<long long>(packed)));
        }
        add_mono4(out, interpolate(pairs, _mm_srli_epi32(phase, 17)), l, r);
        phase = _mm_add_epi32(phase, advance);
    }
    return k;
}

// The frames {at, at + 1} of a stereo voice as the lanes {left pair, right pair}, in 64 bits.
template <int Bits>
inline std::uint64_t stereo_frames(const BYTE* data, DWORD at) {
    if constexpr (Bits == 16) return load<std::uint64_t>(data + 4 * std::size_t(at));
    return load<std::uint32_t>(data + 2 * std::size_t(at));
}

// Resampled stereo: two frames a step, whose lanes {L, R, L, R} are the output's order.
template <int Bits>
DWORD resampled_stereo(const BYTE* data, float* out, std::uint64_t p, std::uint64_t step, DWORD frames, float gl,
                       float gr) {
    const __m128 g = _mm_setr_ps(gl, gr, gl, gr);
    const std::uint32_t s = static_cast<std::uint32_t>(step);
    const std::uint32_t p0 = static_cast<std::uint32_t>(p);
    __m128i phase = _mm_setr_epi32(int(p0), int(p0), int(p0 + s), int(p0 + s));
    const __m128i advance = _mm_set1_epi32(int(2 * s));
    DWORD k = 0;
    for (; k + 2 <= frames; k += 2, out += 4) {
        const std::uint64_t a = stereo_frames<Bits>(data, static_cast<DWORD>(p >> 32));
        p += step;
        const std::uint64_t b = stereo_frames<Bits>(data, static_cast<DWORD>(p >> 32));
        p += step;
        __m128i v;
        if constexpr (Bits == 16) {
            v = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(a)),
                                   _mm_cvtsi64_si128(static_cast<long long>(b)));
        } else {
            v = widen8(_mm_cvtsi64_si128(static_cast<long long>(a | b << 32)));
        }
        // {L0 R0 L1 R1} per frame pair becomes {L0 L1 R0 R1}: a left pair and a right pair.
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
        add4(out, _mm_mul_ps(interpolate(v, _mm_srli_epi32(phase, 17)), g));
        phase = _mm_add_epi32(phase, advance);
    }
    return k;
}

template <int Bits, int Channels>
DWORD run_of(const BYTE* data, float* out, std::uint64_t p, std::uint64_t step, DWORD frames, float gl, float gr) {
    if (step == kUnitStep && static_cast<std::uint32_t>(p) == 0) {
        const BYTE* first = data + static_cast<std::size_t>(p >> 32) * (Bits / 8 * Channels);
        return stored_run<Bits, Channels>(first, out, frames, gl, gr);
    }
    if constexpr (Channels == 2) return resampled_stereo<Bits>(data, out, p, step, frames, gl, gr);
    return resampled_mono<Bits>(data, out, p, step, frames, gl, gr);
}

// x saturated to s16 and rounded half away from zero, four lanes at a time.
inline __m128i saturate4(__m128 x) {
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    const __m128 half = _mm_or_ps(_mm_set1_ps(0.5f), _mm_and_ps(x, _mm_set1_ps(-0.0f)));
    return _mm_cvttps_epi32(_mm_add_ps(x, half));
}

}  // namespace

DWORD mix_vector_run(WORD bits, WORD channels, const BYTE* data, float* out, std::uint64_t p, std::uint64_t step,
                     DWORD frames, float gl, float gr) {
    if (!s_vectors.load(std::memory_order_relaxed)) return 0;
    if (bits == 8) {
        return channels == 2 ? run_of<8, 2>(data, out, p, step, frames, gl, gr)
                             : run_of<8, 1>(data, out, p, step, frames, gl, gr);
    }
    return channels == 2 ? run_of<16, 2>(data, out, p, step, frames, gl, gr)
                         : run_of<16, 1>(data, out, p, step, frames, gl, gr);
}

DWORD saturate_vector_run(const float* acc, SHORT* out, DWORD frames, WORD channels, float ml, float mr) {
    if (!s_vectors.load(std::memory_order_relaxed)) return 0;
    DWORD k = 0;
    if (channels == 2) {
        const __m128 g = _mm_setr_ps(ml, mr, ml, mr);
        for (; k + 4 <= frames; k += 4, acc += 8, out += 8) {
            const __m128i a = saturate4(_mm_mul_ps(_mm_loadu_ps(acc), g));
            const __m128i b = saturate4(_mm_mul_ps(_mm_loadu_ps(acc + 4), g));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(a, b));
        }
        return k;
    }
    const __m128 l = _mm_set1_ps(ml), r = _mm_set1_ps(mr), half = _mm_set1_ps(0.5f);
    for (; k + 4 <= frames; k += 4, acc += 8, out += 4) {
        const __m128 a = _mm_loadu_ps(acc), b = _mm_loadu_ps(acc + 4);
        // Left sides are the even lanes, right sides the odd ones.
        const __m128 left = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 right = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 mean = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(left, l), _mm_mul_ps(right, r)), half);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packs_epi32(saturate4(mean), _mm_setzero_si128()));
    }
    return k;
}

#else

DWORD mix_vector_run(WORD, WORD, const BYTE*, float*, std::uint64_t, std::uint64_t, DWORD, float, float) { return 0; }

DWORD saturate_vector_run(const float*, SHORT*, DWORD, WORD, float, float) { return 0; }

#endif

}  // namespace pf::audio

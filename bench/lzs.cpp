// lzs_decode against a straightforward byte-at-a-time ring decoder, on script-like and
// picture-like data packed by the tools' encoder; and a packed picture loaded from an archive.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/lzs.h"
#include "core/pac_archive.h"
#include "core/resource_names.h"
#include "tools/lib/lzs.h"
#include "tools/lib/pac.h"

namespace {

// Message text: words from a small vocabulary, with script bytecode-like numbers between them.
std::vector<u8> script_like(std::size_t size) {
    static const char* words[] = {"\xC4\xE3\xBA\xC3", "\xCA\xC0\xBD\xE7", "the ", "message ", "window ",
                                  "\xA1\xA3", "\xA3\xAC", "voice ", "select ", "\xB9\xFA"};
    // The fixed seed makes every call return the same bytes; sample() depends on this, since it
    // makes the plain and the packed script data in two separate calls.
    std::mt19937 rng(1);
    std::vector<u8> v;
    while (v.size() < size) {
        if (rng() % 5 == 0) {
            for (int i = 0; i < 4; ++i) v.push_back(static_cast<u8>(rng() % 16));
        }
        const char* w = words[rng() % 10];
        while (*w) v.push_back(static_cast<u8>(*w++));
    }
    // The last word or run of numbers can pass the requested size, so the excess is cut off.
    v.resize(size);
    return v;
}

// A 640 x 480 x 4 picture: shaded regions with noise, flat areas and repeated rows.
std::vector<u8> picture_like() {
    std::mt19937 rng(2);
    const int w = 640, h = 480;
    std::vector<u8> v(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        u8* row = v.data() + std::size_t(y) * w * 4;
        // Each third row repeats the one above, noise included, which gives matches 2560 bytes
        // back, within the 4096-byte ring. The first such row is y = 2, so the copy never reads
        // before the buffer.
        if (y % 3 == 2) {
            std::copy(row - w * 4, row, row);
            continue;
        }
        for (int x = 0; x < w; ++x) {
            u8* p = row + x * 4;
            // Blocks of 64 x 48 pixels, every third one flat along the diagonals: x = 64, y = 96
            // gives 1 + 2 = 3, so flat. Flat blocks have no noise and a constant third byte, but
            // the first two bytes still follow x and y.
            bool flat = (x / 64 + y / 48) % 3 == 0;
            u8 noise = flat ? 0 : static_cast<u8>(rng() % 4);
            p[0] = static_cast<u8>(x / 3 + noise);
            p[1] = static_cast<u8>(y / 2 + noise);
            p[2] = flat ? 0x40 : static_cast<u8>((x + y) / 5);
            p[3] = 0xFF;
        }
    }
    return v;
}

// Appends whole copies, then cuts to the exact size. An empty input would loop forever if size is
// above zero.
std::vector<u8> repeat_to(const std::vector<u8>& v, std::size_t size) {
    std::vector<u8> out;
    while (out.size() < size) out.insert(out.end(), v.begin(), v.end());
    out.resize(size);
    return out;
}

// Starts at byte 8 of the input and returns the number of bytes written. It stops when the input
// runs out, even inside a token, or when a literal finds the output full.
u32 ring_decode(const u8* s, u32 n, u8* out, u32 cap) {
    u8 ring[4096];
    std::fill(std::begin(ring), std::end(ring), 0x20);
    u32 r = 0xFEE, pos = 8, k = 0, flags = 0;
    for (;;) {
        flags >>= 1;
        // The 0xFF00 set at loading counts the shifts: bit 8 stays set for seven of them and
        // clears on the eighth, so a new flag byte is read after every eight tokens.
        if ((flags & 0x100) == 0) {
            if (pos >= n) break;
            flags = s[pos++] | 0xFF00;
        }
        if (flags & 1) {
            if (pos >= n || k >= cap) break;
            out[k++] = ring[r] = s[pos++];
            r = (r + 1) & 0xFFF;
        } else {
            if (pos + 2 > n) break;
            // The position is an absolute ring index, not a distance back. Bytes 0x12 0x34 give
            // position 0x312 and length 4 + 3 = 7.
            u32 p = s[pos] | ((s[pos + 1] & 0xF0) << 4);
            u32 len = (s[pos + 1] & 0x0F) + 3;
            pos += 2;
            for (u32 i = 0; i < len && k < cap; ++i) {
                // One byte at a time, because a match may overlap its own output: a position one
                // behind r repeats the last byte for the whole length.
                out[k++] = ring[r] = ring[(p + i) & 0xFFF];
                r = (r + 1) & 0xFFF;
            }
        }
    }
    return k;
}

struct Sample {
    std::vector<u8> data;
    std::vector<u8> packed;
};

// Both samples are built on the first call, whichever kind is asked for, and then kept, so
// encoding stays out of the timed loops.
const Sample& sample(int kind) {
    static const Sample script{script_like(4 << 20), trk_tools::lzs_encode(script_like(4 << 20))};
    static const Sample picture = [] {
        std::vector<u8> data = repeat_to(picture_like(), 4 << 20);
        return Sample{data, trk_tools::lzs_encode(data)};
    }();
    return kind == 0 ? script : picture;
}

template <bool kFast>
void BM_Decode(benchmark::State& state) {
    const Sample& s = sample(static_cast<int>(state.range(0)));
    std::vector<u8> out(s.data.size());
    for (auto _ : state) {
        u32 n = kFast ? lzs_decode(s.packed.data(), static_cast<u32>(s.packed.size()), out.data(),
                                   static_cast<u32>(out.size()))
                      : ring_decode(s.packed.data(), static_cast<u32>(s.packed.size()), out.data(),
                                    static_cast<u32>(out.size()));
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    // Checked once after the loop, outside the timing, so it covers the bytes the last iteration
    // left. The rate below counts decoded bytes, not packed ones.
    if (out != s.data) state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s.data.size()));
    state.SetLabel(state.range(0) == 0 ? "script-like" : "picture-like");
}

void BM_LzsDecode(benchmark::State& state) { BM_Decode<true>(state); }
void BM_RingDecodeStraightforward(benchmark::State& state) { BM_Decode<false>(state); }
BENCHMARK(BM_LzsDecode)->Arg(0)->Arg(1);
BENCHMARK(BM_RingDecodeStraightforward)->Arg(0)->Arg(1);

void BM_LoadPacEntryPicture(benchmark::State& state) {
    // The process id keeps two runs at the same time from sharing a folder.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("trk-bench-lzs-" + std::to_string(::getpid()));
    std::vector<u8> picture = picture_like();
    trk_tools::PacBuilder builder;
    builder.Add("V00001.EXT", picture, true);
    if (!builder.Write((folder / "vis.").string())) {
        state.SkipWithError("cannot write the archive");
        return;
    }
    cPacInfo pac;
    cPacReader::SetPacInfo(&pac, (folder / "vis.").string().c_str());
    std::vector<u8> buffer(1573888);
    for (auto _ : state) {
        u32 n = load_pac_entry(&pac, 2, 1, buffer.data(), static_cast<u32>(buffer.size()));
        if (n != picture.size()) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(picture.size()));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LoadPacEntryPicture);

}  // namespace

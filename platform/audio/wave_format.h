#pragma once
// The WAVEFORMATEX record of RIFF WAVE files, DirectSound buffers and the ACM, and its tags.
#include "platform/types.h"

namespace pf {

inline constexpr WORD WAVE_FORMAT_PCM = 0x0001;
inline constexpr WORD WAVE_FORMAT_ADPCM = 0x0002;
inline constexpr WORD WAVE_FORMAT_IMA_ADPCM = 0x0011;

// 18 bytes, packed as in the file; codec-specific bytes (cbSize of them) follow it.
#pragma pack(push, 1)
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// The first 16 bytes of WAVEFORMATEX (a PCM "fmt " chunk may hold only these).
inline constexpr DWORD WAVEFORMAT_PCM_SIZE = 16;

// A PCM format made consistent: block alignment channels x bits / 8.
inline WAVEFORMATEX make_pcm_format(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    f.cbSize = 0;
    return f;
}

}  // namespace pf

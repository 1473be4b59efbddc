#pragma once
// The Audio Compression Manager subset the WAVE reader and the MP3 sound use: decoding streams from
// any WAVE format tag that libavcodec decodes (IMA ADPCM, Microsoft ADPCM, A-law, u-law, GSM and the
// rest) to 16-bit PCM, formats changed with libswresample; MPEG layer III decodes on libmpg123. The
// codec enumeration answers from the decoders really present.
#include "platform/audio/wave_format.h"
#include "platform/codec/mmio.h"

namespace pf {

inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
inline constexpr MMRESULT ACMERR_UNPREPARED = 514;

inline constexpr DWORD ACM_METRIC_MAX_SIZE_FORMAT = 50;
inline constexpr DWORD ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
inline constexpr DWORD ACM_FORMATSUGGESTF_NCHANNELS = 0x00020000;
inline constexpr DWORD ACM_FORMATSUGGESTF_NSAMPLESPERSEC = 0x00040000;
inline constexpr DWORD ACM_FORMATSUGGESTF_WBITSPERSAMPLE = 0x00080000;
inline constexpr DWORD ACM_STREAMOPENF_NONREALTIME = 0x4;
inline constexpr DWORD ACM_STREAMSIZEF_SOURCE = 0x0;
inline constexpr DWORD ACM_STREAMSIZEF_DESTINATION = 0x1;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
inline constexpr DWORD ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;
inline constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_CODEC = 0x1;
inline constexpr DWORD ACMDRIVERDETAILS_SUPPORTF_CONVERTER = 0x2;

inline constexpr WORD WAVE_FORMAT_MPEGLAYER3 = 0x0055;
inline constexpr WORD MPEGLAYER3_ID_MPEG = 1;
inline constexpr DWORD MPEGLAYER3_WFX_EXTRA_BYTES = 12;

// The MPEG layer III format record: WAVEFORMATEX with cbSize 12 and these fields after it.
#pragma pack(push, 1)
struct MPEGLAYER3WAVEFORMAT {
    WAVEFORMATEX wfx;
    WORD wID;
    DWORD fdwFlags;
    WORD nBlockSize;
    WORD nFramesPerBlock;
    WORD nCodecDelay;
};
#pragma pack(pop)
static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30);

struct AcmDriver;
using HACMDRIVER = AcmDriver*;
using HACMDRIVERID = AcmDriver*;
using HACMOBJ = void*;
struct AcmStream;
using HACMSTREAM = AcmStream*;

struct ACMSTREAMHEADER {
    DWORD cbStruct;
    DWORD fdwStatus;
    DWORD_PTR dwUser;
    BYTE* pbSrc;
    DWORD cbSrcLength;
    DWORD cbSrcLengthUsed;
    DWORD_PTR dwSrcUser;
    BYTE* pbDst;
    DWORD cbDstLength;
    DWORD cbDstLengthUsed;
    DWORD_PTR dwDstUser;
    DWORD dwReservedDriver[10];
};

struct ACMFORMATDETAILSA {
    DWORD cbStruct;
    DWORD dwFormatIndex;
    DWORD dwFormatTag;
    DWORD fdwSupport;
    WAVEFORMATEX* pwfx;
    DWORD cbwfx;
    char szFormat[128];
};

using ACMFORMATENUMCBA = BOOL (*)(HACMDRIVERID driver, ACMFORMATDETAILSA* details, DWORD_PTR instance,
                                  DWORD support);

// ACM_METRIC_MAX_SIZE_FORMAT: the largest format record any decoder here uses.
MMRESULT acmMetrics(HACMOBJ object, UINT metric, void* value);
// Enumerates one format for each WAVE tag that has a decoder (the tag of `details` filters when
// it is not 0), as a codec; stops when the callback returns FALSE.
MMRESULT acmFormatEnumA(HACMDRIVER driver, ACMFORMATDETAILSA* details, ACMFORMATENUMCBA callback,
                        DWORD_PTR instance, DWORD flags);
// 16-bit PCM with the source's channels and rate, when the source can be decoded.
MMRESULT acmFormatSuggest(HACMDRIVER driver, const WAVEFORMATEX* source, WAVEFORMATEX* dest, DWORD dest_size,
                          DWORD flags);
// A decoding stream from `source` (the whole format record, codec bytes included) to 16-bit PCM
// `dest`. ACMERR_NOTPOSSIBLE when no decoder takes the source; MPEG layer III keeps its own
// channels and rate.
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* source, const WAVEFORMATEX* dest,
                       void* filter, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
// SOURCE: the most PCM bytes `input` source bytes can give; DESTINATION: source bytes for `input`
// PCM bytes. MPEG layer III sizes by the bit rate of the format record (frames of constant size).
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
// Decodes the whole source of the header (a partial last block as far as it holds whole samples);
// cbDstLengthUsed is the exact PCM produced, never more than cbDstLength.
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, DWORD flags);
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);

}  // namespace pf

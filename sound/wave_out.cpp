/*
 * Opens a RIFF WAVE sound from a loose file or an archive entry and hands its samples out as PCM.
 * Open finds the chunks with ReadChunks, tests the header with CheckFormat, and then either leaves
 * the file at the first data byte or lets Convert decode the data chunk into memory. Read follows
 * the same split, taking bytes from the file or from m_pcm, while m_remaining counts down in both
 * cases. A step that fails shows a message and closes the sound before it returns. The free
 * functions look for ACM codecs and turn ACM and mmio error codes into message boxes.
 */
#include "sound/wave_out.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/file.h"
#include "core/message_boxes.h"
#include "core/pac_archive.h"

namespace {

constexpr pf::FOURCC kWave = pf::mmioFOURCC('W', 'A', 'V', 'E');
constexpr pf::FOURCC kFmt = pf::mmioFOURCC('f', 'm', 't', ' ');
constexpr pf::FOURCC kData = pf::mmioFOURCC('d', 'a', 't', 'a');

constexpr const char* kNoRiff = "cWaveOpen::Open : RIFFチャンクが発見できませんでした。";
constexpr const char* kNoWave = "cWaveOpen::Open : WAVEチャンクが発見できませんでした。";
constexpr const char* kNoFmt = "cWaveOpen::Open : fmtチャンクが発見できませんでした。";
constexpr const char* kNoData = "cWaveOut::Open : dataチャンクが発見できませんでした。";
constexpr const char* kDataPastEnd = "cWaveOut::Open : dataチャンクがファイルの終わりを越えています。";
constexpr const char* kAscend = "cWaveOut::Open : チャンク～の退出に失敗しました。";
constexpr const char* kNoStream = "ACMストリームの準備に失敗しました。";
constexpr const char* kNoMemory = "cWaveOut:Open : ADPCM変換用バッファを確保するためのメモリがたりません。";

// PCM of other widths, such as 24 bits, is not plain: it goes through Convert like a compressed
// format.
bool plain_pcm(const pf::WAVEFORMATEX& f) {
    return f.wFormatTag == pf::WAVE_FORMAT_PCM && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16);
}

// The end of the readable data: the file's end, or the entry's when that comes first.
u64 file_end(pf::HMMIO file, u64 entry_end) {
    // The position is put back afterwards because ReadChunks descends from it; for an archive it
    // is the start of the entry, not of the file.
    const pf::LONG here = pf::mmioSeek(file, 0, SEEK_CUR);
    const pf::LONG size = pf::mmioSeek(file, 0, SEEK_END);
    pf::mmioSeek(file, here, SEEK_SET);
    // A failed seek gives 0, which makes the bound checks in ReadChunks refuse the file.
    return size < 0 ? 0 : std::min<u64>(u64(size), entry_end);
}

}  // namespace

bool cWaveOut::Fail(const char* message) {
    error_box(message);
    Close();
    return false;
}

// A null name is refused before Close, so a sound that was already open stays open; past that test
// the old sound is gone whatever the outcome.
bool cWaveOut::Open(cPacInfo* archive, const char* name) {
    if (name == nullptr) {
        error_box("cWaveOut::Open : 指定された引数が異常です。");
        return false;
    }
    pf::MMIOINFO info{};
    Close();
    u64 entry_end = ~u64(0);
    if (archive != nullptr) {
        m_file = pf::mmioOpenA(archive->data_path, &info, pf::MMIO_READ);
        cFile reader;
        const cPacEntry entry = reader.GetPacEntry(archive, name);
        // An entry size of 0 counts as not found. m_file is tested first so that an archive that
        // did not open is reported as an mmio error further down.
        if (m_file != nullptr && entry.size == 0) {
            char text[512];  // room for the UTF-8 text and a long name
            std::snprintf(text, sizeof text, "cWaveOut::Open : 指定されたファイル[%s]がパックから発見できませんでした。", name);
            return Fail(text);
        }
        if (m_file != nullptr && pf::mmioSeek(m_file, static_cast<pf::LONG>(entry.offset), SEEK_SET) < 0) {
            return Fail(kNoRiff);
        }
        entry_end = u64(entry.offset) + entry.size;
    } else {
        m_file = pf::mmioOpenA(name, &info, pf::MMIO_READ);
    }
    if (m_file == nullptr) {
        report_mmio_error(static_cast<u16>(info.wErrorRet), name);
        Close();
        return false;
    }
    // The order matters: ReadChunks fills m_source_format and m_fmt, which CheckFormat tests, and
    // leaves the file at the first data byte. Both have closed the file themselves when they
    // return false.
    if (!ReadChunks(file_end(m_file, entry_end)) || !CheckFormat()) return false;
    const pf::WAVEFORMATEX& source = *GetSourceFormat();
    if (plain_pcm(source)) {
        const pf::WAVEFORMATEX pcm = pf::make_pcm_format(source.nChannels, source.nSamplesPerSec, source.wBitsPerSample);
        std::memcpy(m_pcm_format, &pcm, sizeof pcm);
        m_pcm_bytes = m_data_bytes;
    } else if (!Convert()) {
        return false;
    }
    m_remaining = m_pcm_bytes;
    return true;
}

// RIFF/WAVE, then "fmt " as the next chunk, then any chunks up to "data", all inside `end`.
bool cWaveOut::ReadChunks(u64 end) {
    // Without a search flag mmioDescend enters whatever chunk comes next, so its id has to be
    // compared here.
    if (pf::mmioDescend(m_file, &m_riff, nullptr, 0) != pf::MMSYSERR_NOERROR || m_riff.ckid != pf::FOURCC_RIFF) {
        return Fail(kNoRiff);
    }
    if (m_riff.fccType != kWave) return Fail(kNoWave);
    if (pf::mmioDescend(m_file, &m_fmt, &m_riff, 0) != pf::MMSYSERR_NOERROR || m_fmt.ckid != kFmt) {
        return Fail(kNoFmt);
    }
    // The format must fit its area and the file.
    if (m_fmt.cksize < pf::WAVEFORMAT_PCM_SIZE || m_fmt.cksize > kWaveFormatArea ||
        u64(m_fmt.dwDataOffset) + m_fmt.cksize > end) {
        return Fail(kNoFmt);
    }
    // A chunk shorter than WAVEFORMATEX leaves the later fields zero. The size test above keeps
    // the read within this area.
    std::memset(m_source_format, 0, sizeof m_source_format);
    const pf::LONG size = static_cast<pf::LONG>(m_fmt.cksize);
    if (pf::mmioRead(m_file, reinterpret_cast<char*>(m_source_format), size) != size) return Fail(kNoFmt);
    if (pf::mmioAscend(m_file, &m_fmt, 0) != pf::MMSYSERR_NOERROR) return Fail(kAscend);
    for (;;) {
        if (pf::mmioDescend(m_file, &m_data, &m_riff, 0) != pf::MMSYSERR_NOERROR) return Fail(kNoData);
        if (m_data.ckid == kData) break;
        if (pf::mmioAscend(m_file, &m_data, 0) != pf::MMSYSERR_NOERROR) return Fail(kAscend);
    }
    // In 64 bits, a data chunk at offset 44 with size 0xFFFFFFFF ends past the file; in 32 bits
    // the sum would wrap to 43 and pass. There is no ascend afterwards, because Read and Convert
    // start from this position.
    if (u64(m_data.dwDataOffset) + m_data.cksize > end) return Fail(kDataPastEnd);
    m_data_bytes = m_data.cksize;
    return true;
}

// The fields every reader divides by or sizes with.
bool cWaveOut::CheckFormat() {
    pf::WAVEFORMATEX& f = *reinterpret_cast<pf::WAVEFORMATEX*>(m_source_format);
    if (f.nChannels == 0 || f.nSamplesPerSec == 0 || f.nBlockAlign == 0) return Fail(kNoFmt);
    if (plain_pcm(f)) {
        // Stereo 16-bit sound, for example, must have blocks of 2 * 16 / 8 = 4 bytes.
        if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return Fail(kNoFmt);
        return true;
    }
    // The codec bytes must lie inside the chunk.
    if (m_fmt.cksize < sizeof(pf::WAVEFORMATEX)) f.cbSize = 0;
    // The minimum keeps the unsigned subtraction from wrapping: a 16-byte chunk leaves 0 codec
    // bytes, a 50-byte one 50 - 18 = 32.
    if (f.cbSize > m_fmt.cksize - std::min<u32>(m_fmt.cksize, sizeof(pf::WAVEFORMATEX))) return Fail(kNoFmt);
    return true;
}

// Decodes the whole data chunk into m_pcm; the PCM size is what the decoder really produced.
bool cWaveOut::Convert() {
    const pf::WAVEFORMATEX* source = GetSourceFormat();
    auto* pcm = reinterpret_cast<pf::WAVEFORMATEX*>(m_pcm_format);
    std::memset(m_pcm_format, 0, sizeof m_pcm_format);
    pcm->wFormatTag = pf::WAVE_FORMAT_PCM;
    pf::acmFormatSuggest(nullptr, source, pcm, sizeof(pf::WAVEFORMATEX), pf::ACM_FORMATSUGGESTF_WFORMATTAG);
    pf::HACMSTREAM stream = nullptr;
    if (pf::acmStreamOpen(&stream, nullptr, source, pcm, nullptr, 0, 0, pf::ACM_STREAMOPENF_NONREALTIME) !=
        pf::MMSYSERR_NOERROR) {
        return Fail(kNoStream);
    }
    // Closes the stream on every way out of the function from here on, early returns included.
    struct StreamCloser {
        pf::HACMSTREAM s;
        ~StreamCloser() { pf::acmStreamClose(s, 0); }
    } closer{stream};
    pf::DWORD estimate = 0;
    if (!check_acm_result(pf::acmStreamSize(stream, m_data_bytes, &estimate, pf::ACM_STREAMSIZEF_SOURCE))) {
        // check_acm_result has shown its message by now, so Close is called directly; Fail would
        // put up a second box.
        Close();
        return false;
    }
    std::vector<u8> stored;
    std::vector<u8> decoded;
    try {
        stored.resize(m_data_bytes);
        decoded.resize(estimate);
    } catch (const std::bad_alloc&) {
        return Fail(kNoMemory);
    }
    const pf::LONG want = static_cast<pf::LONG>(m_data_bytes);
    if (pf::mmioRead(m_file, reinterpret_cast<char*>(stored.data()), want) != want) return Fail(kDataPastEnd);
    // The header points into both vectors, so neither may be resized until it is unprepared.
    pf::ACMSTREAMHEADER header{};
    header.cbStruct = sizeof header;
    header.pbSrc = stored.data();
    header.cbSrcLength = m_data_bytes;
    header.pbDst = decoded.data();
    header.cbDstLength = estimate;
    if (!check_acm_result(pf::acmStreamPrepareHeader(stream, &header, 0))) return Fail(kNoStream);
    const bool converted = check_acm_result(pf::acmStreamConvert(stream, &header, 0));
    pf::acmStreamUnprepareHeader(stream, &header, 0);
    if (!converted) return Fail(kNoStream);
    // The estimate only sizes the buffer; the vector is cut to the bytes written before it moves
    // to m_pcm, so GetDataSize matches what Read can hand out.
    decoded.resize(header.cbDstLengthUsed);
    m_pcm = std::move(decoded);
    m_pcm_bytes = header.cbDstLengthUsed;
    // From here on Read copies from m_pcm. The file stays open, which is what IsOpen reports.
    m_converted = true;
    return true;
}

// May be called repeatedly and on a sound that never opened. The two format areas keep their last
// contents.
void cWaveOut::Close() {
    if (m_file != nullptr) pf::mmioClose(m_file, 0);
    m_file = nullptr;
    m_pcm.clear();
    m_pcm.shrink_to_fit();
    m_converted = false;
    m_data_bytes = m_pcm_bytes = m_remaining = 0;
}

void cWaveOut::Read(u32 n, u8* destination, u32* count) {
    if (count == nullptr) return;
    *count = 0;
    if (m_remaining == 0 || destination == nullptr) return;
    const u32 k = std::min(n, m_remaining);
    if (m_converted) {
        // The offset is what has been handed out so far: with 10000 bytes in all and 4000 left,
        // copying starts at 6000.
        std::memcpy(destination, m_pcm.data() + (m_pcm_bytes - m_remaining), k);
        m_remaining -= k;
        *count = k;
        return;
    }
    // Plain PCM comes from the current file position, so nothing else may move it between reads.
    const pf::LONG got = pf::mmioRead(m_file, reinterpret_cast<char*>(destination), static_cast<pf::LONG>(k));
    if (got <= 0) return;
    m_remaining -= static_cast<u32>(got);
    *count = static_cast<u32>(got);
}

pf::BOOL ima_adpcm_enum_callback(pf::HACMDRIVERID driver, pf::ACMFORMATDETAILSA* details, pf::DWORD_PTR found,
                                 pf::DWORD support) {
    // The support value must equal the codec flag exactly, so a driver with further bits set does
    // not count. FALSE ends the enumeration at the first match.
    if (details->dwFormatTag == pf::WAVE_FORMAT_IMA_ADPCM && support == pf::ACMDRIVERDETAILS_SUPPORTF_CODEC) {
        *reinterpret_cast<bool*>(found) = true;
        return pf::FALSE;
    }
    return pf::TRUE;
}

namespace {

bool has_codec(pf::WORD tag) {
    pf::DWORD largest = 0;
    if (pf::acmMetrics(nullptr, pf::ACM_METRIC_MAX_SIZE_FORMAT, &largest) != pf::MMSYSERR_NOERROR) return false;
    std::vector<u8> area(std::max<pf::DWORD>(256, largest), 0);
    pf::ACMFORMATDETAILSA details{};
    details.cbStruct = sizeof details;
    details.dwFormatTag = tag;
    details.pwfx = reinterpret_cast<pf::WAVEFORMATEX*>(area.data());
    details.cbwfx = largest;
    bool found = false;
    if (tag == pf::WAVE_FORMAT_IMA_ADPCM) {
        pf::acmFormatEnumA(nullptr, &details, ima_adpcm_enum_callback, reinterpret_cast<pf::DWORD_PTR>(&found), 0);
        return found;
    }
    pf::acmFormatEnumA(
        nullptr, &details,
        [](pf::HACMDRIVERID, pf::ACMFORMATDETAILSA* d, pf::DWORD_PTR out, pf::DWORD) -> pf::BOOL {
            *reinterpret_cast<pf::DWORD*>(out) = d->dwFormatTag;
            return pf::FALSE;
        },
        reinterpret_cast<pf::DWORD_PTR>(&largest), 0);
    return largest == tag;
}

}  // namespace

bool has_ima_adpcm_codec() { return has_codec(pf::WAVE_FORMAT_IMA_ADPCM); }

// Windows Media Audio version 2 has the WAVE tag 0x161.
bool check_wmvcore() { return has_codec(0x161); }

bool check_acm_result(u32 result) {
    const char* text = nullptr;
    switch (result) {
    case 5: text = "MMSYSERR_INVALHANDLE : 指定されたハンドルは無効です。"; break;
    case 10: text = "MMSYSERR_INVALFLAG : 少なくとも 1 つのフラグが無効です。"; break;
    case 11: text = "MMSYSERR_INVALPARAM : 少なくとも 1 つのパラメータが無効です。"; break;
    case 512: text = "ACMERR_NOTPOSSIBLE : 要求された操作を実行できません。"; break;
    default: return true;
    }
    error_box(text);
    return false;
}

bool report_mmio_error(u16 error, const char* name) {
    // Each text is used as the snprintf format and must hold exactly one %s, for the name.
    const char* format;
    switch (error) {
    case 0: format = "MMIOERR : ファイルが存在しません。 [%s]"; break;
    case 267: format = "MMIOERR_PATHNOTFOUND : ディレクトリの仕様が不正です。 [%s]"; break;
    case 268: format = "MMIOERR_ACCESSDENIED : ファイルは保護されており、開くことができません。 [%s]"; break;
    case 269: format = "MMIOERR_SHARINGVIOLATION : ファイルがほかのアプリケーションで使用中のため、利用できません。 [%s]"; break;
    case 270: format = "MMIOERR_NETWORKERROR : ネットワークがリモートファイルのオープン要求に応答しません。 [%s]"; break;
    case 271:
        format = "MMIOERR_TOOMANYOPENFILES : 同時に開くファイル数が最大レベルに達しました。システムが利用できるファイルハンドルが足りません。 [%s]";
        break;
    case 272: format = "MMIOERR_INVALIDFILE : 別の障害が発生しました。これはファイルのオープンに関する障害の既定エラーです。 [%s]"; break;
    default: format = "MMIOERR_UNKNOWN : 原因不明のエラーです。(ファイルが存在しない可能性があります。) [%s]"; break;
    }
    // Long names are cut to fit the message.
    char text[512];  // room for the UTF-8 text and a long name
    std::snprintf(text, sizeof text, format, name != nullptr ? name : "");
    error_box(text);
    return true;
}

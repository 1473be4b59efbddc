/*
 * Turns the bytes of one sound into a playing buffer. LoadAndPlay calls Convert, which runs
 * ReadSound, ParseHeader and Decode in that order, since each works on members the step before has
 * filled: the raw bytes in m_sound, then the offset, size and formats of the MPEG data. The PCM
 * passes through a local vector into the DirectSound buffer, and the raw bytes are dropped whether
 * the steps succeed or fail. Volume, pan and frequency outlive a buffer and are applied again to
 * the next one.
 */
#include "sound/mp3_one.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/file.h"
#include "core/pac_archive.h"
#include "core/trace.h"
#include "platform/codec/mmio.h"
#include "sound/direct_sound.h"
#include "sound/wave_one.h"

namespace {

constexpr u32 kId3v1Bytes = 128;
constexpr u32 kId3v2HeaderBytes = 10;
constexpr u16 kCodecDelay = 1393;
constexpr int kMaxGrowth = 4;                  // a destination grows to at most 16 times the estimate
constexpr pf::DWORD kMaxPcmBytes = 0x40000000;  // 1 GB of PCM

// Layer III bit rates in kbit/s by bit-rate index; 0 is free format, -1 the reserved index 15.
constexpr int kBitRates[2][16] = {
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},       // MPEG-2
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1},  // MPEG-1
};
// Sampling frequencies by index; 0 is the reserved index 3.
constexpr u32 kRates[2][4] = {{22050, 24000, 16000, 0}, {44100, 48000, 32000, 0}};

u32 le32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

// The size an ID3v2 tag takes at the start, or 0 when there is none.
u32 id3v2_size(const u8* data, u32 bytes) {
    // Fewer bytes than one tag header count as no tag, which also keeps the reads below inside the
    // data.
    if (bytes < kId3v2HeaderBytes || std::memcmp(data, "ID3", 3) != 0) return 0;
    // Each size byte carries seven bits, highest first: the bytes 0, 0, 2, 1 give 2 * 128 + 1 =
    // 257, and with the 10 header bytes the tag takes 267.
    const u32 size = (u32(data[6] & 0x7F) << 21) | (u32(data[7] & 0x7F) << 14) | (u32(data[8] & 0x7F) << 7) |
                     u32(data[9] & 0x7F);
    // Only version 4 tags can end in a footer, a second block of 10 bytes that the stored size
    // leaves out.
    const bool footer = data[3] == 4 && (data[5] & 0x10) != 0;
    return size + kId3v2HeaderBytes + (footer ? kId3v2HeaderBytes : 0);
}

// Closes the file on every way out of ReadSound, the early failures included.
struct FileCloser {
    pf::HMMIO file;
    ~FileCloser() {
        if (file != nullptr) pf::mmioClose(file, 0);
    }
};

// Closes the conversion stream on every way out of Decode. acmStreamOpen fills the handle in
// place.
struct StreamCloser {
    pf::HACMSTREAM stream = nullptr;
    ~StreamCloser() {
        if (stream != nullptr) pf::acmStreamClose(stream, 0);
    }
};

}  // namespace

bool parse_mp3_header(const u8* data, u32 bytes, cMp3Header* out) {
    if (data == nullptr || out == nullptr) return false;
    u32 start = 0;
    u32 left = bytes;
    // A sound shorter than the tag has none (and nothing before the sound is read).
    if (left >= kId3v1Bytes && std::memcmp(data + left - kId3v1Bytes, "TAG", 3) == 0) left -= kId3v1Bytes;
    const u32 tag = id3v2_size(data, left);
    if (tag != 0) {
        // Keeps the subtraction below from wrapping. A tag of 267 bytes needs at least 396 bytes
        // here.
        if (u64(left) <= u64(tag) + kId3v1Bytes) return false;
        start += tag;
        left -= tag;
    }
    // The loop computes left - 4 unsigned and le32 reads four bytes, so more than four must
    // remain.
    if (left <= 4) return false;
    // Byte by byte to the first frame sync; the bound shrinks with the data left, as it always has.
    u32 h = 0;
    for (u32 steps = 0;; ++steps) {
        // The steps rise while left falls, so the two meet halfway: of 104 bytes, offsets 0 to 49
        // are tried and the search then gives up. The four bytes read thus stay inside the data.
        if (steps >= left - 4) return false;
        h = le32(data + start);
        // le32 puts the first byte lowest, so the mask asks for a first byte of 0xFF and a high
        // half of 0xF in the second, the twelve sync bits.
        if ((h & 0xF0FF) == 0xF0FF) break;
        ++start;
        --left;
    }
    // The first sync found decides: when its layer bits do not say layer III, the parse fails and
    // the search is not resumed.
    if ((h & 0x600) != 0x200) return false;
    // The bytes FF FB 90 00 read as h = 0x0090FBFF: bit 11 is set for MPEG-1, bit-rate index 9
    // gives 128 kbit/s, rate index 0 gives 44100 Hz, and the top two bits are 0, so two channels.
    const int version = (h & 0x800) != 0 ? 1 : 0;
    const int bit_rate = kBitRates[version][(h >> 20) & 15];
    const u32 rate = kRates[version][(h >> 18) & 3];
    if (bit_rate < 0 || rate == 0) return false;
    out->start = start;
    out->bytes = left;
    out->channels = (h >> 30) == 3 ? 1 : 2;
    out->rate = rate;
    out->bit_rate = static_cast<u32>(bit_rate);
    out->pad = static_cast<u8>((h >> 17) & 1);
    out->mpeg1 = static_cast<u8>(version);
    return true;
}

bool cDSoundMP3One::ReadSound(cPacInfo* archive, char* name) {
    u32 start = 0;
    u32 bytes = 0;
    const char* path = name;
    if (archive != nullptr) {
        const cPacEntry* entry = archive->Find(name);
        if (entry == nullptr) return false;
        // Keeps the 32-bit sum on the next line from wrapping to a small offset that would pass
        // the range check.
        if (entry->offset > 0xFFFFFFFFu - kPacHeaderSize) return false;
        start = entry->offset + kPacHeaderSize;
        bytes = entry->size;
        path = archive->data_path;
    } else {
        bytes = get_file_size(name);
        if (bytes == 0) return false;
    }
    FileCloser file{pf::mmioOpenA(path, nullptr, pf::MMIO_READ)};
    if (file.file == nullptr) return false;
    // The sound must lie inside the file.
    const pf::LONG end = pf::mmioSeek(file.file, 0, SEEK_END);
    if (end < 0 || u64(start) + bytes > u64(end) || pf::mmioSeek(file.file, pf::LONG(start), SEEK_SET) != pf::LONG(start)) {
        return false;
    }
    // The size has been checked against the file by now, so a damaged index entry cannot ask for
    // more memory than the file has bytes.
    try {
        m_sound.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // A short read fails the load.
    return pf::mmioRead(file.file, reinterpret_cast<char*>(m_sound.data()), pf::LONG(bytes)) == pf::LONG(bytes);
}

bool cDSoundMP3One::ParseHeader() {
    cMp3Header header;
    // The members below change only once a header has been accepted.
    if (!parse_mp3_header(m_sound.data(), static_cast<u32>(m_sound.size()), &header)) return false;
    m_data_start = header.start;
    m_data_bytes = header.bytes;
    pf::WAVEFORMATEX& mp3 = m_mp3_format.wfx;
    mp3.wFormatTag = pf::WAVE_FORMAT_MPEGLAYER3;
    mp3.nChannels = header.channels;
    mp3.nSamplesPerSec = header.rate;
    mp3.nAvgBytesPerSec = header.bit_rate * 1000 / 8;
    mp3.nBlockAlign = 1;
    mp3.wBitsPerSample = 0;
    mp3.cbSize = pf::MPEGLAYER3_WFX_EXTRA_BYTES;
    m_mp3_format.wID = pf::MPEGLAYER3_ID_MPEG;
    // The pad bit is used twice, as the flag and as one more byte in the block size: MPEG-1 at 128
    // kbit/s and 44100 Hz gives 417 bytes, or 418 with padding.
    m_mp3_format.fdwFlags = header.pad;
    // One frame: 144 (MPEG-1) or 72 (MPEG-2) bytes per kbit/s over the rate in kHz.
    m_mp3_format.nBlockSize =
        static_cast<u16>((header.mpeg1 ? 144000u : 72000u) * header.bit_rate / header.rate + header.pad);
    m_mp3_format.nFramesPerBlock = 1;
    m_mp3_format.nCodecDelay = kCodecDelay;
    m_pcm_format = pf::make_pcm_format(header.channels, header.rate, 16);
    return true;
}

// One conversion of the whole MPEG data, from its first frame.
bool cDSoundMP3One::Decode(std::vector<u8>& pcm) {
    const pf::WAVEFORMATEX* source = &m_mp3_format.wfx;
    StreamCloser stream;
    if (pf::acmStreamOpen(&stream.stream, nullptr, source, &m_pcm_format, nullptr, 0, 0, 0) != pf::MMSYSERR_NOERROR) {
        trace("cDSoundMP3One::LoadAndPlay : acmStreamOpen error");
        return false;
    }
    pf::DWORD estimate = 0;
    if (pf::acmStreamSize(stream.stream, m_data_bytes, &estimate, pf::ACM_STREAMSIZEF_SOURCE) != pf::MMSYSERR_NOERROR ||
        estimate == 0) {
        trace("cDSoundMP3One::LoadAndPlay : acmStreamSize error");
        return false;
    }
    if (estimate > kMaxPcmBytes) {
        trace("cDSoundMP3One::LoadAndPlay : Sound too large");
        return false;
    }
    // The size follows the first frame's bit rate; frames of a lower rate later (a variable bit
    // rate) give more PCM, so a full destination is converted again into twice the room.
    for (int growth = 0;; ++growth) {
        pf::DWORD used = 0;
        if (!ConvertInto(stream.stream, estimate, pcm, &used)) return false;
        // Room left over proves that the output is complete. Otherwise the loop stops after four
        // doublings or when one more would pass the 1 GB limit, and keeps what fits: an estimate
        // of 1,000,000 bytes can grow to 16,000,000.
        if (used < estimate || growth == kMaxGrowth || estimate > kMaxPcmBytes / 2) {
            // Data that give no PCM at all are no sound.
            pcm.resize(used);
            return used > 0;
        }
        // Nothing is resumed: the next round converts all the data again over the old contents of
        // pcm.
        estimate *= 2;
    }
}

// One conversion of the whole MPEG data into `capacity` bytes of `pcm`.
bool cDSoundMP3One::ConvertInto(pf::HACMSTREAM stream, pf::DWORD capacity, std::vector<u8>& pcm, pf::DWORD* used) {
    try {
        pcm.assign(capacity, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    pf::ACMSTREAMHEADER header{};
    header.cbStruct = sizeof header;
    // parse_mp3_header has kept this offset and length inside m_sound, which must not be resized
    // while the header points into it.
    header.pbSrc = m_sound.data() + m_data_start;
    header.cbSrcLength = m_data_bytes;
    header.pbDst = pcm.data();
    header.cbDstLength = capacity;
    if (pf::acmStreamPrepareHeader(stream, &header, 0) != pf::MMSYSERR_NOERROR) return false;
    const bool converted = pf::acmStreamConvert(stream, &header, 0) == pf::MMSYSERR_NOERROR;
    // Runs after a failed conversion too, so the result is held in a variable until the header is
    // unprepared.
    pf::acmStreamUnprepareHeader(stream, &header, 0);
    *used = header.cbDstLengthUsed;
    return converted;
}

bool cDSoundMP3One::Convert(cPacInfo* archive, char* name, std::vector<u8>& pcm, pf::WAVEFORMATEX* format) {
    // Cleared first, so a failed load does not leave the sizes of an earlier sound behind.
    m_data_start = m_data_bytes = m_pcm_bytes = 0;
    if (name == nullptr) return false;
    const std::size_t length = std::strlen(name);
    // Overwritten in place, so the length stays the same: "hit.wav" becomes "hit.MP3". A name
    // under three characters is left as it is.
    if (length >= 3) std::memcpy(name + length - 3, "MP3", 3);
    const bool ok = ReadSound(archive, name) && ParseHeader() && Decode(pcm);
    m_sound.clear();
    m_sound.shrink_to_fit();
    if (!ok) return false;
    m_pcm_bytes = static_cast<u32>(pcm.size());
    if (format != nullptr) *format = m_pcm_format;
    return true;
}

u32 cDSoundMP3One::LoadAndPlay(cPacInfo* archive, char* name, u32 flags) {
    std::vector<u8> pcm;
    if (!Convert(archive, name, pcm, nullptr)) return 0;
    pf::IDirectSoundBuffer8* buffer =
        create_sound_buffer(m_pcm_format, m_pcm_bytes, DSOUND_MP3_FLAGS, "cDSoundMP3One::LoadAndPlay");
    if (buffer == nullptr) return 0;
    // The old buffer goes only now that the new one exists, so a sound that cannot be read or
    // converted leaves the earlier one playing.
    Release();
    m_buffer = buffer;
    void* p1 = nullptr;
    void* p2 = nullptr;
    pf::DWORD n1 = 0, n2 = 0;
    if (pf::FAILED(m_buffer->Lock(0, m_pcm_bytes, &p1, &n1, &p2, &n2, 0))) {
        trace("cDSoundMP3One::LoadAndPlay : Lock error");
        Release();
        return 0;
    }
    std::memcpy(p1, pcm.data(), n1);
    // Lock may hand out the range in two parts. The second continues the PCM where the first
    // ended.
    if (p2 != nullptr && n2 > 0) std::memcpy(p2, pcm.data() + n1, std::min<pf::DWORD>(n2, m_pcm_bytes - n1));
    m_buffer->Unlock(p1, n1, p2, n2);
    // A new buffer knows nothing of the stored settings, so they are set before it plays. A
    // frequency of 0 is DirectSound's value for the format's own rate.
    SetVolume(m_volume);
    SetPan(m_pan);
    SetFrequency(m_frequency);
    if (pf::FAILED(m_buffer->Play(0, 0, flags))) {
        Release();
        return 0;
    }
    m_length = pcm_length_ms(m_pcm_bytes, m_pcm_format.nAvgBytesPerSec);
    return m_length;
}

void cDSoundMP3One::Stop() {
    if (m_buffer != nullptr) m_buffer->Stop();
}

void cDSoundMP3One::SetVolume(i32 volume) {
    m_volume = volume;
    if (m_buffer != nullptr) m_buffer->SetVolume(volume);
}

void cDSoundMP3One::SetPan(i32 pan) {
    m_pan = pan;
    if (m_buffer != nullptr) m_buffer->SetPan(pan);
}

void cDSoundMP3One::SetFrequency(u32 frequency) {
    m_frequency = frequency;
    if (m_buffer != nullptr) m_buffer->SetFrequency(frequency);
}

// No buffer, or a status that cannot be read, counts as not playing.
bool cDSoundMP3One::IsPlaying() const {
    pf::DWORD status = 0;
    return m_buffer != nullptr && pf::SUCCEEDED(m_buffer->GetStatus(&status)) && (status & pf::DSBSTATUS_PLAYING);
}

// May be called with nothing loaded or twice in a row, as the pointer is cleared. The stored
// volume, pan and frequency stay for the next buffer.
void cDSoundMP3One::Release() {
    if (m_buffer != nullptr) {
        m_buffer->Stop();
        m_buffer->Release();
    }
    m_buffer = nullptr;
}

/*
 * Decodes a Vorbis sound to 16-bit PCM through libvorbisfile, from a memory copy of an archive
 * entry or straight from a loose file. Open must succeed first. GetFormat then gives the format
 * and works out the PCM size, and Decode hands out the samples, each call going on where the last
 * one stopped. LoadAndPlay runs these steps into one DirectSound buffer and then drops the
 * decoder, so only the buffer remains while the sound plays.
 */
#include "sound/ogg_one.h"

#include <cstring>
#include <new>

#include "core/pac_archive.h"
#include "core/trace.h"
#include "platform/os/path.h"
#include "sound/wave_one.h"

// The source is null for a sound held in memory. Returning 0 then tells the decoder that the data
// end with the copy it was given.
size_t ogg_read_callback(void* buffer, size_t size, size_t count, void* source) {
    return source != nullptr ? std::fread(buffer, size, count, static_cast<std::FILE*>(source)) : 0;
}

int ogg_seek_callback(void* source, ogg_int64_t offset, int origin) {
    // A failing seek is how the decoder learns that a stream cannot be sought.
    if (source == nullptr) return -1;
    return std::fseek(static_cast<std::FILE*>(source), static_cast<long>(offset), origin);
}

// ov_clear calls this for a loose file, which is how that file gets closed.
int ogg_close_callback(void* source) { return source != nullptr ? std::fclose(static_cast<std::FILE*>(source)) : 0; }

long ogg_tell_callback(void* source) { return source != nullptr ? std::ftell(static_cast<std::FILE*>(source)) : -1; }

namespace {

const ov_callbacks kCallbacks = {ogg_read_callback, ogg_seek_callback, ogg_close_callback, ogg_tell_callback};

std::FILE* open_read(const char* path) { return std::fopen(pf::fs::native_path(path).c_str(), "rb"); }

}  // namespace

cDSoundOggOne::cDSoundOggOne() = default;

bool cDSoundOggOne::Open(cPacInfo* archive, char* name) {
    if (name == nullptr) return false;
    const std::size_t length = std::strlen(name);
    if (length >= 3) std::memcpy(name + length - 3, "OGG", 3);
    if (archive != nullptr) {
        m_file = open_read(archive->data_path);
        // Each failure runs Close before it returns false. While m_open is 0, that closes the file
        // and leaves the decoder alone.
        if (m_file == nullptr || archive->count == 0) return Close(), false;
        m_entry = archive->Find(name);
        if (m_entry == nullptr) return Close(), false;
        // Find returns a pointer into the entries array, so the difference is the entry's index.
        m_entry_index = static_cast<i32>(m_entry - archive->entries.get());
        m_entry_bytes = m_entry->size;
        // The entry must lie inside the data file.
        const u64 start = u64(m_entry->offset) + kPacHeaderSize;
        if (std::fseek(m_file, 0, SEEK_END) != 0) return Close(), false;
        const long size = std::ftell(m_file);
        // The sum is made in 64 bits and cannot wrap. The last condition also moves the file to
        // the entry's first byte, where the read below starts.
        if (size < 0 || start + m_entry_bytes > u64(size) || std::fseek(m_file, long(start), SEEK_SET) != 0) {
            return Close(), false;
        }
        try {
            m_copy.assign(m_entry_bytes, 0);
        } catch (const std::bad_alloc&) {
            return Close(), false;
        }
        if (std::fread(m_copy.data(), 1, m_entry_bytes, m_file) != m_entry_bytes) return Close(), false;
        // The copy is all the decoder gets: it cannot seek and ends with the copy.
        if (ov_open_callbacks(nullptr, &m_decoder, reinterpret_cast<const char*>(m_copy.data()),
                              static_cast<long>(m_entry_bytes), kCallbacks) < 0) {
            return Close(), false;
        }
    } else {
        m_entry = nullptr;
        m_file = open_read(name);
        if (m_file == nullptr) return false;
        // When the open fails the file still belongs to this object and Close closes it. Once it
        // succeeds the decoder owns it, and keeping the pointer would close it twice.
        if (ov_open_callbacks(m_file, &m_decoder, nullptr, 0, kCallbacks) < 0) return Close(), false;
        m_file = nullptr;  // the decoder closes it
    }
    // Set only after the decoder has opened, because Close passes it to ov_clear on the strength
    // of this flag.
    m_open = 1;
    return true;
}

// Pass the entry for an archive sound and null for a loose file, as the two get their length from
// different places. More than two channels are refused.
bool cDSoundOggOne::GetFormat(const cPacEntry* entry, pf::WAVEFORMATEX* out) {
    if (!m_open || out == nullptr) return false;
    const vorbis_info* info = ov_info(&m_decoder, -1);
    if (info == nullptr || info->channels < 1 || info->channels > 2 || info->rate <= 0) return false;
    *out = pf::make_pcm_format(static_cast<u16>(info->channels), static_cast<u32>(info->rate), 16);
    if (entry != nullptr) {
        // A stream held in memory has no total: the index keeps its decoded length.
        m_pcm_bytes = entry->decoded_length;
    } else {
        const ogg_int64_t samples = ov_pcm_total(&m_decoder, -1);
        // A sample here covers all channels at 2 bytes each: 44100 stereo samples make 176400
        // bytes. A negative count, an empty sound or a size beyond 32 bits is refused below.
        const ogg_int64_t bytes = samples * 2 * info->channels;
        if (samples < 0 || bytes < 1 || bytes > 0xFFFFFFFFll) return false;
        m_pcm_bytes = static_cast<u32>(bytes);
    }
    m_length = pcm_length_ms(m_pcm_bytes, out->nAvgBytesPerSec);
    return true;
}

i32 cDSoundOggOne::Decode(u8* destination, i32 bytes) {
    if (!m_open || destination == nullptr || bytes < 0) return -1;
    i32 done = 0;
    int section = 0;
    while (done < bytes) {
        // One call may return far less than asked, hence the loop. The arguments 0, 2, 1 ask for
        // little-endian, 16-bit, signed samples.
        const long got = ov_read(&m_decoder, reinterpret_cast<char*>(destination + done), bytes - done, 0, 2, 1, &section);
        if (got < 0) return -1;
        // The end of the sound is no error: the caller gets the smaller count.
        if (got == 0) break;
        done += static_cast<i32>(got);
    }
    return done;
}

bool cDSoundOggOne::Close() {
    // The decoder goes first and closes a loose file itself. m_file is null in that case, so only
    // an archive's data file is closed below.
    if (m_open) ov_clear(&m_decoder);
    m_open = 0;
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
    return true;
}

bool cDSoundOggOne::Seek(i32 pcm_position) {
    if (!m_open || pcm_position < 0 || u32(pcm_position) >= m_pcm_bytes) return false;
    return ov_pcm_seek(&m_decoder, pcm_position) == 0;
}

bool cDSoundOggOne::LoadAndPlay(cPacInfo* archive, char* name, i32 volume) {
    // The earlier sound ends here, even if the new one then fails to load.
    Release();
    pf::WAVEFORMATEX format{};
    if (!Open(archive, name) || !GetFormat(archive != nullptr ? m_entry : nullptr, &format)) return false;
    m_buffer = create_one_shot_buffer(format, m_pcm_bytes, "cDSoundOggOne::LoadAndPlay");
    if (m_buffer == nullptr) return false;
    void* p1 = nullptr;
    void* p2 = nullptr;
    pf::DWORD n1 = 0, n2 = 0;
    if (pf::FAILED(m_buffer->Lock(0, m_pcm_bytes, &p1, &n1, &p2, &n2, 0))) return false;
    bool decoded = Decode(static_cast<u8*>(p1), static_cast<i32>(n1)) >= 0;
    // Decoding goes on where the first part ended, so the order of the two calls matters.
    if (decoded && p2 != nullptr && n2 > 0) decoded = Decode(static_cast<u8*>(p2), static_cast<i32>(n2)) >= 0;
    // Unlock stands first in the condition so that it runs after a failed decode too. The buffer
    // then stays held, unplayed, until Release, which the next load calls first.
    if (pf::FAILED(m_buffer->Unlock(p1, n1, p2, n2)) || !decoded) return false;
    // All the PCM is in the buffer by now, so the decoder, the file and the copy are not needed
    // for playing.
    Close();
    m_copy.clear();
    m_copy.shrink_to_fit();
    m_buffer->SetVolume(volume);
    m_buffer->Stop();
    m_buffer->SetCurrentPosition(0);
    m_buffer->Play(0, 0, 0);
    return true;
}

void cDSoundOggOne::SetVolume(i32 volume) {
    // Reaches the current buffer only and is not stored. The next load takes its own volume.
    if (m_buffer != nullptr) m_buffer->SetVolume(volume);
}

void cDSoundOggOne::Stop() {
    if (m_buffer != nullptr) m_buffer->Stop();
}

bool cDSoundOggOne::IsPlaying() const {
    pf::DWORD status = 0;
    return m_buffer != nullptr && pf::SUCCEEDED(m_buffer->GetStatus(&status)) && (status & pf::DSBSTATUS_PLAYING);
}

// May be called with nothing loaded, as LoadAndPlay does for a first sound.
void cDSoundOggOne::Release() {
    m_copy.clear();
    m_copy.shrink_to_fit();
    if (m_buffer != nullptr) m_buffer->Release();
    m_buffer = nullptr;
    Close();
}

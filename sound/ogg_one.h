#pragma once
// cDSoundOggOne: an Ogg Vorbis voice decoded whole (libvorbisfile) into one DirectSound buffer and
// played once. An archive entry is copied into memory and given to the decoder as its only data;
// a loose file is decoded from the file.
#include <cstdio>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "core/types.h"
#include "platform/audio/dsound.h"

struct cPacEntry;
struct cPacInfo;

class cDSoundOggOne {
public:
    cDSoundOggOne();
    ~cDSoundOggOne() { Release(); }
    cDSoundOggOne(const cDSoundOggOne&) = delete;
    cDSoundOggOne& operator=(const cDSoundOggOne&) = delete;

    // Loads the whole sound and plays it once at `volume`, set before it starts so that a quiet
    // voice never begins loud. `name` ending in WAV is searched ending in OGG (in the caller's buffer).
    bool LoadAndPlay(cPacInfo* archive, char* name, i32 volume = 0);

    bool Open(cPacInfo* archive, char* name);
    bool GetFormat(const cPacEntry* entry, pf::WAVEFORMATEX* out);
    // Decodes up to `bytes` of 16-bit PCM; the bytes decoded, or a negative value on failure.
    i32 Decode(u8* destination, i32 bytes);
    bool Close();
    bool Seek(i32 pcm_position);

    void SetVolume(i32 volume);
    void Stop();
    u32 GetLength() const { return m_length; }
    u32 GetPcmBytes() const { return m_pcm_bytes; }
    bool IsPlaying() const;
    // The archive entry matched by the last Open, or null.
    const cPacEntry* GetEntry() const { return m_entry; }
    void Release();

private:
    std::FILE* m_file = nullptr;
    OggVorbis_File m_decoder{};
    std::vector<u8> m_copy;
    i32 m_entry_index = -1;
    const cPacEntry* m_entry = nullptr;
    u32 m_entry_bytes = 0;
    u32 m_pcm_bytes = 0;
    u32 m_length = 0;
    u8 m_open = 0;
    pf::IDirectSoundBuffer8* m_buffer = nullptr;
};

// Decoder callbacks over a C stream.
size_t ogg_read_callback(void* buffer, size_t size, size_t count, void* source);
int ogg_seek_callback(void* source, ogg_int64_t offset, int origin);
int ogg_close_callback(void* source);
long ogg_tell_callback(void* source);

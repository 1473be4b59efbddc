#pragma once
// cDSoundMP3One: an MPEG-1 or MPEG-2 layer III sound read from a loose file or an archive entry,
// its ID3 tags skipped, converted whole to 16-bit PCM through the ACM (libmpg123) and played from
// one DirectSound buffer, once or looped.
#include <vector>

#include "core/types.h"
#include "platform/audio/dsound.h"
#include "platform/codec/acm.h"

struct cPacInfo;

// Where the MPEG data of a sound lie and what its first layer III frame says.
struct cMp3Header {
    u32 start = 0;     // offset of the first frame in the sound's bytes
    u32 bytes = 0;     // MPEG data bytes from there on, the tags removed
    u16 channels = 0;  // 1 for the mono channel mode, else 2
    u32 rate = 0;      // samples a second
    u32 bit_rate = 0;  // kbit/s; 0 for free format
    u8 pad = 0;
    u8 mpeg1 = 0;      // 1 for MPEG-1, 0 for MPEG-2
};

// Skips an ID3v1 tag at the end and an ID3v2 tag at the start of the `bytes` bytes of one sound,
// then searches byte by byte for a layer III frame header. False when the tag leaves 128 bytes or
// fewer, no frame is found within the search bound, or the frame's rate or bit rate is reserved.
bool parse_mp3_header(const u8* data, u32 bytes, cMp3Header* out);

class cDSoundMP3One {
public:
    cDSoundMP3One() = default;
    ~cDSoundMP3One() { Release(); }
    cDSoundMP3One(const cDSoundMP3One&) = delete;
    cDSoundMP3One& operator=(const cDSoundMP3One&) = delete;

    // Loads, converts and plays `name` (an entry of `archive`, or a loose file without one; its last
    // three characters become "MP3", in the caller's buffer) with the play flags (DSBPLAY_LOOPING
    // loops). The length in ms, 0 when nothing plays.
    u32 LoadAndPlay(cPacInfo* archive, char* name, u32 flags);
    // The load and conversion alone: the sound's PCM and its format. False when it cannot be read.
    bool Convert(cPacInfo* archive, char* name, std::vector<u8>& pcm, pf::WAVEFORMATEX* format);
    // Tags and formats of the sound bytes read by the load (a step of it).
    bool ParseHeader();

    void Stop();
    // Stored for every later buffer and applied to the current one.
    void SetVolume(i32 volume);
    void SetPan(i32 pan);
    void SetFrequency(u32 frequency);
    bool IsPlaying() const;
    u32 GetLength() const { return m_length; }
    void Release();

private:
    bool ReadSound(cPacInfo* archive, char* name);
    bool Decode(std::vector<u8>& pcm);
    bool ConvertInto(pf::HACMSTREAM stream, pf::DWORD capacity, std::vector<u8>& pcm, pf::DWORD* used);

    std::vector<u8> m_sound;  // the sound's bytes, during a load only
    pf::MPEGLAYER3WAVEFORMAT m_mp3_format{};
    pf::WAVEFORMATEX m_pcm_format{};
    u32 m_data_bytes = 0;
    u32 m_pcm_bytes = 0;
    u32 m_data_start = 0;  // offset of the MPEG data in m_sound
    u32 m_length = 0;
    pf::IDirectSoundBuffer8* m_buffer = nullptr;
    i32 m_volume = 0;
    i32 m_pan = 0;
    u32 m_frequency = 0;
};

#pragma once
// cWaveOut: one RIFF WAVE sound, a loose file or an archive entry, handed out as PCM. PCM data is
// read as stored; any other format (IMA ADPCM in this game) is decoded whole through the ACM when
// the sound opens, so the PCM size is exact and reads are plain copies.
//
// Every chunk size is checked against the file (or the archive entry): a bad file is a failed open
// with a message, never a read past the data.
#include <vector>

#include "core/types.h"
#include "platform/codec/acm.h"
#include "platform/codec/mmio.h"

struct cPacInfo;

inline constexpr u32 kWaveFormatArea = 1024;

class cWaveOut {
public:
    cWaveOut() = default;
    ~cWaveOut() { Close(); }
    cWaveOut(const cWaveOut&) = delete;
    cWaveOut& operator=(const cWaveOut&) = delete;

    // With an archive, `name` is an entry name of it; without, a file path. False after error_box.
    bool Open(cPacInfo* archive, const char* name);
    void Close();
    // Hands out up to `n` further PCM bytes; `count` receives how many (0 when all are out).
    void Read(u32 n, u8* destination, u32* count);
    u32 GetDataSize() const { return m_pcm_bytes; }
    const pf::WAVEFORMATEX* GetFormat() const { return reinterpret_cast<const pf::WAVEFORMATEX*>(m_pcm_format); }
    // The format as stored in the file.
    const pf::WAVEFORMATEX* GetSourceFormat() const {
        return reinterpret_cast<const pf::WAVEFORMATEX*>(m_source_format);
    }
    bool IsOpen() const { return m_file != nullptr; }

private:
    bool Fail(const char* message);
    bool ReadChunks(u64 end);
    bool CheckFormat();
    bool Convert();

    pf::MMCKINFO m_riff{};
    pf::MMCKINFO m_fmt{};
    pf::MMCKINFO m_data{};
    pf::HMMIO m_file = nullptr;
    alignas(4) u8 m_source_format[kWaveFormatArea] = {};
    alignas(4) u8 m_pcm_format[kWaveFormatArea] = {};
    u32 m_data_bytes = 0;
    u32 m_pcm_bytes = 0;
    u32 m_remaining = 0;
    bool m_converted = false;
    std::vector<u8> m_pcm;  // the decoded sound, for formats other than plain PCM
};

// True when the ACM has a codec for IMA ADPCM (what libavcodec really decodes).
bool has_ima_adpcm_codec();
// True when a decoder for Windows Media Audio (version 2) is present.
bool check_wmvcore();
// False after showing the message of one of four known ACM results; true for every other value.
bool check_acm_result(u32 result);
// Shows the message of an mmio open error with the name; returns true.
bool report_mmio_error(u16 error, const char* name);
pf::BOOL ima_adpcm_enum_callback(pf::HACMDRIVERID driver, pf::ACMFORMATDETAILSA* details, pf::DWORD_PTR found,
                                 pf::DWORD support);

/*
 * Reads a sound file into PCM with the engine's decoders. read_engine_sound clears the result,
 * looks at the first bytes of the file and hands it to one of four readers, which fill the same
 * EngineSound or set an error text and return false. Three of them are plain calls that decode in
 * place. The media reader instead reports through callbacks, so a Collector gathers its samples
 * and lets the calling code wait for each status. engine_pcm16 then brings the result to 16-bit
 * samples.
 */
#include "tools/lib/engine_sound.h"

#include <cstdio>
#include <cstring>

#include <condition_variable>
#include <mutex>

#include "platform/codec/wm_reader.h"
#include "sound/mp3_one.h"
#include "sound/ogg_one.h"
#include "sound/wave_out.h"

namespace trk_tools {

namespace {

bool starts_with(const std::string& path, const char* magic) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char head[4] = {};
    // A file shorter than four bytes does not match, whatever it holds.
    const bool ok = std::fread(head, 1, 4, f) == 4 && std::memcmp(head, magic, 4) == 0;
    std::fclose(f);
    return ok;
}

// An ID3v2 tag or an MPEG audio frame sync at the start.
bool looks_like_mp3(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    unsigned char head[3] = {};
    const bool read = std::fread(head, 1, 3, f) == 3;
    std::fclose(f);
    // The frame sync is eleven set bits: a whole 0xFF byte and the top three bits of the next. FF
    // FB passes, FF 1B does not.
    return read && (std::memcmp(head, "ID3", 3) == 0 || (head[0] == 0xFF && (head[1] & 0xE0) == 0xE0));
}

bool read_mp3(const std::string& path, EngineSound& out, std::string& error) {
    cDSoundMP3One mp3;
    // A copy, because Convert is given a writable character buffer and path is const.
    std::string name = path;
    pf::WAVEFORMATEX f{};
    std::vector<u8> pcm;
    // The sound reads its file by the name ending in "MP3" (found whatever its case).
    if (!mp3.Convert(nullptr, name.data(), pcm, &f)) {
        // The comma operator sets the message first and then makes the return value false; the
        // other readers use the same form.
        return error = "not a readable MP3 file (its name must end in .mp3): " + path, false;
    }
    out.kind = "MP3";
    out.source_tag = 0x0055;
    out.channels = f.nChannels;
    out.rate = f.nSamplesPerSec;
    out.bits = 16;
    out.pcm = std::move(pcm);
    return true;
}

bool read_wav(const std::string& path, EngineSound& out, std::string& error) {
    cWaveOut wave;
    if (!wave.Open(nullptr, path.c_str())) return error = "not a readable WAVE file: " + path, false;
    const pf::WAVEFORMATEX& f = *wave.GetFormat();
    out.kind = "WAV";
    // The tag comes from the format stored in the file, while channels, rate and bits describe the
    // converted data that Read delivers.
    out.source_tag = wave.GetSourceFormat()->wFormatTag;
    out.channels = f.nChannels;
    out.rate = f.nSamplesPerSec;
    out.bits = f.wBitsPerSample;
    out.pcm.resize(wave.GetDataSize());
    u32 count = 0;
    wave.Read(static_cast<u32>(out.pcm.size()), out.pcm.data(), &count);
    // Read may deliver less than the announced size; the cut keeps zero filler from being taken
    // for sound.
    out.pcm.resize(count);
    return true;
}

bool read_ogg(const std::string& path, EngineSound& out, std::string& error) {
    cDSoundOggOne ogg;
    std::string name = path;
    pf::WAVEFORMATEX f{};
    if (!ogg.Open(nullptr, name.data()) || !ogg.GetFormat(nullptr, &f)) {
        return error = "not a readable Ogg Vorbis file: " + path, false;
    }
    out.kind = "Ogg Vorbis";
    // source_tag is not set here; it keeps the 0 that read_engine_sound put there.
    out.channels = f.nChannels;
    out.rate = f.nSamplesPerSec;
    out.bits = 16;
    out.pcm.resize(ogg.GetPcmBytes());
    const i32 got = ogg.Decode(out.pcm.data(), static_cast<i32>(out.pcm.size()));
    // Closed before the result is checked, so that the broken-data path closes the decoder too.
    ogg.Close();
    if (got < 0) return error = "Ogg Vorbis data is broken: " + path, false;
    // Drops the part of the buffer that the decoder did not fill.
    out.pcm.resize(static_cast<std::size_t>(got));
    return true;
}

// Collects what the media reader delivers as fast as it decodes.
class Collector final : public pf::IWMReaderCallback {
public:
    pf::HRESULT OnStatus(pf::WMT_STATUS status, pf::HRESULT result) override {
        std::lock_guard lock(m_mutex);
        m_last = status;
        m_result = result;
        // The count tells a waiter that something new arrived, even when the same status comes
        // twice in a row.
        ++m_count;
        m_changed.notify_all();
        return pf::S_OK;
    }
    pf::HRESULT OnSample(pf::DWORD output, pf::QWORD, pf::QWORD, pf::DWORD, const pf::BYTE* data,
                         pf::DWORD length) override {
        // Samples of other outputs are dropped; read_media accepts only files with exactly one
        // output.
        if (output == 0) pcm.insert(pcm.end(), data, data + length);
        return pf::S_OK;
    }
    // Waits for the next status after the `seen`-th; false when it is not `status` or fails.
    bool WaitFor(pf::WMT_STATUS status, int seen) {
        std::unique_lock lock(m_mutex);
        // Testing the count rather than relying on the wake-up means that a status which came
        // before the wait began is not lost. There is no timeout: without a further status this
        // blocks.
        m_changed.wait(lock, [&] { return m_count > seen; });
        return m_last == status && m_result == pf::S_OK;
    }
    int Count() {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    std::vector<u8> pcm;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    pf::WMT_STATUS m_last = pf::WMT_ERROR;
    pf::HRESULT m_result = 0;
    int m_count = 0;
};

// A Windows Media file (or any audio FFmpeg opens) through the media reader the music stream uses.
bool read_media(const std::string& path, EngineSound& out, std::string& error) {
    pf::IWMReader* reader = nullptr;
    if (pf::FAILED(pf::WMCreateReader(nullptr, pf::WMT_RIGHT_PLAYBACK, &reader))) return error = "no media reader", false;
    Collector sink;
    bool ok = false;
    pf::WM_MEDIA_TYPE type{};
    pf::DWORD count = 0;
    if (pf::FAILED(reader->Open(path.c_str(), &sink, nullptr))) {
        // The outputs are queried only after the opened status has arrived. The conditions run
        // left to right, so type is looked at only once GetOutputType has filled it.
        error = "cannot open " + path;
    } else if (!sink.WaitFor(pf::WMT_OPENED, 0) || pf::FAILED(reader->GetOutputCount(&count)) || count != 1 ||
               pf::FAILED(reader->GetOutputType(0, &type)) || type.majortype != pf::WMMajorType::Audio) {
        error = "not a file of one audio stream: " + path;
    } else {
        reader->SetLead(0xFFFFFFFFu);
        // Taken before Start, since a status can arrive while Start is still running. Counting
        // afterwards could skip it and leave the wait hanging.
        const int seen = sink.Count();
        ok = pf::SUCCEEDED(reader->Start(0, 0, 1.0f, nullptr)) && sink.WaitFor(pf::WMT_EOF, seen);
        if (!ok) error = "the audio data is broken: " + path;
    }
    // Failures above set the error and fall through instead of returning, so that each path after
    // a successful create closes and releases the reader while sink still exists.
    reader->Close();
    reader->Release();
    if (!ok) return false;
    out.kind = "Windows Media";
    out.source_tag = 0;
    out.channels = type.format.nChannels;
    out.rate = type.format.nSamplesPerSec;
    out.bits = 16;
    out.pcm = std::move(sink.pcm);
    return true;
}

}  // namespace

std::string wave_tag_name(u16 tag) {
    switch (tag) {
    case 0x0001: return "PCM";
    case 0x0002: return "Microsoft ADPCM";
    case 0x0006: return "A-law";
    case 0x0007: return "u-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0031: return "GSM 6.10";
    case 0x0055: return "MPEG layer 3";
    case 0xFFFE: return "extensible";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "tag 0x%04X", tag);
        return text;
    }
    }
}

// The order goes from strict to loose: the two four-byte signatures first, then the MP3 test,
// which a mere eleven bits can satisfy. A file that cannot be opened matches none of them and ends
// in read_wav, which reports it.
bool read_engine_sound(const std::string& path, EngineSound& out, std::string& error) {
    out = EngineSound{};
    if (starts_with(path, "OggS")) return read_ogg(path, out, error);
    if (starts_with(path, "\x30\x26\xB2\x75")) return read_media(path, out, error);  // the ASF header object
    if (looks_like_mp3(path)) return read_mp3(path, out, error);
    // Everything else goes to the WAVE reader, which says what is wrong with it.
    return read_wav(path, out, error);
}

std::vector<i16> engine_pcm16(const EngineSound& sound) {
    std::vector<i16> out;
    if (sound.bits == 8) {
        out.reserve(sound.pcm.size());
        // Eight-bit PCM is unsigned with its middle at 128: 128 becomes 0, 0 becomes -32768 and
        // 255 becomes 32512.
        for (u8 b : sound.pcm) out.push_back(static_cast<i16>((int(b) - 128) * 256));
        return out;
    }
    // An odd last byte is half a sample and is dropped.
    out.resize(sound.pcm.size() / 2);
    std::memcpy(out.data(), sound.pcm.data(), out.size() * 2);
    return out;
}

}  // namespace trk_tools

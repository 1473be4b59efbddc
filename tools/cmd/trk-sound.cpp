// trk-sound: sound files through the engine's own readers and mixer, from the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "platform/window/message_box.h"
#include "sound/direct_sound.h"
#include "sound/mm_stream.h"
#include "sound/mp3_one.h"
#include "sound/ogg_one.h"
#include "sound/ogg_stream.h"
#include "sound/wave_one.h"
#include "sound/wave_out.h"
#include "sound/wave_stream.h"
#include "sound/wma_stream.h"
#include "tools/lib/engine_sound.h"
#include "tools/lib/file_io.h"
#include "tools/lib/sound_files.h"

namespace {

const char* const USAGE =
    "usage: trk-sound info FILE\n"
    "       trk-sound decode FILE OUT.wav\n"
    "       trk-sound play FILE\n"
    "       trk-sound stream FILE\n"
    "       trk-sound mmstream FILE\n"
    "\n"
    "FILE is a RIFF WAVE file (PCM or compressed: IMA ADPCM, Microsoft ADPCM and the other formats\n"
    "FFmpeg decodes), an Ogg Vorbis file, an MP3 file (named *.mp3), or a Windows Media Audio file,\n"
    "read as the game reads its sound effects, voices and music.\n"
    "info    prints the stored format, channels, sample rate and length in samples.\n"
    "decode  writes the PCM the game would play as a 16-bit PCM WAVE file at the file's own rate.\n"
    "play    plays the file through the game's mixer on the default sound device until it ends\n"
    "        (TRK_AUDIO_OUTPUT=null plays it silently at the real rate).\n"
    "stream  plays a WAVE (PCM) or Ogg Vorbis file once through the two-half streams that read\n"
    "        it from disk while it plays, in place of decoding it whole.\n"
    "mmstream plays the audio of any file the media reader opens (a movie too) once through\n"
    "        the multimedia-stream audio.\n"
    "Exit status: 0 on success, 1 with a message otherwise.\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "trk-sound: %s\n", message.c_str());
    return 1;
}

// Reads and decodes the whole sound even though only its properties are printed, because the
// sample count and the length come from the decoded data.
int info(const std::string& path) {
    trk_tools::EngineSound sound;
    std::string error;
    if (!trk_tools::read_engine_sound(path, sound, error)) return fail(error);
    std::printf("file: %s\n", path.c_str());
    // Only a WAVE file carries a format tag worth naming. For the other kinds the kind itself is
    // the format.
    std::printf("format: %s\n", sound.kind == "WAV" ? trk_tools::wave_tag_name(sound.source_tag).c_str()
                                                     : sound.kind.c_str());
    std::printf("channels: %u\n", sound.channels);
    std::printf("rate: %u\n", sound.rate);
    std::printf("bits: %u\n", sound.bits);
    std::printf("samples: %u\n", sound.Frames());
    // The second argument is the number of PCM bytes per second. Stereo at 44100 Hz and 16 bits
    // gives 44100 * 2 * 16 / 8 = 176400, so 352800 bytes last 2000 ms.
    std::printf("length: %u ms\n", pcm_length_ms(static_cast<u32>(sound.pcm.size()),
                                                 sound.rate * sound.channels * sound.bits / 8));
    return 0;
}

int decode(const std::string& path, const std::string& out_path) {
    trk_tools::EngineSound sound;
    std::string error;
    if (!trk_tools::read_engine_sound(path, sound, error)) return fail(error);
    // The samples are converted to 16 bits first, which is why the header is given 16 and not
    // sound.bits. Channels and rate stay those of the file.
    const std::vector<u8> wav =
        trk_tools::make_pcm_wav(trk_tools::pcm16_bytes(trk_tools::engine_pcm16(sound)), sound.channels,
                                static_cast<int>(sound.rate), 16);
    if (!trk_tools::write_file(out_path, wav.data(), wav.size())) return fail("cannot write " + out_path);
    return 0;
}

// Waits, sleeping, until the sound has ended, at most its length and two seconds.
template <class Sound>
void wait_for_end(const Sound& sound) {
    // Elapsed time is an unsigned difference, so it stays right when the millisecond counter
    // wraps: from 0xFFFFFFF0 to 0x10 is 32 ms. The limit ends the wait even if IsPlaying() never
    // turns false.
    const pf::DWORD start = pf::timeGetTime();
    while (sound.IsPlaying() && pf::timeGetTime() - start < sound.GetLength() + 2000) pf::Sleep(20);
}

// The probe read settles which class plays the file and rejects unreadable files before the device
// is opened. The class then reads the file again from its path.
int play(const std::string& path) {
    trk_tools::EngineSound probe;
    std::string error;
    if (!trk_tools::read_engine_sound(path, probe, error)) return fail(error);
    if (!init_direct_sound(2, 44100, 16)) {
        // Also called after a failed start, so that nothing a partial start set up stays behind.
        release_direct_sound();
        return fail(std::string("the sound device did not start: ") + direct_sound_error_text(g_dsound_error));
    }
    bool played = false;
    if (probe.kind == "WAV") {
        // Each sound object lives inside its own branch. Its destructor therefore runs before
        // release_direct_sound() below, while the device still exists; moving one to function
        // scope would reverse that order.
        cWaveOut source;
        cDSoundWaveOne sound;
        // The chain stops at the first failure, so LoadWave() gets only a source that opened.
        played = source.Open(nullptr, path.c_str()) && sound.LoadWave(source);
        if (played) {
            sound.Play(0);
            wait_for_end(sound);
        }
    } else if (probe.kind == "MP3") {
        cDSoundMP3One sound;
        // LoadAndPlay() is given a writable character pointer, so it gets a copy of the path
        // instead of the const string.
        std::string name = path;
        played = sound.LoadAndPlay(nullptr, name.data(), 0) != 0;
        if (played) wait_for_end(sound);
    } else if (probe.kind == "Windows Media") {
        // Streamed as the game streams its music, once.
        cDSoundWMAStream stream(262144);
        played = stream.Initialize() && stream.Play(path.c_str(), 0, 0, 0);
        // Polls every 20 ms without a time limit, unlike wait_for_end(): the stream itself must
        // report its end.
        if (played) {
            while (!stream.WaitEnd()) pf::Sleep(20);
            // Reaching the end is not enough. Any state other than WMA_STOPPED makes the command
            // fail, though the stream had started.
            played = stream.GetState() == WMA_STOPPED;
        }
    } else {
        cDSoundOggOne sound;
        std::string name = path;
        played = sound.LoadAndPlay(nullptr, name.data());
        if (played) wait_for_end(sound);
    }
    release_direct_sound();
    return played ? 0 : fail("cannot play " + path);
}

// One pass through the matching stream: the WAV stream loops endlessly, so it is stopped once the
// data has played; the Ogg stream ends by itself.
int stream_file(const std::string& path) {
    trk_tools::EngineSound probe;
    std::string error;
    if (!trk_tools::read_engine_sound(path, probe, error)) return fail(error);
    // Only these two kinds have a stream class here, and others are refused before the device is
    // opened.
    if (probe.kind != "WAV" && probe.kind != "Ogg Vorbis") return fail("no stream plays " + probe.kind + " files");
    if (!init_direct_sound(2, 44100, 16)) {
        release_direct_sound();
        return fail(std::string("the sound device did not start: ") + direct_sound_error_text(g_dsound_error));
    }
    // The length comes from the fully decoded probe. It is the stop time for the looping WAVE
    // stream and, with two seconds added, the upper limit for the Ogg stream.
    const u32 length = pcm_length_ms(static_cast<u32>(probe.pcm.size()), probe.rate * probe.channels * probe.bits / 8);
    bool played = false;
    const pf::DWORD start = pf::timeGetTime();
    if (probe.kind == "WAV") {
        cDSoundWaveStream wave(65536);
        played = wave.Play(&cDSoundWaveStream::StreamRoutine, path.c_str());
        while (played && pf::timeGetTime() - start < length) pf::Sleep(20);
        // Reached whether or not Play() succeeded, because a failed start skips the wait loop.
        wave.Stop();
    } else {
        cDSoundOggStream ogg;
        // Three things end the wait: a failed Open(), the stream finishing, or the time limit for
        // a stream that never reports its end.
        played = ogg.Open(0, path.c_str(), 0);
        while (played && ogg.IsRunning() && pf::timeGetTime() - start < length + 2000) pf::Sleep(20);
        ogg.Close();
    }
    release_direct_sound();
    return played ? 0 : fail("cannot stream " + path);
}

// One pass of the file's primary audio; the thread ends by itself after it, or at once when the
// file has no audio.
int mm_stream_file(const std::string& path) {
    // There is no probe here, unlike in play(): this command takes any file the media reader
    // opens, including movies that read_engine_sound() need not know.
    if (!init_direct_sound(2, 44100, 16)) {
        release_direct_sound();
        return fail(std::string("the sound device did not start: ") + direct_sound_error_text(g_dsound_error));
    }
    cDSoundMMStream stream(88200);
    bool played = stream.Play(path.c_str(), 1);
    while (played && !stream.HasEnded()) pf::Sleep(20);
    // The state is read before Stop(), so it shows how the pass ended by itself and not the effect
    // of the call below.
    played = played && stream.GetState() == MM_STOPPED;
    stream.Stop();
    release_direct_sound();
    return played ? 0 : fail("no audio to stream in " + path);
}

}  // namespace

int main(int argc, char** argv) {
    // Messages of the engine's readers go to stderr only: no window shows here.
    pf::set_message_box_hook([](const pf::MessageBoxCall&) { return 1; });
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The argument count is part of each match, so a known command with too few or too many
    // arguments ends at the usage text, like an unknown one.
    if (args.size() == 2 && args[0] == "info") return info(args[1]);
    if (args.size() == 3 && args[0] == "decode") return decode(args[1], args[2]);
    if (args.size() == 2 && args[0] == "play") return play(args[1]);
    if (args.size() == 2 && args[0] == "stream") return stream_file(args[1]);
    if (args.size() == 2 && args[0] == "mmstream") return mm_stream_file(args[1]);
    std::fputs(USAGE, stderr);
    return 1;
}

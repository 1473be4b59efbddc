#pragma once
// Small sounds for the demo game's archives, synthesized: tones as RIFF WAVE files of 16-bit mono
// PCM, and the samples of tones, voices and tunes for the other encoders.
#include <vector>

#include "core/types.h"

namespace trk_tools {

// A sine tone of `hz` for `ms` milliseconds at `rate` samples a second, faded in and out over
// 5 ms so that it does not click; `hz` 0 gives silence.
std::vector<u8> make_tone_wav(int hz, int ms, int rate = 22050, int amplitude = 6000);

// The same tone as 16-bit mono samples.
std::vector<i16> tone_samples(int hz, int ms, int rate = 22050, int amplitude = 6000);
// A hummed voice line at the pitch `hz`: syllables four a second, a little vibrato.
std::vector<i16> voice_samples(int hz, int ms, int rate = 22050);
// A tune: eighth notes at 120 beats a minute up and down the major chord of `hz`, repeated.
std::vector<i16> tune_samples(int hz, int ms, int rate = 22050);

}  // namespace trk_tools

#pragma once
// Small sounds for the demo game's archives: RIFF WAVE files of 16-bit mono PCM.
#include <vector>

#include "core/types.h"

namespace trk_tools {

// A sine tone of `hz` for `ms` milliseconds at `rate` samples a second, faded in and out over
// 5 ms so that it does not click; `hz` 0 gives silence.
std::vector<u8> make_tone_wav(int hz, int ms, int rate = 22050, int amplitude = 6000);

}  // namespace trk_tools

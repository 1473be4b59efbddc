#pragma once
// libmpg123's own reading of an MP3 file (its file reader, tags and gapless handling included): the
// oracle the engine's MP3 decoding is compared with.
#include <string>

#include "tests/support/sound_oracle.h"

namespace trk_test {

// 16-bit samples at the file's own channels and rate. False when libmpg123 cannot read it.
bool mpg123_decode(const std::string& path, DecodedSound& out);

}  // namespace trk_test

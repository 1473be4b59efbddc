#pragma once
// libavformat and libswscale, loaded on first use. The engine needs them only to play movies and
// media files other than plain Windows Media audio; linking them would map some hundred more
// shared libraries (their network, disc, subtitle and picture dependencies) into every process
// from its start.
extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace pf {

// The entry points the media paths call.
struct AvFormatCalls {
    decltype(&::avformat_open_input) open_input;
    decltype(&::avformat_find_stream_info) find_stream_info;
    decltype(&::av_find_best_stream) find_best_stream;
    decltype(&::av_read_frame) read_frame;
    decltype(&::avformat_close_input) close_input;
    decltype(&::avformat_get_riff_audio_tags) riff_audio_tags;
    decltype(&::av_codec_get_id) codec_get_id;
    decltype(&::sws_getCachedContext) sws_get_cached_context;
    decltype(&::sws_scale) sws_scale;
    decltype(&::sws_freeContext) sws_free_context;
};

// Loads both libraries on the first call (from any thread); null when one of them or one of its
// entry points is missing, and the callers then fail as for a file FFmpeg cannot open. With
// TRK_TRACE set the reason goes to standard error.
const AvFormatCalls* av_format();

}  // namespace pf

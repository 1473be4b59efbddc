#include "platform/codec/av_format.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace pf {
namespace {

// The runtime names of the libraries these headers describe.
constexpr const char* kFormatLibrary = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kScaleLibrary = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);

void trace(const char* what) {
    if (std::getenv("TRK_TRACE") != nullptr) std::fprintf(stderr, "pf::av_format : %s\n", what);
}

// The libraries stay loaded for the life of the process: decoders and contexts made through them
// may outlive any one user.
void* open_library(const char* name) {
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) trace(::dlerror());
    return handle;
}

template <typename T>
bool bind(void* library, const char* name, T& entry) {
    entry = reinterpret_cast<T>(::dlsym(library, name));
    if (entry == nullptr) trace(::dlerror());
    return entry != nullptr;
}

bool load(AvFormatCalls& c) {
    void* format = open_library(kFormatLibrary);
    void* scale = format != nullptr ? open_library(kScaleLibrary) : nullptr;
    if (scale == nullptr) return false;
    return bind(format, "avformat_open_input", c.open_input) &&
           bind(format, "avformat_find_stream_info", c.find_stream_info) &&
           bind(format, "av_find_best_stream", c.find_best_stream) && bind(format, "av_read_frame", c.read_frame) &&
           bind(format, "avformat_close_input", c.close_input) &&
           bind(format, "avformat_get_riff_audio_tags", c.riff_audio_tags) &&
           bind(format, "av_codec_get_id", c.codec_get_id) &&
           bind(scale, "sws_getCachedContext", c.sws_get_cached_context) && bind(scale, "sws_scale", c.sws_scale) &&
           bind(scale, "sws_freeContext", c.sws_free_context);
}

}  // namespace

const AvFormatCalls* av_format() {
    static AvFormatCalls calls;
    static const bool loaded = load(calls);
    return loaded ? &calls : nullptr;
}

}  // namespace pf

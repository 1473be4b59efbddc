#pragma once
// The Windows Media reader subset the music stream (and later the movie paths) use, on libavformat,
// libavcodec and libswresample: open a file with an OPENED status, its outputs and their formats,
// start, pause, resume, stop and close, each announced by a status, decoded audio delivered to the
// callback object from the reader's own thread as PCM s16 at the file's rate (at most 2 channels),
// then an EOF status. Any audio FFmpeg opens is accepted (WMA v1/v2 among them). Attached
// pictures (cover art) are not outputs; video outputs are counted and described, not delivered.
//
// Delivery is paced: the next decoded sample goes out only while the output's delivered bytes
// are less than `lead` bytes ahead of what the consumer has used (ConsumedBytes), or, for a
// consumer that does not tell, of what the wall clock since Start says (paused time excluded).
#include <cstdint>

#include "platform/audio/wave_format.h"
#include "platform/os/handle.h"

namespace pf {

using QWORD = std::uint64_t;

enum WMT_STATUS : int { WMT_ERROR = 0, WMT_OPENED = 1, WMT_EOF = 4, WMT_STOPPED = 12, WMT_CLOSED = 13 };
inline constexpr DWORD WMT_RIGHT_PLAYBACK = 0x1;
inline constexpr HRESULT NS_E_INVALID_REQUEST = static_cast<HRESULT>(0xC00D002Bu);
inline constexpr HRESULT NS_E_FILE_NOT_FOUND = static_cast<HRESULT>(0xC00D001Au);
inline constexpr HRESULT NS_E_INVALID_DATA = static_cast<HRESULT>(0xC00D002Fu);

enum class WMMajorType { Audio, Video };

// One output: audio with the WAVEFORMATEX of the PCM it delivers, or video with its size.
struct WM_MEDIA_TYPE {
    WMMajorType majortype;
    WAVEFORMATEX format;  // audio only
    DWORD width, height;  // video only
};

class IWMReaderCallback {
public:
    virtual HRESULT OnStatus(WMT_STATUS status, HRESULT result) = 0;
    // `time` and `duration` in 100-ns units from the start of the file.
    virtual HRESULT OnSample(DWORD output, QWORD time, QWORD duration, DWORD flags, const BYTE* data,
                             DWORD length) = 0;
    // The bytes of output 0 the consumer has used since Start; false: the wall clock paces.
    virtual bool ConsumedBytes(QWORD* bytes) { return false; }

protected:
    ~IWMReaderCallback() = default;
};

class IWMReader {
public:
    IWMReader(const IWMReader&) = delete;
    IWMReader& operator=(const IWMReader&) = delete;

    ULONG AddRef();
    ULONG Release();
    // Fails at once when the file cannot be read; otherwise OPENED follows with the result of
    // parsing it (a failure when FFmpeg cannot).
    HRESULT Open(const char* path, IWMReaderCallback* callback, void* context);
    HRESULT GetOutputCount(DWORD* count);
    HRESULT GetOutputType(DWORD output, WM_MEDIA_TYPE* type);
    // From the beginning (also after EOF or Stop). Duration and rate other than 0 and 1 are refused.
    HRESULT Start(QWORD start, QWORD duration, float rate, void* context);
    HRESULT Pause();
    HRESULT Resume();
    // Every call that answers S_OK posts STOPPED, also on a reader already stopped.
    HRESULT Stop();
    // Posts CLOSED; nothing is delivered after it returns.
    HRESULT Close();
    // How far delivery may run ahead of the consumer, in bytes of output 0 (default 1 s of it).
    HRESULT SetLead(DWORD bytes);

    struct Impl;

private:
    friend HRESULT WMCreateReader(void* certificate, DWORD rights, IWMReader** out);
    IWMReader();
    ~IWMReader();
    Impl* m_impl;
};

HRESULT WMCreateReader(void* certificate, DWORD rights, IWMReader** out);
// A WMA v2 decoder is present (the start-up probe).
bool wma_decoder_available();

}  // namespace pf

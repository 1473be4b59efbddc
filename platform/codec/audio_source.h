#pragma once
// The multimedia-streaming subset the multimedia-stream audio uses, over the media reader: the
// primary audio of a file (its first audio stream, as 16-bit PCM at its own rate, at most two
// channels) read into one caller's sample buffer at a time. An update fills the buffer on the
// reader's thread and sets the caller's event when the buffer is full or the data have ended.
#include <memory>

#include "platform/audio/wave_format.h"
#include "platform/os/handle.h"

namespace pf {

// Results of the multimedia-streaming interfaces.
inline constexpr HRESULT MS_S_PENDING = 0x00040001;
inline constexpr HRESULT MS_S_NOUPDATE = 0x00040002;
inline constexpr HRESULT MS_S_ENDOFSTREAM = 0x00040003;
inline constexpr HRESULT MS_E_NOSTREAM = static_cast<HRESULT>(0x80040403u);
inline constexpr HRESULT MS_E_BUSY = static_cast<HRESULT>(0x80040406u);
inline constexpr HRESULT MS_E_NOTINIT = static_cast<HRESULT>(0x80040407u);
inline constexpr HRESULT MS_E_NOTRUNNING = static_cast<HRESULT>(0x8004040Au);

enum STREAM_STATE { STREAMSTATE_STOP = 0, STREAMSTATE_RUN = 1 };

class AudioSource {
public:
    AudioSource();
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // Opens the file (a host path) and waits for the reader to parse it. MS_E_NOSTREAM when it
    // has no audio, E_FAIL when it cannot be read.
    HRESULT OpenFile(const char* path);
    HRESULT GetFormat(WAVEFORMATEX* format) const;
    // The sample buffer every update fills: `bytes` of `data`, whole frames of it used.
    HRESULT SetBuffer(DWORD bytes, BYTE* data);
    // Back to the start of the data; a pending update is dropped without its event. The stream is
    // stopped afterwards.
    HRESULT Seek(DWORD position);
    HRESULT SetState(STREAM_STATE state);
    // MS_S_PENDING: the fill has begun and `event` will be set; MS_E_BUSY: one is pending already;
    // MS_S_ENDOFSTREAM: no data are left; MS_E_NOTRUNNING before SetState(RUN).
    HRESULT Update(HANDLE event);
    // S_OK once the last update has completed, MS_S_PENDING while it runs, MS_S_NOUPDATE when none
    // was made since the last Seek.
    HRESULT CompletionStatus() const;
    // The bytes the completed update put into the buffer.
    DWORD GetInfo() const;
    void Close();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

}  // namespace pf

#include "platform/codec/audio_source.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/codec/wm_reader.h"
#include "platform/os/event.h"

namespace pf {
namespace {

// Bounds of the waits on the reader: parsing a local file, and its answer to Stop.
constexpr auto kOpenWait = std::chrono::seconds(10);
constexpr auto kStopWait = std::chrono::seconds(5);

}  // namespace

struct AudioSource::Impl final : public IWMReaderCallback {
    IWMReader* reader = nullptr;
    mutable std::mutex mutex;
    std::condition_variable changed;
    DWORD primary = 0;
    WAVEFORMATEX format{};
    bool opened = false;
    HRESULT open_result = E_FAIL;
    bool running = false;
    bool ended = false;  // the reader has delivered all of this run
    std::uint64_t stops_asked = 0, stops_seen = 0;
    std::vector<BYTE> queue;  // delivered, not yet in a fill
    std::uint64_t consumed = 0;  // bytes moved into fills since the run started
    BYTE* buffer = nullptr;
    DWORD capacity = 0;  // whole frames of the sample buffer
    bool pending = false, done = false;
    DWORD filled = 0;
    HANDLE event = nullptr;

    // Moves queued bytes into a pending fill; completes it when full or at the end.
    void Serve() {
        if (!pending) return;
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(queue.size(), capacity - filled));
        if (n > 0) {
            std::memcpy(buffer + filled, queue.data(), n);
            queue.erase(queue.begin(), queue.begin() + n);
            filled += n;
            consumed += n;
        }
        if (filled == capacity || ended) {
            pending = false;
            done = true;
            SetEvent(event);
        }
    }

    HRESULT OnStatus(WMT_STATUS status, HRESULT result) override {
        std::lock_guard lock(mutex);
        if (status == WMT_OPENED) {
            opened = true;
            open_result = result;
        } else if (status == WMT_EOF || status == WMT_ERROR) {
            // A broken stream ends where it broke.
            ended = true;
            Serve();
        } else if (status == WMT_STOPPED) {
            ++stops_seen;
        }
        changed.notify_all();
        return S_OK;
    }

    HRESULT OnSample(DWORD output, QWORD, QWORD, DWORD, const BYTE* data, DWORD length) override {
        std::lock_guard lock(mutex);
        if (output != primary || !running) return S_OK;
        queue.insert(queue.end(), data, data + length);
        Serve();
        return S_OK;
    }

    bool ConsumedBytes(QWORD* bytes) override {
        std::lock_guard lock(mutex);
        *bytes = consumed;
        return true;
    }

    // Asks the reader to stop and waits until it has; nothing of the old run comes after that.
    bool StopReader() {
        std::uint64_t want = 0;
        {
            std::lock_guard lock(mutex);
            want = ++stops_asked;
        }
        if (FAILED(reader->Stop())) {
            std::lock_guard lock(mutex);
            --stops_asked;
            return false;
        }
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kStopWait, [&] { return stops_seen >= want; });
    }
};

AudioSource::AudioSource() : m_impl(std::make_unique<Impl>()) {}

AudioSource::~AudioSource() { Close(); }

HRESULT AudioSource::OpenFile(const char* path) {
    Impl& m = *m_impl;
    if (m.reader != nullptr || path == nullptr) return E_FAIL;
    if (FAILED(WMCreateReader(nullptr, WMT_RIGHT_PLAYBACK, &m.reader))) return E_OUTOFMEMORY;
    if (FAILED(m.reader->Open(path, &m, nullptr))) return Close(), E_FAIL;
    {
        std::unique_lock lock(m.mutex);
        if (!m.changed.wait_for(lock, kOpenWait, [&] { return m.opened; }) || FAILED(m.open_result)) {
            lock.unlock();
            return Close(), E_FAIL;
        }
    }
    DWORD count = 0;
    if (FAILED(m.reader->GetOutputCount(&count))) return Close(), E_FAIL;
    for (DWORD i = 0; i < count; ++i) {
        WM_MEDIA_TYPE type{};
        if (SUCCEEDED(m.reader->GetOutputType(i, &type)) && type.majortype == WMMajorType::Audio) {
            std::lock_guard lock(m.mutex);
            m.primary = i;
            m.format = type.format;
            // Decoding runs at most about a second (and four samples) ahead of the fills.
            return m.reader->SetLead(std::max<DWORD>(type.format.nAvgBytesPerSec, 1 << 16));
        }
    }
    Close();
    return MS_E_NOSTREAM;
}

HRESULT AudioSource::GetFormat(WAVEFORMATEX* format) const {
    std::lock_guard lock(m_impl->mutex);
    if (format == nullptr) return E_INVALIDARG;
    if (m_impl->reader == nullptr) return MS_E_NOTINIT;
    *format = m_impl->format;
    return S_OK;
}

HRESULT AudioSource::SetBuffer(DWORD bytes, BYTE* data) {
    Impl& m = *m_impl;
    std::lock_guard lock(m.mutex);
    if (m.reader == nullptr) return MS_E_NOTINIT;
    const DWORD block = std::max<WORD>(1, m.format.nBlockAlign);
    if (data == nullptr || bytes < block) return E_INVALIDARG;
    if (m.pending) return MS_E_BUSY;
    m.buffer = data;
    m.capacity = bytes / block * block;
    return S_OK;
}

HRESULT AudioSource::Seek(DWORD position) {
    Impl& m = *m_impl;
    if (m.reader == nullptr) return MS_E_NOTINIT;
    if (position != 0) return E_INVALIDARG;
    {
        std::lock_guard lock(m.mutex);
        m.running = false;
        m.pending = m.done = false;
    }
    if (!m.StopReader()) return E_FAIL;
    std::lock_guard lock(m.mutex);
    m.queue.clear();
    m.consumed = 0;
    m.ended = false;
    return S_OK;
}

HRESULT AudioSource::SetState(STREAM_STATE state) {
    Impl& m = *m_impl;
    if (m.reader == nullptr) return MS_E_NOTINIT;
    {
        std::lock_guard lock(m.mutex);
        if ((state == STREAMSTATE_RUN) == m.running) return S_OK;
        m.running = state == STREAMSTATE_RUN;
    }
    if (state == STREAMSTATE_RUN) {
        // The reader starts over from the beginning of the file.
        const HRESULT hr = m.reader->Start(0, 0, 1.0f, nullptr);
        if (FAILED(hr)) {
            std::lock_guard lock(m.mutex);
            m.running = false;
        }
        return hr;
    }
    return m.StopReader() ? S_OK : E_FAIL;
}

HRESULT AudioSource::Update(HANDLE event) {
    Impl& m = *m_impl;
    std::lock_guard lock(m.mutex);
    if (m.reader == nullptr || m.buffer == nullptr || !is_valid_handle(event)) return MS_E_NOTINIT;
    if (!m.running) return MS_E_NOTRUNNING;
    if (m.pending) return MS_E_BUSY;
    if (m.ended && m.queue.empty()) return MS_S_ENDOFSTREAM;
    m.pending = true;
    m.done = false;
    m.filled = 0;
    m.event = event;
    m.Serve();
    return MS_S_PENDING;
}

HRESULT AudioSource::CompletionStatus() const {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->pending) return MS_S_PENDING;
    return m_impl->done ? S_OK : MS_S_NOUPDATE;
}

DWORD AudioSource::GetInfo() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->done ? m_impl->filled : 0;
}

void AudioSource::Close() {
    Impl& m = *m_impl;
    if (m.reader == nullptr) return;
    // Close joins the reader's thread: no callback runs after it.
    m.reader->Close();
    m.reader->Release();
    std::lock_guard lock(m.mutex);
    m.reader = nullptr;
    m.opened = false;
    m.open_result = E_FAIL;
    m.running = m.pending = m.done = m.ended = false;
    m.queue.clear();
    m.buffer = nullptr;
}

}  // namespace pf

#pragma once
// Where presented frames go. The render thread's Present hands each finished back buffer to a
// FrameSink: normally the process's FrameMailbox, a triple buffer from which the UI thread takes
// the newest frame (neither side ever waits for the other); in tests a MemorySink that keeps them.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/types.h"

namespace pf::gfx {

struct PresentInfo {
    bool stretch = true;  // false: the source rectangle maps one to one onto the destination
    RECT source{};
    RECT dest{};
    bool vsync = false;
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Called on the presenting thread; `pitch` is in pixels. The pixels are X8R8G8B8.
    virtual void present(const std::uint32_t* pixels, int width, int height, int pitch, const PresentInfo& info) = 0;
    // Called on the presenting thread with a packed width x height frame whose storage the sink
    // may take, giving back storage of the same size with any content (a back buffer discarded on
    // Present). False when the sink took nothing; `present` is then called instead.
    virtual bool present_swap(std::vector<std::uint32_t>& pixels, int width, int height, const PresentInfo& info) {
        return false;
    }
};

struct Frame {
    std::vector<std::uint32_t> pixels;  // width x height, rows packed
    int width = 0;
    int height = 0;
    std::uint64_t sequence = 0;  // 1 for the first frame published
    PresentInfo info;
};

class FrameMailbox : public FrameSink {
public:
    FrameMailbox() = default;
    FrameMailbox(const FrameMailbox&) = delete;
    FrameMailbox& operator=(const FrameMailbox&) = delete;

    void present(const std::uint32_t* pixels, int width, int height, int pitch, const PresentInfo& info) override {
        publish(pixels, width, height, pitch, info);
    }
    // Takes the frame by swapping storage with the render thread's slot instead of copying it.
    bool present_swap(std::vector<std::uint32_t>& pixels, int width, int height, const PresentInfo& info) override;
    // Render thread: copies the frame in and makes it the newest.
    void publish(const std::uint32_t* pixels, int width, int height, int pitch, const PresentInfo& info);
    // UI thread: the newest frame published since the last call, or null when there is none. The
    // frame stays valid and unchanged until the next call.
    const Frame* take_newest();
    // Called after every publish on the render thread, e.g. to wake the UI loop.
    void set_wake(void (*wake)(void* context), void* context);
    std::uint64_t published() const { return m_sequence.load(std::memory_order_acquire); }

private:
    void publish_slot(Frame& f);

    static constexpr unsigned kFresh = 4;
    Frame m_slots[3];
    std::atomic<unsigned> m_ready{2};  // slot index, plus kFresh while not yet taken
    int m_back = 0;                    // the render thread's slot
    int m_front = 1;                   // the UI thread's slot
    std::atomic<std::uint64_t> m_sequence{0};
    std::atomic<void (*)(void*)> m_wake{nullptr};
    std::atomic<void*> m_wake_context{nullptr};
};

// Keeps a copy of every presented frame (tests).
class MemorySink : public FrameSink {
public:
    void present(const std::uint32_t* pixels, int width, int height, int pitch, const PresentInfo& info) override;
    std::vector<Frame> frames() const;
    std::size_t count() const;
    Frame last() const;

private:
    mutable std::mutex m_mutex;
    std::vector<Frame> m_frames;
};

// The process's mailbox, which the UI compositor reads.
FrameMailbox& default_frame_mailbox();
// The sink of every device's Present; null restores the default mailbox.
void set_frame_sink(FrameSink* sink);
FrameSink& frame_sink();

}  // namespace pf::gfx

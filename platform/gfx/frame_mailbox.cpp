/*
 * Passes finished frames from the render thread to the UI thread through three slots: each thread
 * owns one and the third is parked in m_ready. A frame is written into the render thread's slot,
 * which publish_slot then trades atomically for the parked one; take_newest makes the same trade
 * from the other side, so neither thread waits and an untaken frame is replaced by a newer one. A
 * sink that stores copies and the choice of the process's sink are also here.
 */
#include "platform/gfx/frame_mailbox.h"

#include <cstring>

namespace pf::gfx {

namespace {

std::atomic<FrameSink*> g_sink{nullptr};

// Packs the rows: pitch counts pixels, so with width 640 and pitch 656 row 1 is read from pixel
// 656 and written at pixel 640.
void copy_frame(Frame& f, const std::uint32_t* pixels, int width, int height, int pitch, const PresentInfo& info) {
    f.width = width;
    f.height = height;
    f.info = info;
    f.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(f.pixels.data() + static_cast<std::size_t>(y) * width,
                    pixels + static_cast<std::ptrdiff_t>(y) * pitch, static_cast<std::size_t>(width) * 4);
}

}  // namespace

void FrameMailbox::publish(const std::uint32_t* pixels, int width, int height, int pitch, const PresentInfo& info) {
    if (!pixels || width <= 0 || height <= 0 || pitch < width) return;
    Frame& f = m_slots[m_back];
    copy_frame(f, pixels, width, height, pitch, info);
    publish_slot(f);
}

bool FrameMailbox::present_swap(std::vector<std::uint32_t>& pixels, int width, int height, const PresentInfo& info) {
    const std::size_t size = static_cast<std::size_t>(width) * height;
    if (width <= 0 || height <= 0 || pixels.size() != size) return false;
    Frame& f = m_slots[m_back];
    std::vector<std::uint32_t> unused;
    unused.swap(f.pixels);
    f.pixels.swap(pixels);
    f.width = width;
    f.height = height;
    f.info = info;
    publish_slot(f);
    // The new back buffer is the storage of the frame now at the back, which the UI thread can no
    // longer take: three frames' storage in all, the render thread's included. Storage is made
    // only for the first frames and after a change of size.
    Frame& back = m_slots[m_back];
    if (back.pixels.size() == size) {
        pixels.swap(back.pixels);
    } else if (unused.size() == size) {
        pixels.swap(unused);
    } else {
        pixels.assign(size, 0xFF000000u);
    }
    back.pixels.clear();
    back.pixels.shrink_to_fit();
    return true;
}

void FrameMailbox::publish_slot(Frame& f) {
    f.sequence = m_sequence.load(std::memory_order_relaxed) + 1;
    // At the start m_back is 0 and m_ready is 2, so the first publish stores 4 and gets slot 2. A
    // second one before any take stores 6 and gets 4 back, which frees slot 0 with its untaken
    // frame. The release half makes the filled slot visible to the taker.
    unsigned old = m_ready.exchange(static_cast<unsigned>(m_back) | kFresh, std::memory_order_acq_rel);
    m_back = static_cast<int>(old & 3);
    m_sequence.store(f.sequence, std::memory_order_release);
    if (auto wake = m_wake.load(std::memory_order_acquire)) wake(m_wake_context.load(std::memory_order_acquire));
}

const Frame* FrameMailbox::take_newest() {
    // Without this test a call with nothing new would trade the current frame for an older slot. A
    // publish between the test and the exchange can only park a newer frame.
    if (!(m_ready.load(std::memory_order_acquire) & kFresh)) return nullptr;
    unsigned old = m_ready.exchange(static_cast<unsigned>(m_front), std::memory_order_acq_rel);
    m_front = static_cast<int>(old & 3);
    return &m_slots[m_front];
}

void FrameMailbox::set_wake(void (*wake)(void*), void* context) {
    // The context goes first, so that a publisher that sees the new function sees its context too.
    m_wake_context.store(context, std::memory_order_release);
    m_wake.store(wake, std::memory_order_release);
}

void MemorySink::present(const std::uint32_t* pixels, int width, int height, int pitch, const PresentInfo& info) {
    if (!pixels || width <= 0 || height <= 0 || pitch < width) return;
    Frame f;
    copy_frame(f, pixels, width, height, pitch, info);
    std::lock_guard<std::mutex> lock(m_mutex);
    f.sequence = m_frames.size() + 1;
    m_frames.push_back(std::move(f));
}

std::vector<Frame> MemorySink::frames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

std::size_t MemorySink::count() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames.size();
}

Frame MemorySink::last() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames.empty() ? Frame{} : m_frames.back();
}

FrameMailbox& default_frame_mailbox() {
    static FrameMailbox mailbox;
    return mailbox;
}

// Only the pointer is kept, so the sink must outlive its use here.
void set_frame_sink(FrameSink* sink) { g_sink.store(sink, std::memory_order_release); }

FrameSink& frame_sink() {
    FrameSink* s = g_sink.load(std::memory_order_acquire);
    return s ? *s : default_frame_mailbox();
}

}  // namespace pf::gfx

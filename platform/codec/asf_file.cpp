#include "platform/codec/asf_file.h"

#include <algorithm>
#include <cstring>

namespace pf::asf {
namespace {

using Guid = BYTE[16];

// Object GUIDs as they are stored (the first three fields little-endian).
constexpr Guid kHeader = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kData = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr Guid kFileProperties = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                  0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kStreamProperties = {0x91, 0x07, 0xDC, 0xB7, 0xB7, 0xA9, 0xCF, 0x11,
                                    0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kHeaderExtension = {0xB5, 0x03, 0xBF, 0x5F, 0x2E, 0xA9, 0xCF, 0x11,
                                   0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
constexpr Guid kExtendedStreamProperties = {0xCB, 0xA5, 0xE6, 0x14, 0x72, 0xC6, 0x32, 0x43,
                                            0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A};
constexpr Guid kContentEncryption = {0xFB, 0xB3, 0x11, 0x22, 0x23, 0xBD, 0xD2, 0x11,
                                     0xB4, 0xB7, 0x00, 0xA0, 0xC9, 0x55, 0xFC, 0x6E};
constexpr Guid kExtendedContentEncryption = {0x14, 0xE6, 0x8A, 0x29, 0x22, 0x26, 0x17, 0x4C,
                                             0xB9, 0x35, 0xDA, 0xE0, 0x7E, 0xE9, 0x28, 0x9C};
constexpr Guid kAdvancedContentEncryption = {0x33, 0x85, 0x05, 0x43, 0x81, 0x69, 0xE6, 0x49,
                                             0x9B, 0x74, 0xAD, 0x12, 0xCB, 0x86, 0xD5, 0x8C};
constexpr Guid kAudioMedia = {0x40, 0x9E, 0x69, 0xF8, 0x4D, 0x5B, 0xCF, 0x11, 0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kVideoMedia = {0xC0, 0xEF, 0x19, 0xBC, 0x4D, 0x5B, 0xCF, 0x11, 0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B};
constexpr Guid kAudioSpread = {0x50, 0xCD, 0xC3, 0xBF, 0x8F, 0x61, 0xCF, 0x11, 0x8B, 0xB2, 0x00, 0xAA, 0x00, 0xB4, 0xE2, 0x20};

constexpr std::uint64_t kMaxHeader = 16u << 20;
constexpr std::uint32_t kMaxPacket = 1u << 20;
constexpr std::uint32_t kMaxObject = 16u << 20;
constexpr std::size_t kObjectHead = 24;  // GUID and size

bool same(const BYTE* at, const Guid& g) { return std::memcmp(at, g, 16) == 0; }

// Little-endian fields of a bounded area; a read past its end fails the cursor and gives 0.
struct Cursor {
    const BYTE* data;
    std::size_t size;
    std::size_t at = 0;
    bool ok = true;

    std::uint64_t Get(std::size_t bytes) {
        if (!ok || bytes > size - at) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i) v |= std::uint64_t(data[at + i]) << (8 * i);
        at += bytes;
        return v;
    }
    // A field whose width is a two-bit length type: none, byte, word or double word.
    std::uint32_t Typed(unsigned type) {
        static constexpr std::size_t kBytes[] = {0, 1, 2, 4};
        return static_cast<std::uint32_t>(Get(kBytes[type & 3]));
    }
    const BYTE* Take(std::size_t bytes) {
        if (!ok || bytes > size - at) {
            ok = false;
            return nullptr;
        }
        const BYTE* p = data + at;
        at += bytes;
        return p;
    }
};

// Calls `each(guid, body, body_size)` for the objects packed in an area; false when one overruns it.
template <typename Each>
bool for_each_object(const BYTE* data, std::size_t size, Each each) {
    std::size_t at = 0;
    while (size - at >= kObjectHead) {
        Cursor c{data + at + 16, 8};
        const std::uint64_t length = c.Get(8);
        if (length < kObjectHead || length > size - at) return false;
        if (!each(data + at, data + at + kObjectHead, static_cast<std::size_t>(length - kObjectHead))) return false;
        at += static_cast<std::size_t>(length);
    }
    return true;
}

// An extended stream properties object that embeds a stream properties object declares a stream
// this reader would miss.
bool embeds_stream(const BYTE* body, std::size_t size) {
    Cursor c{body, size};
    c.Take(60);
    const std::uint32_t names = static_cast<std::uint32_t>(c.Get(2));
    const std::uint32_t systems = static_cast<std::uint32_t>(c.Get(2));
    for (std::uint32_t i = 0; i < names && c.ok; ++i) {
        c.Get(2);
        c.Take(c.Get(2));
    }
    for (std::uint32_t i = 0; i < systems && c.ok; ++i) {
        c.Take(18);
        c.Take(c.Get(4));
    }
    return !c.ok || c.at < size;
}

bool plain_extension(const BYTE* body, std::size_t size) {
    Cursor c{body, size};
    c.Take(18);
    const std::uint64_t length = c.Get(4);
    if (!c.ok || length > size - c.at) return false;
    return for_each_object(body + c.at, static_cast<std::size_t>(length), [](const BYTE* guid, const BYTE* b, std::size_t n) {
        if (same(guid, kAdvancedContentEncryption)) return false;
        return !same(guid, kExtendedStreamProperties) || !embeds_stream(b, n);
    });
}

bool read_audio(Cursor& c, std::size_t length, Stream& s) {
    if (length < sizeof(WAVEFORMATEX)) return false;
    WAVEFORMATEX& f = s.format;
    f.wFormatTag = static_cast<WORD>(c.Get(2));
    f.nChannels = static_cast<WORD>(c.Get(2));
    f.nSamplesPerSec = static_cast<DWORD>(c.Get(4));
    f.nAvgBytesPerSec = static_cast<DWORD>(c.Get(4));
    f.nBlockAlign = static_cast<WORD>(c.Get(2));
    f.wBitsPerSample = static_cast<WORD>(c.Get(2));
    f.cbSize = static_cast<WORD>(c.Get(2));
    if (length != sizeof(WAVEFORMATEX) + f.cbSize) return false;
    const BYTE* extra = c.Take(f.cbSize);
    if (extra == nullptr) return false;
    s.extra.assign(extra, extra + f.cbSize);
    return (f.wFormatTag == WAVE_FORMAT_WMAUDIO1 || f.wFormatTag == WAVE_FORMAT_WMAUDIO2) && f.nChannels >= 1 &&
           f.nChannels <= 2 && f.nSamplesPerSec > 0 && f.nSamplesPerSec <= 768000 && f.nAvgBytesPerSec > 0 &&
           f.nBlockAlign > 0;
}

bool read_video(Cursor& c, std::size_t length, Stream& s) {
    if (length < 23) return false;
    c.Take(15);  // encoded size, flags, format size, the bitmap header's own size
    s.width = static_cast<DWORD>(c.Get(4));
    s.height = static_cast<DWORD>(c.Get(4));
    c.Take(length - 23);
    return c.ok;
}

// One stream properties object; false when its stream is not one this reader takes.
bool read_stream(const BYTE* body, std::size_t size, Stream& s) {
    Cursor c{body, size};
    const BYTE* type = c.Take(16);
    const BYTE* correction = c.Take(16);
    c.Get(8);
    const std::uint32_t specific = static_cast<std::uint32_t>(c.Get(4));
    const std::uint32_t correction_size = static_cast<std::uint32_t>(c.Get(4));
    const std::uint32_t flags = static_cast<std::uint32_t>(c.Get(2));
    c.Get(4);
    if (!c.ok || (flags & 0x8000) != 0 || specific > size - c.at) return false;
    s.number = static_cast<int>(flags & 0x7F);
    if (s.number == 0) return false;
    bool taken = false;
    if (same(type, kAudioMedia)) {
        taken = read_audio(c, specific, s);
    } else if (same(type, kVideoMedia)) {
        s.video = true;
        taken = read_video(c, specific, s);
    }
    const BYTE* spread = c.Take(correction_size);
    // Audio spread over more than one packet needs its chunks put back in order.
    if (!taken || spread == nullptr) return false;
    return s.video || !same(correction, kAudioSpread) || correction_size == 0 || spread[0] <= 1;
}

}  // namespace

bool File::Open(const std::string& path) {
    m_streams.clear();
    m_assembly.clear();
    m_ready.clear();
    m_file.reset(std::fopen(path.c_str(), "rb"));
    if (!m_file) return false;
    BYTE head[30];
    if (std::fread(head, 1, sizeof head, m_file.get()) != sizeof head || !same(head, kHeader)) return false;
    Cursor c{head + 16, 8};
    const std::uint64_t header_size = c.Get(8);
    if (header_size < sizeof head || header_size > kMaxHeader) return false;
    std::vector<BYTE> header(static_cast<std::size_t>(header_size - sizeof head));
    if (std::fread(header.data(), 1, header.size(), m_file.get()) != header.size() || !ParseHeader(header)) return false;
    BYTE data[50];
    if (std::fread(data, 1, sizeof data, m_file.get()) != sizeof data || !same(data, kData)) return false;
    Cursor d{data + 16, 8};
    const std::uint64_t data_size = d.Get(8);
    if (std::fseek(m_file.get(), 0, SEEK_END) != 0) return false;
    const long file_size = std::ftell(m_file.get());
    if (file_size < 0) return false;
    m_next_packet = header_size + sizeof data;
    m_data_end = std::uint64_t(file_size);
    // A broadcast file may leave the size 0: the packets then run to the end of the file.
    if (data_size >= sizeof data) m_data_end = std::min(m_data_end, header_size + data_size);
    m_assembly.resize(m_streams.size());
    return !m_streams.empty();
}

bool File::ParseHeader(const std::vector<BYTE>& header) {
    bool properties = false;
    const bool whole = for_each_object(header.data(), header.size(), [&](const BYTE* guid, const BYTE* body, std::size_t n) {
        if (same(guid, kFileProperties)) {
            Cursor c{body, n};
            c.Take(68);
            const std::uint32_t smallest = static_cast<std::uint32_t>(c.Get(4));
            const std::uint32_t largest = static_cast<std::uint32_t>(c.Get(4));
            if (!c.ok || smallest != largest || smallest == 0 || smallest > kMaxPacket) return false;
            m_packet_size = smallest;
            properties = true;
            return true;
        }
        if (same(guid, kStreamProperties)) {
            Stream s;
            if (!read_stream(body, n, s) || StreamIndex(s.number) >= 0) return false;
            m_streams.push_back(std::move(s));
            return true;
        }
        if (same(guid, kHeaderExtension)) return plain_extension(body, n);
        return !same(guid, kContentEncryption) && !same(guid, kExtendedContentEncryption);
    });
    return whole && properties;
}

int File::StreamIndex(int number) const {
    for (std::size_t i = 0; i < m_streams.size(); ++i)
        if (m_streams[i].number == number) return static_cast<int>(i);
    return -1;
}

bool File::Next(MediaObject* object) {
    while (m_ready.empty()) {
        if (!ReadPacket()) return false;
    }
    *object = std::move(m_ready.front());
    m_ready.pop_front();
    return true;
}

bool File::ReadPacket() {
    if (m_next_packet + m_packet_size > m_data_end) return false;
    std::vector<BYTE> packet(m_packet_size);
    if (std::fseek(m_file.get(), static_cast<long>(m_next_packet), SEEK_SET) != 0 ||
        std::fread(packet.data(), 1, packet.size(), m_file.get()) != packet.size())
        return false;
    m_next_packet += m_packet_size;
    ParsePacket(packet);
    return true;
}

void File::ParsePacket(const std::vector<BYTE>& packet) {
    Cursor c{packet.data(), packet.size()};
    std::uint32_t flags = static_cast<std::uint32_t>(c.Get(1));
    if (flags & 0x80) {
        // Error correction data first; its length type must be 0 (the length is in the flags).
        if (flags & 0x60) return;
        c.Take(flags & 0x0F);
        flags = static_cast<std::uint32_t>(c.Get(1));
    }
    const std::uint32_t properties = static_cast<std::uint32_t>(c.Get(1));
    std::uint32_t length = c.Typed(flags >> 5);
    c.Typed(flags >> 1);  // sequence
    const std::uint32_t padding = c.Typed(flags >> 3);
    c.Get(6);  // send time and duration
    if (!c.ok || ((properties >> 6) & 3) != 1) return;
    if (((flags >> 5) & 3) == 0) length = m_packet_size;
    if (length > m_packet_size || padding > length || length - padding < c.at) return;
    // The payloads end where the padding begins.
    Cursor p{packet.data(), length - padding, c.at};
    const bool multiple = (flags & 1) != 0;
    std::uint32_t count = 1, length_type = 0;
    if (multiple) {
        const std::uint32_t pf = static_cast<std::uint32_t>(p.Get(1));
        count = pf & 0x3F;
        length_type = pf >> 6;
        if (length_type == 0) return;
    }
    for (std::uint32_t i = 0; i < count && p.ok; ++i) {
        const int index = StreamIndex(static_cast<int>(p.Get(1) & 0x7F));
        const std::uint32_t number = p.Typed(properties >> 4);
        const std::uint32_t offset = p.Typed(properties >> 2);
        const std::uint32_t replicated = p.Typed(properties);
        Cursor r{p.Take(replicated), replicated};
        const std::uint32_t size = multiple ? p.Typed(length_type) : static_cast<std::uint32_t>(p.size - p.at);
        const BYTE* data = p.Take(size);
        if (!p.ok || index < 0 || m_streams[static_cast<std::size_t>(index)].video) continue;
        if (replicated == 1) {
            // Compressed payload: whole objects, each after its one-byte length.
            Cursor sub{data, size};
            for (std::uint32_t object_number = number; sub.ok && sub.at < size; ++object_number) {
                const std::uint32_t n = static_cast<std::uint32_t>(sub.Get(1));
                const BYTE* object = sub.Take(n);
                if (object != nullptr) AddFragment(index, object_number, 0, n, object, n);
            }
        } else if (replicated >= 8) {
            AddFragment(index, number, offset, static_cast<std::uint32_t>(r.Get(4)), data, size);
        }
    }
}

void File::AddFragment(int index, std::uint32_t number, std::uint32_t offset, std::uint32_t size, const BYTE* data,
                       std::uint32_t length) {
    Assembly& a = m_assembly[static_cast<std::size_t>(index)];
    if (offset == 0) {
        a.open = size > 0 && size <= kMaxObject;
        a.number = number;
        a.size = size;
        a.data.clear();
    }
    // A fragment that does not continue the object in hand drops it.
    if (!a.open || a.number != number || offset != a.data.size() || length > a.size - a.data.size()) {
        a.open = false;
        return;
    }
    a.data.insert(a.data.end(), data, data + length);
    if (a.data.size() < a.size) return;
    a.open = false;
    m_ready.push_back(MediaObject{index, std::move(a.data)});
    a.data = {};
}

}  // namespace pf::asf

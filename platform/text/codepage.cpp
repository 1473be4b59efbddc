/*
 * Converts text by picking an iconv descriptor for the code page and direction and running the
 * whole input through it. The strict functions stop at the first bad sequence, while the two
 * display conveniences try that same strict path first and fall back to a unit-by-unit pass only
 * when it fails. The descriptors are the only state kept between calls; they belong to the calling
 * thread, so no lock is needed.
 */
#include "platform/text/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace pf::text {

namespace {


// One iconv descriptor per direction, per thread: descriptors keep shift state and are not shareable.
class Converter {
public:
    // iconv_open takes the target first, then the source. A failed open is kept and shows up as
    // ok() being false.
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(m_cd);
    }
    // The descriptor has one owner; a copy would close it a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    bool Run(const char* data, std::size_t size, std::string& out) {
        out.clear();
        if (!ok()) return false;
        // Returns the descriptor to its initial shift state, which an earlier failed run may have
        // left changed.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // The extra 16 bytes keep the buffer non-empty for empty input.
        std::vector<char> buffer(size * 4 + 16);
        char* in = const_cast<char*>(data);
        std::size_t in_left = size;
        char* dst = buffer.data();
        std::size_t out_left = buffer.size();
        while (in_left > 0) {
            if (iconv(m_cd, &in, &in_left, &dst, &out_left) == static_cast<std::size_t>(-1)) {
                // A full buffer is the one recoverable error. An invalid sequence or one cut off
                // at the end fails the whole text.
                if (errno != E2BIG) return false;
                // Growing may move the storage, so the write position is kept as an offset and
                // rebuilt. iconv has already advanced in and in_left, so the loop resumes where it
                // stopped.
                std::size_t used = buffer.size() - out_left;
                buffer.resize(buffer.size() * 2);
                dst = buffer.data() + used;
                out_left = buffer.size() - used;
            }
        }
        if (iconv(m_cd, nullptr, nullptr, &dst, &out_left) == static_cast<std::size_t>(-1)) return false;
        out.assign(buffer.data(), buffer.size() - out_left);
        return true;
    }

private:
    iconv_t m_cd;
};

Converter& converter(CodePage page, bool to_unicode, bool utf32) {
    // All eight descriptors are opened at a thread's first call and closed when it ends.
    thread_local Converter gbk_to8("UTF-8", "CP936"), gbk_from8("CP936", "UTF-8");
    thread_local Converter sj_to8("UTF-8", "CP932"), sj_from8("CP932", "UTF-8");
    thread_local Converter gbk_to32("UTF-32LE", "CP936"), gbk_from32("CP936", "UTF-32LE");
    thread_local Converter sj_to32("UTF-32LE", "CP932"), sj_from32("CP932", "UTF-32LE");
    bool gbk = page == CodePage::GBK;
    if (utf32) return gbk ? (to_unicode ? gbk_to32 : gbk_from32) : (to_unicode ? sj_to32 : sj_from32);
    return gbk ? (to_unicode ? gbk_to8 : gbk_from8) : (to_unicode ? sj_to8 : sj_from8);
}

std::string lossy(CodePage page, std::string_view in, bool to_unicode) {
    std::string out, piece;
    std::size_t i = 0;
    while (i < in.size()) {
        // Try a two-byte unit first where a lead byte allows it, then one byte.
        std::size_t step = 1;
        if (to_unicode && static_cast<unsigned char>(in[i]) >= 0x80 && i + 1 < in.size()) step = 2;
        if (!to_unicode) {
            unsigned char c = static_cast<unsigned char>(in[i]);
            step = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            // A sequence cut off by the end of the text is taken byte by byte, one '?' for each
            // byte.
            if (i + step > in.size()) step = 1;
        }
        bool done = converter(page, to_unicode, false).Run(in.data() + i, step, piece);
        // A pair that fails costs only its first byte: 0x81 0x30 in GBK gives '?' and then '0'.
        if (!done && step == 2) {
            step = 1;
            done = converter(page, to_unicode, false).Run(in.data() + i, step, piece);
        }
        out += done ? piece : std::string("?");
        i += step;
    }
    return out;
}

}  // namespace

bool to_utf8(CodePage page, std::string_view in, std::string& out) {
    return converter(page, true, false).Run(in.data(), in.size(), out) || (out.clear(), false);
}

bool from_utf8(CodePage page, std::string_view in, std::string& out) {
    return converter(page, false, false).Run(in.data(), in.size(), out) || (out.clear(), false);
}

bool to_utf32(CodePage page, std::string_view in, std::u32string& out) {
    std::string bytes;
    out.clear();
    if (!converter(page, true, true).Run(in.data(), in.size(), bytes)) return false;
    out.resize(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return true;
}

bool from_utf32(CodePage page, std::u32string_view in, std::string& out) {
    return converter(page, false, true).Run(reinterpret_cast<const char*>(in.data()), in.size() * 4, out) ||
           (out.clear(), false);
}

std::string gbk_to_utf8(std::string_view gbk) {
    std::string out;
    if (to_utf8(CodePage::GBK, gbk, out)) return out;
    return lossy(CodePage::GBK, gbk, true);
}

std::string utf8_to_gbk(std::string_view utf8) {
    std::string out;
    if (from_utf8(CodePage::GBK, utf8, out)) return out;
    return lossy(CodePage::GBK, utf8, false);
}

}  // namespace pf::text

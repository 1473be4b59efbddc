/*
 * Packs bytes into an LZSS stream of literals and back references, with one flag byte ahead of
 * every eight items. Encoder puts blanks before a copy of the data and enters them in hash chains.
 * Run then walks that copy once, asks FindAt for the longest earlier match and emits either a
 * literal or a reference. Positions must move forward through the walk, because FindAt enters the
 * ones already passed into the chains as it goes.
 */
#include "tools/lib/lzs.h"

#include <algorithm>
#include <cstring>

namespace trk_tools {

namespace {

constexpr u32 kWindow = 4096;
constexpr u32 kMinMatch = 3;
// A reference keeps its length less 3 in four bits, so 3 + 15 = 18 is the longest it can express.
constexpr u32 kMaxMatch = 18;
constexpr u32 kRingStart = 0xFEE;
constexpr u32 kHashBits = 15;
// Caps the candidates tried per position; a long run of one byte would otherwise put thousands of
// positions in one chain.
constexpr u32 kChainLimit = 256;
constexpr u32 kNone = 0xFFFFFFFFu;
// Blanks placed before the data stand for the ring's initial contents: any source deeper in the
// ring reads at least kMaxMatch blanks, the same as the first of these.
constexpr u32 kBlankLead = kMaxMatch;

struct Match {
    u32 length = 0;
    u32 distance = 0;
};

class Encoder {
public:
    Encoder(const u8* data, std::size_t size) : m_head(1u << kHashBits, kNone) {
        m_text.assign(kBlankLead, 0x20);
        m_text.insert(m_text.end(), data, data + size);
        m_prev.assign(m_text.size(), kNone);
        for (u32 v = 0; v < kBlankLead; ++v) Insert(v);
        m_next_insert = kBlankLead;
    }

    std::vector<u8> Run(LzsMatching matching, std::size_t size) {
        std::vector<u8> out = {'L', 'Z', 'S', 0};
        u32 length = static_cast<u32>(size);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(length >> (8 * i)));
        u32 v = kBlankLead;
        const u32 end = static_cast<u32>(m_text.size());
        Match pending = FindAt(v);
        while (v < end) {
            Match match = pending;
            if (match.length >= kMinMatch && matching == LzsMatching::Lazy && v + 1 < end &&
                match.length < kMaxMatch) {
                // This search also enters v in the chains. If it wins, its result becomes
                // `pending` for the next round, so the position is not searched twice.
                Match next = FindAt(v + 1);
                if (next.length > match.length) {
                    EmitLiteral(out, m_text[v]);
                    ++v;
                    pending = next;
                    continue;
                }
            }
            if (match.length >= kMinMatch) {
                EmitReference(out, v - kBlankLead, match);
                v += match.length;
            } else {
                EmitLiteral(out, m_text[v]);
                ++v;
            }
            pending = v < end ? FindAt(v) : Match{};
        }
        return out;
    }

private:
    u32 Hash(u32 v) const {
        u32 h = (u32(m_text[v]) << 16) | (u32(m_text[v + 1]) << 8) | m_text[v + 2];
        return (h * 2654435761u) >> (32 - kHashBits);
    }

    void Insert(u32 v) {
        // The hash needs three bytes, so the last two positions are left out of the chains.
        if (v + 2 >= m_text.size()) return;
        u32 h = Hash(v);
        m_prev[v] = m_head[h];
        m_head[h] = v;
    }

    // The longest match for position v among the earlier positions within the window.
    Match FindAt(u32 v) {
        while (m_next_insert < v) Insert(m_next_insert++);
        Match best;
        const u32 end = static_cast<u32>(m_text.size());
        if (v + kMinMatch > end) return best;
        u32 limit = std::min<u32>(kMaxMatch, end - v);
        u32 candidate = m_head[Hash(v)];
        for (u32 steps = 0; candidate != kNone && steps < kChainLimit; ++steps, candidate = m_prev[candidate]) {
            if (candidate >= v) continue;
            u32 distance = v - candidate;
            // Chains run from the newest position to the oldest, so the remaining candidates are
            // even farther away.
            if (distance > kWindow) break;
            u32 length = 0;
            while (length < limit && m_text[candidate + length] == m_text[v + length]) ++length;
            // Strictly longer, so the nearest of equally long matches is kept.
            if (length > best.length) {
                best = {length, distance};
                if (length == limit) break;
            }
        }
        return best;
    }

    void StartItem(std::vector<u8>& out) {
        if (m_items == 0) {
            // An index rather than a pointer, since `out` may reallocate before the eight items
            // are done.
            m_flag_at = out.size();
            out.push_back(0);
        }
    }

    void EndItem() { m_items = (m_items + 1) & 7; }

    void EmitLiteral(std::vector<u8>& out, u8 byte) {
        StartItem(out);
        // A set bit marks a literal, lowest bit first; a reference leaves its bit 0.
        out[m_flag_at] |= static_cast<u8>(1u << m_items);
        out.push_back(byte);
        EndItem();
    }

    void EmitReference(std::vector<u8>& out, u32 k, Match match) {
        StartItem(out);
        // The reference names a ring position, not a distance. For 18 blanks as input, k = 0,
        // distance 1 and length 18 give p = 0xFED, stored as ED FF: the low eight bits, then the
        // high four bits beside 18 - 3 = 15.
        u32 p = (kRingStart + k - match.distance) & 0xFFF;
        out.push_back(static_cast<u8>(p & 0xFF));
        out.push_back(static_cast<u8>(((p >> 4) & 0xF0) | (match.length - kMinMatch)));
        EndItem();
    }

    std::vector<u8> m_text;
    std::vector<u32> m_head;
    std::vector<u32> m_prev;
    u32 m_next_insert = 0;
    std::size_t m_flag_at = 0;
    u32 m_items = 0;
};

}  // namespace

std::vector<u8> lzs_encode(const u8* data, std::size_t size, LzsMatching matching) {
    Encoder encoder(data, size);
    return encoder.Run(matching, size);
}

}  // namespace trk_tools

#pragma once
// Texel fetch: address modes and texel formats. Point sampling only.
#include <cmath>
#include <cstdint>

#include "platform/raster/raster.h"

namespace pf::raster {

inline constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// floor() without a library call, for |v| below 2^52.
inline double exact_floor(double v) {
    double t = static_cast<double>(static_cast<std::int64_t>(v));
    return t > v ? t - 1.0 : t;
}

// True when v is a whole number well inside the int range.
inline bool is_whole(double v) { return std::fabs(v) < 1073741824.0 && exact_floor(v) == v; }

// The texel index of a coordinate in texel units: rounded to 1/256 texel first, so that a value
// a hair below an exact texel boundary still picks the texel the boundary starts.
inline std::int64_t texel_index(double coordinate) {
    return static_cast<std::int64_t>(exact_floor(coordinate * 256.0 + 0.5)) >> 8;
}

class Sampler {
public:
    Sampler() = default;
    Sampler(const Texture* texture, bool clamp);

    bool active() const { return m_texels != nullptr; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    TexelFormat format() const { return m_format; }

    // Address mode applied to a texel index.
    int address_u(std::int64_t t) const { return address(t, m_width, m_wmask); }
    int address_v(std::int64_t t) const { return address(t, m_height, m_hmask); }

    bool clamps() const { return m_clamp; }

    const std::uint8_t* row(int ty) const { return m_texels + static_cast<std::ptrdiff_t>(ty) * m_pitch; }
    // The texel as A8R8G8B8.
    std::uint32_t fetch(const std::uint8_t* row, int tx) const;
    template <TexelFormat kFormat>
    static std::uint32_t fetch_as(const std::uint8_t* row, int tx);
    std::uint32_t fetch(int tx, int ty) const { return fetch(row(ty), tx); }
    // The alpha ranges of texel row ty, or null when the texture does not give them.
    const AlphaRow* alpha_row(int ty) const { return m_alpha_rows ? m_alpha_rows + ty : nullptr; }

private:
    int address(std::int64_t t, int size, int mask) const {
        if (m_clamp) return t < 0 ? 0 : (t >= size ? size - 1 : static_cast<int>(t));
        if (mask >= 0) return static_cast<int>(t & mask);
        std::int64_t r = t % size;
        return static_cast<int>(r < 0 ? r + size : r);
    }

    const std::uint8_t* m_texels = nullptr;
    const AlphaRow* m_alpha_rows = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_pitch = 0;
    int m_wmask = -1;  // size - 1 for a power-of-two size, else -1
    int m_hmask = -1;
    bool m_clamp = false;
    TexelFormat m_format = TexelFormat::A8R8G8B8;
};

template <TexelFormat kFormat>
inline std::uint32_t Sampler::fetch_as(const std::uint8_t* row, int tx) {
    if constexpr (kFormat == TexelFormat::A8R8G8B8) {
        return reinterpret_cast<const std::uint32_t*>(row)[tx];
    } else if constexpr (kFormat == TexelFormat::X8R8G8B8) {
        return reinterpret_cast<const std::uint32_t*>(row)[tx] | 0xFF000000u;
    } else if constexpr (kFormat == TexelFormat::A4R4G4B4) {
        std::uint32_t p = reinterpret_cast<const std::uint16_t*>(row)[tx];
        std::uint32_t a = (p >> 12) & 15, r = (p >> 8) & 15, g = (p >> 4) & 15, b = p & 15;
        return (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
    } else {
        std::uint32_t p = reinterpret_cast<const std::uint16_t*>(row)[tx];
        std::uint32_t r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
        std::uint32_t a = (p & 0x8000) ? 255u : 0u;
        return a << 24 | ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
    }
}

inline std::uint32_t Sampler::fetch(const std::uint8_t* row, int tx) const {
    switch (m_format) {
    case TexelFormat::A8R8G8B8: return fetch_as<TexelFormat::A8R8G8B8>(row, tx);
    case TexelFormat::X8R8G8B8: return fetch_as<TexelFormat::X8R8G8B8>(row, tx);
    case TexelFormat::A4R4G4B4: return fetch_as<TexelFormat::A4R4G4B4>(row, tx);
    case TexelFormat::A1R5G5B5: return fetch_as<TexelFormat::A1R5G5B5>(row, tx);
    }
    return kOpaqueWhite;
}

}  // namespace pf::raster

/*
 * Checks a texture's description and copies it into a sampler; one that fails a check leaves the
 * sampler at its defaults, inactive.
 */
#include "platform/raster/sampler.h"

namespace pf::raster {

namespace {
// Size 8 gives 7, so t & 7 takes -1 to 7; size 6 gives -1, which selects the modulo.
int pow2_mask(int size) { return size > 0 && (size & (size - 1)) == 0 ? size - 1 : -1; }
}  // namespace

Sampler::Sampler(const Texture* texture, bool clamp) {
    if (!texture || !texture->texels || texture->width <= 0 || texture->height <= 0) return;
    int bytes = texture->format == TexelFormat::A8R8G8B8 || texture->format == TexelFormat::X8R8G8B8 ? 4 : 2;
    if (texture->pitch < texture->width * bytes) return;
    m_texels = static_cast<const std::uint8_t*>(texture->texels);
    m_width = texture->width;
    m_height = texture->height;
    m_pitch = texture->pitch;
    m_wmask = pow2_mask(m_width);
    m_hmask = pow2_mask(m_height);
    m_clamp = clamp;
    m_format = texture->format;
    m_alpha_rows = texture->alpha_rows;
}

}  // namespace pf::raster

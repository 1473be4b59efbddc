/*
 * Owns the malloc'd pixel block shared by picture decoders, freeing the old one before each new
 * allocation and pairing it with free.
 */
#include "graphics/picture_reader.h"

#include <cstdlib>

cPictureReader::~cPictureReader() = default;

void cPictureReader::FreeDeleter::operator()(u8* p) const { std::free(p); }

u8* cPictureReader::AllocPixels(u64 bytes) {
    m_pixels.reset();
    if (bytes == 0) bytes = 1;
    // Where size_t is 32 bits, the cast would otherwise cut a larger request short.
    if (bytes > SIZE_MAX) return nullptr;
    m_pixels.reset(static_cast<u8*>(std::malloc(static_cast<std::size_t>(bytes))));
    return m_pixels.get();
}

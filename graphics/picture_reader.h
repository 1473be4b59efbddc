#pragma once
// The picture reader interface of the visual bank, and the description of one decoded picture.
#include <memory>

#include "core/types.h"

// One decoded picture. Pixels are 4 bytes B, G, R, A, rows of `width` pixels packed from the start
// of a zeroed buffer of padded_width x padded_height x 4 bytes.
struct cPictureInfo {
    u32 width = 0;
    u32 height = 0;
    u32 tiles_x = 0;
    u32 tiles_y = 0;
    u32 padded_width = 0;
    u32 padded_height = 0;
    u32 clut_size = 0;
    u32 image_size = 0;
    u8 image_type = 0;
    char signature[5] = {};
    u8* pixels = nullptr;
};

class cPictureReader {
public:
    virtual ~cPictureReader();
    // Decodes `size` bytes of a picture file into the pixel buffer; false when the file cannot be
    // decoded safely or the buffer cannot be allocated.
    virtual bool Decode(const u8* file, u32 size) = 0;
    virtual bool CanDecode(const u8* file, u32 size) = 0;
    virtual const cPictureInfo* GetInfo() = 0;

    // Frees the pixel buffer of the last decode; the info's pixel pointer reads null from then on.
    void FreePixels() { m_pixels.reset(); }

protected:
    u8* Pixels() const { return m_pixels.get(); }
    // Replaces the buffer by one of `bytes`, not cleared (at least one byte, so a picture of no
    // pixels still has a buffer); null when it cannot be allocated.
    u8* AllocPixels(u64 bytes);

private:
    struct FreeDeleter {
        void operator()(u8* p) const;
    };
    std::unique_ptr<u8, FreeDeleter> m_pixels;
};

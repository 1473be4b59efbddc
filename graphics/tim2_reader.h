#pragma once
// The TIM2 picture reader: the first picture of a TIM2 file into 32-bit B, G, R, A pixels.
#include "graphics/picture_reader.h"

class cTim2Reader : public cPictureReader {
public:
    ~cTim2Reader() override;
    // Types 2 (24-bit), 3 (32-bit) and 5 (8-bit indexed) are decoded; other types succeed as an
    // all-zero picture. A file whose sizes disagree with its length is refused.
    bool Decode(const u8* file, u32 size) override;
    bool CanDecode(const u8* file, u32 size) override;
    const cPictureInfo* GetInfo() override;

private:
    cPictureInfo m_info;
};

#pragma once
// Pictures drawn from text recipes, one drawing operation a line; the demo game's pictures are
// made this way. Operations are painted in order over a transparent picture, each blended over
// what lies below it; shape edges are smoothed with 4 x 4 samples a pixel.
//
//   ; a comment                          (also after an operation)
//   size W H                             the picture size (first; required)
//   bits 24|32|8                         the TIM2 type it is stored as (default 32)
//   fill C                               the whole picture
//   vgradient X Y W H C1 C2              C1 at the top row to C2 at the bottom row
//   hgradient X Y W H C1 C2              C1 at the left column to C2 at the right column
//   rect X Y W H C
//   roundrect X Y W H R C                corners rounded with radius R
//   frame X Y W H T C                    a rectangle outline T pixels wide, inside the rectangle
//   circle CX CY R C
//   ellipse CX CY RX RY C
//   ring CX CY R T C                     a circle outline T wide, centred on radius R
//   glow CX CY R C                       C at the centre fading to nothing at radius R
//   line X1 Y1 X2 Y2 T C                 T wide, with round ends
//   polygon C X1 Y1 X2 Y2 X3 Y3 ...      filled (even-odd rule)
//   stars SEED N X Y W H C               N small dots scattered in the rectangle
//   copy SX SY W H DX DY                 copies a block of the picture (replacing, not blending)
//
// Numbers may have a fraction and a sign. Colours are #RRGGBB or #RRGGBBAA (alpha 255 when
// omitted). Shapes may lie partly or wholly outside the picture.
#include <string>
#include <string_view>

#include "tools/lib/tim2_writer.h"

namespace trk_tools {

struct PaintResult {
    RgbaImage image;
    int bits = 32;
};

// False with "line N: reason" in `error` for an unknown operation, a wrong argument count, a bad
// number or colour, or a size outside 1..4096.
bool paint_recipe(std::string_view recipe, PaintResult& out, std::string& error);

}  // namespace trk_tools

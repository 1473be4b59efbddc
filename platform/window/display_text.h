#pragma once
// Texts handed to the window layer are UTF-8 (the engine's own texts). Data texts such as save
// titles arrive as GBK bytes; a text that is not valid UTF-8 is converted from GBK for drawing.
#include <string>
#include <string_view>

namespace pf::window {

bool is_valid_utf8(std::string_view s);
std::string display_utf8(std::string_view s);

}  // namespace pf::window

#pragma once
// Code pages 936 (GBK) and 932 (Shift-JIS) to and from UTF-8 and UTF-32, through iconv.
// Invalid input gives false and leaves the output empty; it never crashes.
#include <string>
#include <string_view>

namespace pf::text {

enum class CodePage { GBK = 936, ShiftJIS = 932 };

bool to_utf8(CodePage page, std::string_view in, std::string& out);
bool from_utf8(CodePage page, std::string_view in, std::string& out);
bool to_utf32(CodePage page, std::string_view in, std::u32string& out);
bool from_utf32(CodePage page, std::u32string_view in, std::string& out);

// Conveniences for display and file names: bytes that do not convert become '?'.
std::string gbk_to_utf8(std::string_view gbk);
std::string utf8_to_gbk(std::string_view utf8);

}  // namespace pf::text

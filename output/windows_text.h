// Windows: text between tilewave-capture's UTF-8 and the UTF-16 of the
// system's wide calls. A Windows file name may hold a lone surrogate; it
// travels as the three bytes UTF-8 would give it (as WTF-8 does), so that
// every name comes back as it was, and a message shows those bytes escaped.
#pragma once

#include <string>
#include <string_view>

namespace capture::windows_text {

std::wstring utf16(std::string_view utf8);
std::string utf8(std::wstring_view utf16);

} // namespace capture::windows_text

// Windows: text between the programs' UTF-8 and the UTF-16 of the
// system's wide calls. A Windows file name may hold a lone surrogate; it
// travels as the three bytes UTF-8 would give it (as WTF-8 does), so that
// every name comes back as it was, and a message shows those bytes escaped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace capture::windows_text {

std::wstring utf16(std::string_view utf8);
std::string utf8(std::wstring_view utf16);

// Windows' MAX_PATH: the wide calls take a name of this many UTF-16 units or
// more only under \\?\ (unless long paths are switched on for the whole
// machine and the program).
inline constexpr std::size_t MAX_PATH_UNITS = 260;

// Whether the name `name` needs its full path under \\?\: it is MAX_PATH
// units long or longer, and under neither \\?\ nor \\.\ already.
bool needs_long_path_prefix(std::wstring_view name);

// The full path `full` (as GetFullPathNameW makes it) under \\?\, where the
// system takes up to 32767 units: C:\x as \\?\C:\x, a share \\server\share\x
// as \\?\UNC\server\share\x.
std::wstring with_long_path_prefix(std::wstring_view full);

} // namespace capture::windows_text

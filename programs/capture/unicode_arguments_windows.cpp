/*
 * Replaces argc and argv with UTF-8 copies of the process's wide command line, held in static
 * vectors so the pointers outlive the call; if Windows cannot split the line, both stay untouched.
 */
#include "programs/capture/unicode_arguments.h"

#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <string>
#include <vector>

#include "output/windows_text.h"

namespace capture {

void use_unicode_arguments(int& argc, char**& argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return;
    }
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(windows_text::utf8(wide[i]));
    }
    LocalFree(wide);
    // Pointers are taken only after the last push_back, because a growing vector may move its
    // strings.
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    argc = count;
    argv = pointers.data();
}

} // namespace capture

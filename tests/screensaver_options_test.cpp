// The screensaver's command lines: where the X11 hack draws, and what
// Windows asks of tilewave.scr.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/screensaver/options/options.h"

namespace {

using screensaver::Place;
using screensaver::SaverMode;

// Puts the program name in front as argv[0]. Only the pointers are copied, so the strings must
// outlive the parse, and no null pointer closes the vector: the argument count is the parser's
// only bound.
std::vector<const char*> with_program(const char* program, std::vector<const char*> args) {
    args.insert(args.begin(), program);
    return args;
}

// The environment text stands for XSCREENSAVER_WINDOW and goes in as a parameter, so the tests
// need not change the process's own environment; leaving it out passes null, the unset variable.
screensaver::ParsedHackOptions hack(std::vector<const char*> args,
                                    const char* environment = nullptr) {
    const auto argv = with_program("tilewave-screensaver", std::move(args));
    return screensaver::parse_hack_options(static_cast<int>(argv.size()), argv.data(), environment);
}

screensaver::ParsedSaverOptions saver(std::vector<const char*> args) {
    const auto argv = with_program("tilewave.scr", std::move(args));
    return screensaver::parse_saver_options(static_cast<int>(argv.size()), argv.data());
}

// A 0x or 0X prefix picks hexadecimal, otherwise the digits are decimal: 0x1a00005 and 27262981
// are the same id. The range is 1 to 4294967295, so 0x100000000 and 4294967296, one past it, must
// be refused rather than wrap to 0. Signs, spaces and trailing characters are refused too, though
// the C library's strtoul would skip a leading space and take a sign. The 23-digit row overflows
// even 64 bits.
TEST(WindowId, HexadecimalAndDecimalUpToThirtyTwoBits) {
    struct Case {
        const char* text;
        bool accepted;
        std::uint32_t id;
    };
    const Case cases[] = {
        {"0x1a00005", true, 0x1a00005},
        {"0X1A00005", true, 0x1a00005},
        {"27262981", true, 27262981},
        {"1", true, 1},
        {"0x1", true, 1},
        {"0xffffffff", true, 0xffffffffu},
        {"4294967295", true, 0xffffffffu},
        {"0x100000000", false, 0},
        {"4294967296", false, 0},
        {"0", false, 0},
        {"0x0", false, 0},
        {"", false, 0},
        {"0x", false, 0},
        {"-1", false, 0},
        {"+5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"0x1g", false, 0},
        {"1a", false, 0},
        {"0x0x1", false, 0},
        {"99999999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t id = 0;
        EXPECT_EQ(screensaver::parse_window_id(c.text, id), c.accepted) << c.text;
        // After a refusal the id's content is left unchecked, so the table's 0 there is only a
        // filler.
        if (c.accepted) {
            EXPECT_EQ(id, c.id) << c.text;
        }
    }
}

// Precedence runs from --window-id to --window, then the environment's window, then --root, and
// last a window of its own. With 0x400007 in the environment, --root still yields that window,
// while --window-id 0x2c00003 replaces it; when the option is repeated, the last one counts.
// Places other than given_window leave the id at 0.
TEST(HackOptions, WhereItDraws) {
    struct Case {
        std::vector<const char*> args;
        const char* environment;
        Place place;
        std::uint32_t window;
    };
    const std::vector<Case> cases = {
        // Under xscreensaver: the window it gives, whether or not --root is there.
        {{"--root"}, "0x400007", Place::given_window, 0x400007},
        {{"-root"}, "0x400007", Place::given_window, 0x400007},
        {{}, "4194311", Place::given_window, 4194311},
        // Outside it.
        {{"--root"}, nullptr, Place::root_window, 0},
        {{}, nullptr, Place::own_window, 0},
        {{"--window"}, nullptr, Place::own_window, 0},
        // --window is a window of its own even under xscreensaver.
        {{"--window"}, "0x400007", Place::own_window, 0},
        // --window-id wins over everything (the settings dialog's preview).
        {{"--root", "--window-id", "0x2c00003"}, "0x400007", Place::given_window, 0x2c00003},
        {{"-window-id", "46137347"}, nullptr, Place::given_window, 46137347},
        {{"--window-id=0x2c00003", "--window"}, nullptr, Place::given_window, 0x2c00003},
        {{"--window-id", "0x1", "--window-id", "0x2"}, nullptr, Place::given_window, 2},
        // Set but empty: as if unset.
        {{"--root"}, "", Place::root_window, 0},
        {{}, "", Place::own_window, 0},
        // "--" ends the options.
        {{"--"}, nullptr, Place::own_window, 0},
        {{"--root", "--"}, nullptr, Place::root_window, 0},
        {{"--window-id", "0x2c00003", "--"}, "0x400007", Place::given_window, 0x2c00003},
    };
    for (const Case& c : cases) {
        const auto parsed = hack(c.args, c.environment);
        std::string line;
        for (const char* a : c.args) {
            line += std::string(a) + " ";
        }
        ASSERT_EQ(parsed.error, "") << line;
        EXPECT_EQ(parsed.options.place, c.place) << line;
        EXPECT_EQ(parsed.options.window, c.window) << line;
    }
}

TEST(HackOptions, RefusedInOneLineNamingWhatIsWrong) {
    struct Case {
        std::vector<const char*> args;
        const char* environment;
        const char* message;
    };
    // The offending text is quoted in printable form: in the --fps row the newline and the escape
    // byte each turn into '?', while '[2J' stays. A second '--' counts as an ordinary argument
    // because the first has already ended the options. A bad environment value is an error even
    // without --root, unlike an empty one, which counts as unset.
    const std::vector<Case> cases = {
        {{"--window-id"}, nullptr, "--window-id needs a window id"},
        {{"--window-id", "0"}, nullptr, "--window-id '0' is not a window id"},
        {{"--window-id", "0x100000000"}, nullptr, "'0x100000000' is not a window id"},
        {{"--window-id=zz"}, nullptr, "'zz' is not a window id"},
        {{"--speed", "3"}, nullptr, "unknown option '--speed'"},
        {{"--root=1"}, nullptr, "unknown option '--root=1'"},
        {{"root"}, nullptr, "unknown option 'root'"},
        {{"--", "--root"}, nullptr, "unexpected argument '--root' after '--'"},
        {{"--", "--"}, nullptr, "unexpected argument '--' after '--'"},
        {{"--window", "--root"}, nullptr, "--root and --window ask for two places: give one"},
        {{"-root", "-window"}, "0x400007", "--root and --window ask for two places: give one"},
        {{"--fps\n\x1b[2J"}, nullptr, "unknown option '--fps??[2J'"},
        {{"--root"}, "window", "XSCREENSAVER_WINDOW='window' is not a window id"},
        {{}, "0", "XSCREENSAVER_WINDOW='0' is not a window id"},
    };
    for (const Case& c : cases) {
        const auto parsed = hack(c.args, c.environment);
        // Matches a part of the message, so wording around it may change without breaking the row.
        EXPECT_NE(parsed.error.find(c.message), std::string::npos)
            << "got: " << parsed.error << ", wanted: " << c.message;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
    }
    // A long argument is cut.
    const std::string long_arg = "--" + std::string(200, 'x');
    const auto parsed = hack({long_arg.c_str()});
    // The argument is 202 characters long, so a message under 100 proves the cut, and the dots
    // before the closing quote show the reader that text was dropped.
    EXPECT_LT(parsed.error.size(), 100u) << parsed.error;
    EXPECT_NE(parsed.error.find("...'"), std::string::npos) << parsed.error;
}

// The --window-id checks use the same id the environment gives, so comparing values could not tell
// the sources apart: the flag must follow the source that was used. It stays false when
// --window-id overrides a set variable.
TEST(HackOptions, KnowsWhenTheWindowCameFromXscreensaver) {
    EXPECT_TRUE(hack({"--root"}, "0x400007").options.window_from_environment);
    EXPECT_TRUE(hack({}, "0x400007").options.window_from_environment);
    EXPECT_FALSE(hack({"--window-id", "0x400007"}, "0x400007").options.window_from_environment);
    EXPECT_FALSE(hack({"--window-id", "0x400007"}).options.window_from_environment);
}

TEST(HackOptions, HelpAndVersionNeedNoWindow) {
    EXPECT_TRUE(hack({"--help"}).options.help);
    EXPECT_TRUE(hack({"-help"}).options.help);
    // An environment value that would be refused for drawing must not stop --version: 'not an id'
    // goes unreported here, where 'window' with --root is an error.
    EXPECT_TRUE(hack({"--version"}, "not an id").options.version);
    EXPECT_EQ(hack({"--version"}, "not an id").error, "");
}

// Every spelling of each mode that Windows (KB 182383 and the Control
// Panel) passes: / or -, either case, the handle joined with ':' or as the
// next argument.
TEST(SaverOptions, WhatWindowsAsks) {
    // The handle is 64 bits wide, unlike the X11 id's 32: 18446744073709551615, the largest value,
    // has to come through whole. A window of 0 stands for none given, which is unambiguous because
    // an explicit 0 is refused.
    struct Case {
        std::vector<const char*> args;
        SaverMode mode;
        std::uint64_t window;
    };
    const std::vector<Case> cases = {
        // Run.
        {{"/s"}, SaverMode::run, 0},
        {{"/S"}, SaverMode::run, 0},
        {{"-s"}, SaverMode::run, 0},
        {{"-S"}, SaverMode::run, 0},
        // Preview in the settings dialog's little screen.
        {{"/p", "1234"}, SaverMode::preview, 1234},
        {{"/P", "1234"}, SaverMode::preview, 1234},
        {{"-p", "1234"}, SaverMode::preview, 1234},
        {{"-P", "1234"}, SaverMode::preview, 1234},
        {{"/p:1234"}, SaverMode::preview, 1234},
        {{"/P:1234"}, SaverMode::preview, 1234},
        {{"-p:1"}, SaverMode::preview, 1},
        {{"-P:1"}, SaverMode::preview, 1},
        {{"/p", "18446744073709551615"}, SaverMode::preview, 18446744073709551615u},
        {{"/p:18446744073709551615"}, SaverMode::preview, 18446744073709551615u},
        // The settings: no handle (modal to the foreground window), or its owner.
        {{}, SaverMode::configure, 0},
        {{"/c"}, SaverMode::configure, 0},
        {{"/C"}, SaverMode::configure, 0},
        {{"-c"}, SaverMode::configure, 0},
        {{"-C"}, SaverMode::configure, 0},
        {{"/c:5678"}, SaverMode::configure, 5678},
        {{"/C:5678"}, SaverMode::configure, 5678},
        {{"-c:5678"}, SaverMode::configure, 5678},
        {{"-C:5678"}, SaverMode::configure, 5678},
        {{"/c", "5678"}, SaverMode::configure, 5678},
        {{"-C", "5678"}, SaverMode::configure, 5678},
        // Windows 95's password change, modal to the window given, if any.
        {{"/a"}, SaverMode::password, 0},
        {{"/A"}, SaverMode::password, 0},
        {{"-a"}, SaverMode::password, 0},
        {{"/a", "4321"}, SaverMode::password, 4321},
        {{"-A", "4321"}, SaverMode::password, 4321},
        {{"/a:4321"}, SaverMode::password, 4321},
        {{"-A:4321"}, SaverMode::password, 4321},
    };
    for (const Case& c : cases) {
        const auto parsed = saver(c.args);
        // Labels the empty command line, where args[0] does not exist and must not be read.
        std::string line = "(none)";
        if (!c.args.empty()) {
            line = c.args[0];
            for (std::size_t i = 1; i < c.args.size(); ++i) {
                line += std::string(" ") + c.args[i];
            }
        }
        ASSERT_EQ(parsed.error, "") << line;
        EXPECT_EQ(parsed.options.mode, c.mode) << line;
        EXPECT_EQ(parsed.options.window, c.window) << line;
    }
}

TEST(SaverOptions, RefusedInOneLine) {
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    // Handles are decimal only, so 0x12 is refused here though a hack's window id may be
    // hexadecimal, and 18446744073709551616 is one past the 64-bit range. '/p:' with nothing after
    // the colon reports the same missing window as '/p'. The whole switch has to match: '/save'
    // must not start the saver just because it begins with '/s'. The handle is optional for /c and
    // /a but not for /p, and arguments left over after a mode are errors.
    const std::vector<Case> cases = {
        {{"/p"}, "/p needs the window"},
        {{"/p:"}, "/p needs the window"},
        {{"/p", "0"}, "'0' is not a window handle"},
        {{"/p", "0x12"}, "'0x12' is not a window handle"},
        {{"/p", "-5"}, "'-5' is not a window handle"},
        {{"/p", "18446744073709551616"}, "'18446744073709551616' is not a window handle"},
        {{"/p:12a"}, "'12a' is not a window handle"},
        {{"/c:x"}, "'x' is not a window handle"},
        {{"/s:1"}, "/s takes no window"},
        {{"/a", "x"}, "'x' is not a window handle"},
        {{"/a:0"}, "'0' is not a window handle"},
        {{"/c", "0"}, "'0' is not a window handle"},
        {{"/c", "5678", "9"}, "unexpected argument '9'"},
        {{"/s", "1234"}, "unexpected argument '1234' after '/s'"},
        {{"/x"}, "unknown argument '/x': use /s, /p HWND, /c or /a"},
        {{"/save"}, "unknown argument '/save'"},
        {{"s"}, "unknown argument 's'"},
        {{"/"}, "unknown argument '/'"},
        {{"/s", "/p"}, "unexpected argument '/p' after '/s'"},
        {{"/p", "12", "13"}, "unexpected argument '13'"},
    };
    for (const Case& c : cases) {
        const auto parsed = saver(c.args);
        EXPECT_NE(parsed.error.find(c.message), std::string::npos)
            << "got: " << parsed.error << ", wanted: " << c.message;
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << parsed.error;
    }
}

} // namespace

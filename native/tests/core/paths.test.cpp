/*
 * Checks, case by case, how join_path puts a folder and a name together under Windows and POSIX
 * rules, how to_native_separators turns backslashes into slashes off Windows, and how the UTF-8
 * check, the UTF-8 repair and the base64 decoder treat good and broken input. Each table test runs
 * every row through one EXPECT_EQ and prints that row's inputs when it fails.
 */
#include <gtest/gtest.h>

#include "core/commands.h"
#include "core/paths.h"

using qoa::core::join_path;
using qoa::core::PathStyle;

// One row: the folder, the name joined to it, and the exact string join_path must give for them.
struct JoinCase {
    const char* folder;
    const char* name;
    const char* expected;
};

TEST(JoinPath, WindowsRules) {
    // Text is joined as written and never normalised: an empty name still gains the separator, and
    // "..\x\.\a" comes through unchanged.
    const JoinCase cases[] = {
        // appended after one backslash
        {R"(C:\Users\ana\Desktop)", "QOA2.3_Resultados.json", R"(C:\Users\ana\Desktop\QOA2.3_Resultados.json)"},
        {R"(C:\Users\ana\Desktop\)", "a.json", R"(C:\Users\ana\Desktop\a.json)"},
        {"C:/Users/ana/", "a.json", "C:/Users/ana/a.json"},
        {R"(C:\Docs)", R"(sub\a.json)", R"(C:\Docs\sub\a.json)"},
        {R"(C:\Docs)", "", R"(C:\Docs\)"},
        {R"(C:\Docs)", R"(..\x\.\a)", R"(C:\Docs\..\x\.\a)"},
        // drive letters and network paths replace the folder
        {R"(C:\Users\ana\Desktop)", R"(D:\QOA\qoa_historico.json)", R"(D:\QOA\qoa_historico.json)"},
        {R"(C:\Users\ana\Desktop)", "d:relative.txt", "d:relative.txt"},
        {R"(C:\Users\ana\Desktop)", R"(\\srv\share\h.json)", R"(\\srv\share\h.json)"},
        {R"(C:\Users\ana\Desktop)", "//srv/share/h.json", "//srv/share/h.json"},
        // a leading separator keeps only the folder's drive
        {R"(C:\Users\ana\Desktop)", R"(\temp\a.pdf)", R"(C:\temp\a.pdf)"},
        {R"(C:\Users\ana\Desktop)", "/temp/a.pdf", R"(C:/temp/a.pdf)"},
        {R"(\\srv\share\home)", R"(\x.txt)", R"(\\srv\share\x.txt)"},
        {R"(relative\dir)", R"(\x.txt)", R"(\x.txt)"},
        // a lone double separator is no network prefix
        {R"(C:\A)", R"(\\srv)", R"(C:\\srv)"},
        {"", "a.txt", "a.txt"},
        {".", "QOA", R"(.\QOA)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(join_path(c.folder, c.name, PathStyle::windows), c.expected)
            << c.folder << " + " << c.name;
}

TEST(JoinPath, PosixRules) {
    // Only a leading slash makes a name absolute here, so "C:\x" is joined like any other name.
    const JoinCase cases[] = {
        {"/home/ana/Desktop", "r.json", "/home/ana/Desktop/r.json"},
        {"/home/ana/Desktop/", "r.json", "/home/ana/Desktop/r.json"},
        {"/home/ana/Desktop", "/tmp/h.json", "/tmp/h.json"},
        {"/home/ana/Desktop", "", "/home/ana/Desktop/"},
        {"/home/ana", "C:\\x", "/home/ana/C:\\x"},  // no drives here
        {".", "QOA", "./QOA"},
        {"", "a", "a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(join_path(c.folder, c.name, PathStyle::posix), c.expected)
            << c.folder << " + " << c.name;
}

TEST(JoinPath, BackslashesBecomeSlashesWhereTheyAreNoSeparator) {
#ifdef _WIN32
    GTEST_SKIP() << "the backslash is a separator on Windows and stays (tests/windows)";
#endif
    // Only the backslash changes; the rest of the text is kept byte for byte.
    EXPECT_EQ(qoa::core::to_native_separators(R"(/home/ana/DocumentsQOA\qoa_historico.json)"),
              "/home/ana/DocumentsQOA/qoa_historico.json");
}

TEST(Utf8, ValidationAndReplacement) {
    EXPECT_TRUE(qoa::core::is_valid_utf8("heságono ✅ 🏁"));
    EXPECT_FALSE(qoa::core::is_valid_utf8("\xC3"));          // cut short
    EXPECT_FALSE(qoa::core::is_valid_utf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(qoa::core::is_valid_utf8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(qoa::core::is_valid_utf8("\xF4\x90\x80\x80"));  // beyond U+10FFFF
    // A stray byte 0xFF becomes the three bytes of U+FFFD, and the bytes around it are kept.
    EXPECT_EQ(qoa::core::sanitize_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(DecodeBase64, Vectors) {
    // The decoder skips what is not in its alphabet (spaces, line breaks, "-", "_", the two bytes
    // of "á"), accepts missing padding, stops at the first "=", and drops a lone last character:
    // "Y" gives nothing, while "YQ" gives "a".
    const std::pair<const char*, std::string> cases[] = {
        {"YWJj", "abc"},
        {"YW Jj", "abc"},
        {"YWI=", "ab"},
        {"YQ", "a"},
        {"Y", ""},
        {"YQ=Jj", "a"},
        {"", ""},
        {"JVBERg==", "%PDF"},
        {"YW\r\nJj", "abc"},
        {"Y-W_Jj", "abc"},
        {"Y\xC3\xA1WJj", "abc"},  // bytes of a non-ASCII character are skipped
        {"//79", std::string("\xFF\xFE\xFD")},
        {"AAEC", std::string("\x00\x01\x02", 3)},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(qoa::core::decode_base64(in), out) << in;
}

// How much of a file is read: all of it, or nothing with the system's "file too large",
// never a text shorter than the file.
#include "temp_home.h"

#include "core/fs_io.h"

using namespace qoa::core;

class ReadLimit : public TempHome {
protected:
    const std::string too_large =
        os_error("File too large (os error 27)", win_file_too_large);
};

TEST(ReadLimitDefault, EveryFileReadFitsInOneStringOfThePage) {
    // The page's engine holds a string of up to 2^29 - 24 UTF-16 units and a UTF-8 byte
    // gives at most one; the transport may put a byte-order mark's 3 bytes in front.
    constexpr std::uint64_t page_string_limit = (1ull << 29) - 24;
    EXPECT_LE(max_read_size + 3, page_string_limit);
}

TEST_F(ReadLimit, AFileLongerThanTheLimitIsRefusedWhole) {
    const std::string text = "[{\"nome\":\"João\"}]";
    const std::string p = path("Documents/qoa_historico.json");
    write(p, text);
    struct Case {
        std::uint64_t limit;
        bool whole;
    };
    const Case cases[] = {
        {text.size() + 1, true},
        {text.size(), true},  // exactly the limit still fits
        {text.size() - 1, false},
        {0, false},
    };
    for (const auto& c : cases) {
        std::string content = "antes";
        IoOutcome r = read_text_file(p, content, c.limit);
        EXPECT_EQ(r.ok, c.whole) << c.limit;
        if (c.whole) {
            EXPECT_EQ(content, text) << c.limit;
        } else {
            EXPECT_EQ(r.error, too_large) << c.limit;
            EXPECT_EQ(content, "") << c.limit;
        }
    }
    // An empty file fits any limit.
    write(path("vazio.json"), "");
    std::string content = "antes";
    EXPECT_TRUE(read_text_file(path("vazio.json"), content, 0).ok);
    EXPECT_EQ(content, "");
}

#ifndef _WIN32
TEST_F(ReadLimit, AFileThatGivesMoreThanItsSizeSaidIsRefusedOnceItPassesTheLimit) {
    // The kernel's status files report a size of 0 and then give their text.
    std::string content;
    ASSERT_TRUE(read_text_file("/proc/self/status", content).ok);
    ASSERT_GT(content.size(), 16u);
    IoOutcome r = read_text_file("/proc/self/status", content, 16);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, too_large);
    EXPECT_EQ(content, "");
}
#endif

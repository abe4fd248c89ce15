// Path text is scanned by characters of the ANSI code page. In CP932 the
// character U+8868 is the two bytes 95 5C: its second byte is a backslash
// that is no separator.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/path.h"
#include "base/text.h"
#include "installer/stages.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;

const std::string kTable = "\x95\x5C";        // ends in 0x5C
const std::string kKanjiNoSeparator = "\x88\x9F";  // an ordinary two-byte character

class PathText : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(932u, GetACP()) << "the test needs LC_ALL=ja_JP.UTF-8 (locale generated?)"; }
};

TEST_F(PathText, SeparatorsAreFoundByCharacters)
{
    const struct {
        const char *what;
        std::string path;
        size_t last;  // LastSeparator
        bool endsWithSeparator;
        size_t directoryLength;
    } cases[] = {
        {"plain", "C:\\w\\Vorn", 4, false, 9},
        {"plain with trailing backslash", "C:\\w\\", 4, true, 4},
        {"two-byte character last", "C:\\w\\" + kTable, 4, false, 7},
        {"two-byte character, then a separator", "C:\\w\\" + kTable + "\\", 7, true, 7},
        {"two-byte character inside a name", "C:\\" + kTable + "x.dll", 2, false, 10},
        {"other two-byte characters", "C:\\" + kKanjiNoSeparator + "\\a", 5, false, 7},
        {"no separator", kTable, kNoSeparator, false, 2},
        {"empty", "", kNoSeparator, false, 0},
        {"root", "C:\\", 2, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.last, LastSeparator(c.path.c_str()));
        EXPECT_EQ(c.endsWithSeparator, EndsWithSeparator(c.path.c_str()));
        EXPECT_EQ(c.directoryLength, DirectoryLength(c.path.c_str()));
    }
}

TEST_F(PathText, NameIsAppendedBehindOneBackslash)
{
    const struct {
        const char *what;
        std::string directory;
        size_t capacity;
        std::string expected;  // "" when it must not fit
    } cases[] = {
        {"plain", "C:\\w", MAX_PATH, "C:\\w\\VornShlx.dll"},
        {"root keeps one backslash", "C:\\", MAX_PATH, "C:\\VornShlx.dll"},
        {"trailing backslash", "C:\\w\\", MAX_PATH, "C:\\w\\VornShlx.dll"},
        {"directory ends in a character ending in 0x5C", "C:\\w\\" + kTable, MAX_PATH,
         "C:\\w\\" + kTable + "\\VornShlx.dll"},
        {"exactly fits", "C:\\w", 18, "C:\\w\\VornShlx.dll"},
        {"one byte short", "C:\\w", 17, ""},
        {"one byte short behind a two-byte character", "C:\\" + kTable, 17, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[MAX_PATH + 8];
        memset(buffer, '#', sizeof buffer);
        PutText(buffer, sizeof buffer, 0, c.directory.c_str());
        const size_t end = AppendPathName(buffer, c.capacity, "VornShlx.dll");
        if (c.expected.empty()) {
            EXPECT_EQ(kNoRoom, end);
            EXPECT_EQ(c.directory, buffer) << "left alone";
        } else {
            EXPECT_EQ(c.expected.size(), end);
            EXPECT_EQ(c.expected, buffer);
        }
        EXPECT_EQ('#', buffer[c.capacity]) << "nothing written past the capacity";
    }
}

TEST_F(PathText, OnlyFullDrivePathsAreAbsolute)
{
    const struct {
        const char *path;
        bool absolute;
    } cases[] = {
        {"C:\\Vorn\\VornShlx.dll", true}, {"z:\\VornShlx.dll", true},   {"C:\\", true},
        {"C:Vorn\\VornShlx.dll", false},  {"Vorn\\VornShlx.dll", false}, {"\\Vorn\\VornShlx.dll", false},
        {"\\\\server\\share\\x", false}, {"\\\\?\\C:\\x", false},       {"\\\\.\\C:\\x", false},
        {"1:\\x", false},                 {"", false},                   {"C", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.absolute, IsAbsoluteDrivePath(c.path));
    }
}

// Both levels of "<scratch>\表\Vorn" are new: the parent is created under its
// own name, and no folder is named by the character's first byte alone.
TEST_F(PathText, ParentDirectoriesAreCreatedAtRealSeparators)
{
    ScratchDir scratch;
    std::string path = scratch.Sub(kTable + "\\" + kTable + "\\Vorn");
    CreateParentDirectories(&path[0]);
    EXPECT_EQ(scratch.Sub(kTable + "\\" + kTable + "\\Vorn"), path) << "the text is restored";
    EXPECT_TRUE(IsDirectory(scratch.Sub(kTable + "\\" + kTable)));
    EXPECT_FALSE(IsDirectory(scratch.Sub("Vorn"))) << "the last level is left to the caller";
    EXPECT_EQ(std::vector<std::string>{kTable}, DirectoryEntries(scratch.Path()));
}

}  // namespace

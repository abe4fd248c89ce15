// The bounded text helpers of base/text.h and base/path.h, built for the
// build machine with the address and undefined-behaviour sanitizers (the
// Win32 call path.cpp makes comes from host/windows.h, single-byte). Every
// buffer lies in a heap block with a canary behind its capacity: a write
// past the capacity changes the canary, and one past the block stops the
// test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "base/path.h"
#include "base/text.h"

namespace {

constexpr size_t kCanaryLength = 16;
constexpr unsigned char kCanary = 0xA5;

// A buffer of `capacity` bytes that starts with `text` (NUL and all, when it
// fits; cut to the capacity otherwise) followed by kCanary up to the end,
// with kCanaryLength canary bytes past the capacity.
class Bounded {
public:
    Bounded(const std::string &text, size_t capacity)
        : capacity_(capacity), block_(new char[capacity + kCanaryLength])
    {
        std::memset(block_.get(), kCanary, capacity + kCanaryLength);
        std::memcpy(block_.get(), text.c_str(), std::min(text.size() + 1, capacity));
    }
    char *Get() { return block_.get(); }
    size_t Capacity() const { return capacity_; }
    std::string Text() const { return std::string(block_.get(), strnlen(block_.get(), capacity_)); }
    bool CanaryIntact() const
    {
        for (size_t i = capacity_; i < capacity_ + kCanaryLength; ++i)
            if (static_cast<unsigned char>(block_[i]) != kCanary)
                return false;
        return true;
    }

private:
    size_t capacity_;
    std::unique_ptr<char[]> block_;
};

TEST(BoundedText, PutText)
{
    const struct {
        const char *what;
        const char *before;
        size_t capacity;
        size_t at;
        const char *text;
        size_t result;      // the position of the new NUL, or kNoRoom
        const char *after;  // the buffer's text afterwards
    } rows[] = {
        {"into an empty buffer", "", 8, 0, "abc", 3, "abc"},
        {"appended", "ab", 8, 2, "cd", 4, "abcd"},
        {"fills the buffer to its last byte", "", 4, 0, "abc", 3, "abc"},
        {"one byte too long", "", 4, 0, "abcd", kNoRoom, ""},
        {"appended, one byte too long", "ab", 5, 2, "cde", kNoRoom, "ab"},
        {"appended, exactly fits", "ab", 5, 2, "cd", 4, "abcd"},
        {"empty text at the last byte", "abc", 4, 3, "", 3, "abc"},
        {"position at the capacity", "abc", 4, 4, "", kNoRoom, "abc"},
        {"position past the capacity", "abc", 4, 9, "x", kNoRoom, "abc"},
        {"zero capacity", "", 0, 0, "", kNoRoom, ""},
        {"replaces the tail", "abcdef", 8, 2, "X", 3, "abX"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Bounded buffer(row.before, row.capacity);
        EXPECT_EQ(row.result, PutText(buffer.Get(), buffer.Capacity(), row.at, row.text));
        EXPECT_EQ(row.after, buffer.Text());
        EXPECT_TRUE(buffer.CanaryIntact());
    }
}

TEST(BoundedText, TerminateWithin)
{
    const struct {
        const char *what;
        std::string bytes;  // the buffer's bytes before, up to its capacity
        size_t capacity;
        size_t result;
        const char *after;
    } rows[] = {
        {"NUL in the middle", std::string("ab\0cd", 5), 5, 2, "ab"},
        {"NUL at the last byte", std::string("abcd\0", 5), 5, 4, "abcd"},
        {"no NUL: cut at the last byte", "abcde", 5, 4, "abcd"},
        {"one byte, no NUL", "a", 1, 0, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Bounded buffer("", row.capacity);
        std::memcpy(buffer.Get(), row.bytes.data(), row.capacity);
        EXPECT_EQ(row.result, TerminateWithin(buffer.Get(), buffer.Capacity()));
        EXPECT_EQ(row.after, buffer.Text());
        EXPECT_TRUE(buffer.CanaryIntact());
    }
}

TEST(BoundedText, AppendPathName)
{
    const struct {
        const char *what;
        const char *directory;
        size_t capacity;
        const char *name;
        size_t result;
        const char *after;
    } rows[] = {
        {"plain directory", "C:\\w", 16, "a.dll", 10, "C:\\w\\a.dll"},
        {"trailing backslash kept single", "C:\\w\\", 16, "a.dll", 10, "C:\\w\\a.dll"},
        {"drive root", "C:\\", 16, "a.dll", 8, "C:\\a.dll"},
        {"fills the buffer to its last byte", "C:\\w", 11, "a.dll", 10, "C:\\w\\a.dll"},
        {"one byte too long", "C:\\w", 10, "a.dll", kNoRoom, "C:\\w"},
        {"behind a backslash, one byte too long", "C:\\w\\", 10, "a.dll", kNoRoom, "C:\\w\\"},
        {"no room for the backslash", "C:\\w", 5, "", kNoRoom, "C:\\w"},
        {"empty name behind a plain directory", "C:\\w", 6, "", 5, "C:\\w\\"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Bounded buffer(row.directory, row.capacity);
        EXPECT_EQ(row.result, AppendPathName(buffer.Get(), buffer.Capacity(), row.name));
        EXPECT_EQ(row.after, buffer.Text());
        EXPECT_TRUE(buffer.CanaryIntact());
    }
}

// The readers look at no byte behind the text's NUL: each text lies in a
// block of exactly its length.
TEST(BoundedText, Readers)
{
    const struct {
        const char *path;
        size_t length;
        size_t firstSeparator;
        size_t lastSeparator;
        bool endsWithSeparator;
        size_t directoryLength;
        bool absoluteDrivePath;
    } rows[] = {
        {"", 0, kNoSeparator, kNoSeparator, false, 0, false},
        {"\\", 1, 0, 0, true, 0, false},
        {"C:", 2, kNoSeparator, kNoSeparator, false, 2, false},
        {"C:\\", 3, 2, 2, true, 2, true},
        {"c:\\w\\Vorn", 9, 2, 4, false, 9, true},
        {"C:\\w\\", 5, 2, 4, true, 4, true},
        {"C:name", 6, kNoSeparator, kNoSeparator, false, 6, false},
        {"\\\\server\\share", 14, 0, 8, false, 14, false},
        {"1:\\x", 4, 2, 2, false, 4, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.path);
        const size_t size = std::strlen(row.path) + 1;
        const std::unique_ptr<char[]> exact(new char[size]);
        std::memcpy(exact.get(), row.path, size);
        EXPECT_EQ(row.length, TextLength(exact.get()));
        EXPECT_EQ(row.firstSeparator, NextSeparator(exact.get(), 0));
        EXPECT_EQ(row.lastSeparator, LastSeparator(exact.get()));
        EXPECT_EQ(row.endsWithSeparator, EndsWithSeparator(exact.get()));
        EXPECT_EQ(row.directoryLength, DirectoryLength(exact.get()));
        EXPECT_EQ(row.absoluteDrivePath, IsAbsoluteDrivePath(exact.get()));
    }
}

}  // namespace

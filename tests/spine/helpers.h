// What the spine tests check again and again: the boxes of the file writer,
// the stamps of the written files, what a directory holds after a run.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/driver.h"

namespace spine {

using namespace vorn_test;

// The system's message text for `code`, fetched the way a user-facing box
// would fetch it (language-neutral, from the system table).
inline std::string SystemText(DWORD code)
{
    char *text = nullptr;
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                        nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char *>(&text), 0,
                        nullptr))
        return "Windows error " + std::to_string(code) + " (no description available).";
    std::string result = text;
    LocalFree(text);
    return result;
}

inline ULONGLONG Ticks(const FILETIME &time)
{
    return static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

inline std::string Describe(const FILETIME &time)
{
    SYSTEMTIME s;
    if (!FileTimeToSystemTime(&time, &s))
        return "(invalid time " + std::to_string(Ticks(time)) + ")";
    char text[64];
    wsprintfA(text, "%04u-%02u-%02u %02u:%02u:%02u.%03u UTC", s.wYear, s.wMonth, s.wDay, s.wHour, s.wMinute, s.wSecond,
              s.wMilliseconds);
    return text;
}

// The stored time of each product file, as local wall-clock time.
struct StoredTime {
    const char *name;
    WORD year, month, day, hour, minute, second;
};
constexpr StoredTime kStoredTimes[] = {
    {"VornGui.exe", 2003, 5, 6, 0, 30, 20},   {"vorn_vn.dll", 2003, 1, 19, 2, 13, 52},
    {"vorn_pak.dll", 2003, 1, 19, 2, 13, 52}, {"VornShlx.dll", 2003, 1, 9, 23, 29, 24},
    {"VornGui.txt", 2003, 5, 6, 2, 58, 12},
};

// The wall-clock time read as if it were UTC, i.e. before any conversion.
inline ULONGLONG WallClockTicks(const StoredTime &stored)
{
    SYSTEMTIME s = {};
    s.wYear = stored.year;
    s.wMonth = stored.month;
    s.wDay = stored.day;
    s.wHour = stored.hour;
    s.wMinute = stored.minute;
    s.wSecond = stored.second;
    FILETIME time = {};
    SystemTimeToFileTime(&s, &time);
    return Ticks(time);
}

// Minutes to add to local time to get UTC, as in force at this moment
// (daylight saving time included when it is in force now).
inline LONG CurrentBiasMinutes()
{
    TIME_ZONE_INFORMATION zone;
    const DWORD state = GetTimeZoneInformation(&zone);
    return zone.Bias + (state == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
}

inline bool DaylightTimeNow()
{
    TIME_ZONE_INFORMATION zone;
    return GetTimeZoneInformation(&zone) == TIME_ZONE_ID_DAYLIGHT;
}

// The last-write time file `name` must get: its stored local time shifted by
// the bias in force now, whatever the bias on the stored date was.
inline FILETIME ExpectedStamp(const std::string &name)
{
    for (const StoredTime &stored : kStoredTimes) {
        if (name == stored.name) {
            const ULONGLONG ticks =
                WallClockTicks(stored) + static_cast<ULONGLONG>(static_cast<LONGLONG>(CurrentBiasMinutes()) * 600000000LL);
            FILETIME time;
            time.dwLowDateTime = static_cast<DWORD>(ticks);
            time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
            return time;
        }
    }
    ADD_FAILURE() << "no stored time for " << name;
    return FILETIME{};
}

// The file at `path` carries the stamp of product file `name`.
inline ::testing::AssertionResult HasStoredStamp(const std::string &path, const std::string &name)
{
    FILETIME actual;
    if (!LastWriteTime(path, &actual))
        return ::testing::AssertionFailure() << "cannot read the time of " << path;
    const FILETIME expected = ExpectedStamp(name);
    if (Ticks(actual) != Ticks(expected))
        return ::testing::AssertionFailure() << path << " was last written " << Describe(actual) << ", expected "
                                             << Describe(expected);
    return ::testing::AssertionSuccess();
}

// The file at `path` is exactly product file `name` and carries its stamp.
inline ::testing::AssertionResult IsInstalledFile(const std::string &directory, const std::string &name)
{
    const std::string path = JoinPath(directory, name);
    const ::testing::AssertionResult same = SameAsProductFile(path, name);
    if (!same)
        return same;
    return HasStoredStamp(path, name);
}

// The file at `path` holds the first bytes of product file `name`, fewer than all.
inline ::testing::AssertionResult IsShortCopy(const std::string &path, const std::string &name)
{
    std::vector<unsigned char> actual, expected;
    if (!ReadFileBytes(path, &actual))
        return ::testing::AssertionFailure() << "cannot read " << path << " (error " << GetLastError() << ")";
    if (!ReadFileBytes(ProductFilePath(name), &expected))
        return ::testing::AssertionFailure() << "cannot read the product file " << name;
    if (actual.size() >= expected.size())
        return ::testing::AssertionFailure() << path << " has " << actual.size() << " bytes, " << name << " has "
                                             << expected.size() << ": it is not short";
    if (!std::equal(actual.begin(), actual.end(), expected.begin()))
        return ::testing::AssertionFailure() << path << " (" << actual.size() << " bytes) is not the start of " << name;
    return ::testing::AssertionSuccess();
}

// Names of the entries of `directory`, sorted case-insensitively.
inline std::vector<std::string> Entries(const std::string &directory)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(JoinPath(directory, "*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = entry.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
    return names;
}

inline std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
    return names;
}

inline std::string ShellExtensionKey() { return std::string("CLSID\\") + kShellExtensionClsid; }

// The registration's marks: the shell extension's class and the two extensions.
inline bool AnyRegistration()
{
    return RegistryKeyExists(HKEY_CLASSES_ROOT, ShellExtensionKey()) || RegistryKeyExists(HKEY_CLASSES_ROOT, ".vn") ||
           RegistryKeyExists(HKEY_CLASSES_ROOT, ".pak");
}

// Checks a box of the file writer as the user sees it.
inline void ExpectBox(HWND box, const std::string &caption, const std::string &text, const std::vector<int> &buttons,
                      BoxIcon icon)
{
    const MessageBoxContent content = ReadMessageBox(box);
    EXPECT_EQ(caption, content.caption);
    EXPECT_EQ(text, content.text);
    std::vector<int> expected = buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, content.ButtonIds());
    EXPECT_STREQ(ToString(icon), ToString(MessageBoxIcon(box)));
}

// Presses `button` of a box and waits until it has gone.
inline bool Answer(HWND box, int button)
{
    ClickButton(box, button);
    return WaitForWindowGone(box);
}

// Types an existing directory into the directory dialog and confirms the
// "Directory exists" question with Yes.
inline bool ChooseExistingDirectory(InstallerRun &run, const std::string &directory)
{
    if (!run.ChooseDirectory(directory))
        return false;
    const HWND question = WaitForWindow(run.Pid(), kDirectoryExistsCaption);
    return question && Answer(question, IDYES);
}

}  // namespace spine

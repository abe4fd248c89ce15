// What the spine tests check again and again: the stamps of the written
// files, what a directory holds after a run, what the registry holds.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/driver.h"

namespace vorn_test {

// Daylight saving time is in force at this moment.
inline bool DaylightTimeNow()
{
    TIME_ZONE_INFORMATION zone;
    return GetTimeZoneInformation(&zone) == TIME_ZONE_ID_DAYLIGHT;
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

// Every product file is installed in `directory` with its stamp.
inline ::testing::AssertionResult AllInstalled(const std::string &directory)
{
    for (const ProductFile &file : kProductFiles) {
        ::testing::AssertionResult installed = IsInstalledFile(directory, file.name);
        if (!installed)
            return installed << " (" << file.name << ")";
    }
    return ::testing::AssertionSuccess();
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

inline std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end(),
              [](const std::string &a, const std::string &b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
    return names;
}

// Names of the entries of `directory`, sorted case-insensitively.
inline std::vector<std::string> Entries(const std::string &directory) { return Sorted(DirectoryEntries(directory)); }

// The registration's marks: the shell extension's class and the two extensions.
inline bool AnyRegistration()
{
    return TestRegKeyExists(HKEY_CLASSES_ROOT, kShellExtensionKey) || TestRegKeyExists(HKEY_CLASSES_ROOT, ".vn") ||
           TestRegKeyExists(HKEY_CLASSES_ROOT, ".pak");
}

}  // namespace vorn_test

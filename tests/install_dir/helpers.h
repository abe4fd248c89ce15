// Helpers for the tests of installed-copy detection and the install-directory
// dialog: the program-files setting kept and restored, long paths, and the
// shell's folder browser driven by its tree.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/driver.h"

namespace vorn_test {

constexpr const char *kBrowserCaption = "Browse for Folder";  // the shell's folder browser

// The value "ProgramFilesDir" as it was when constructed, put back when destroyed.
class ProgramFilesDirKeeper {
public:
    ProgramFilesDirKeeper();
    ~ProgramFilesDirKeeper();
    ProgramFilesDirKeeper(const ProgramFilesDirKeeper &) = delete;
    ProgramFilesDirKeeper &operator=(const ProgramFilesDirKeeper &) = delete;

private:
    vorn_test::TestRegValue saved_;
};

// A string of `length` characters naming a path below `base`: `base` and segments of letters joined by
// backslashes, so that it has several levels to create.
std::string PathOfLength(const std::string &base, size_t length);

// Creates `path` (an absolute path) with every missing level; true when it exists afterwards.
bool MakeDirectories(const std::string &path);

// In the open folder browser `browser`, expands the tree along `items` (texts as shown, leading blanks not
// counted, e.g. {"Desktop", "My Computer", "(C:)", "vorn-scratch"}) and selects the last one.
::testing::AssertionResult SelectInFolderTree(HWND browser, const std::vector<std::string> &items);

}  // namespace vorn_test

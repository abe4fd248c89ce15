// The links' targets for the ways a directory can be typed, and a second run
// that replaces the links of the first.
#include <gtest/gtest.h>

#include "finish/finish_helpers.h"
#include "support/driver.h"

#ifndef VORN_SPARE_DRIVE_ROOT
#error "VORN_SPARE_DRIVE_ROOT (a drive root mapped to an empty host directory, e.g. R:\\) must be defined by the build"
#endif

namespace {

using namespace vorn_test;
using namespace finish_test;

class Shortcuts : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    ScratchDir scratch_;
};

// Installs with the text `typed` in the directory field, the installer started in `workingDirectory`,
// answering Yes when the directory exists, and asks for all links.
void InstallWithAllLinks(const std::string &workingDirectory, const std::string &typed, bool exists)
{
    InstallerRun run;
    ASSERT_TRUE(run.Start(workingDirectory));
    ASSERT_TRUE(run.ChooseDirectory(typed));
    if (exists) {
        ASSERT_TRUE(run.ConfirmDirectoryExists());
    }
    ASSERT_TRUE(run.AcceptTerms());
    ASSERT_TRUE(run.Finish(true, true, false));
    EXPECT_EQ(0u, run.WaitForExit());
}

TEST_F(Shortcuts, TargetsAreFormedFromTheFullPathOfTheDirectory)
{
    const std::string driveRoot = VORN_SPARE_DRIVE_ROOT;
    ASSERT_TRUE(DirectoryExists(driveRoot)) << driveRoot << " is not mapped (ctest's fixture maps it)";
    ASSERT_TRUE(EmptyDirectory(driveRoot)) << driveRoot << " cannot be emptied";
    const struct {
        const char *name;
        std::string typed;
        std::string expectedDirectory;  // as the targets name it
        bool exists;
    } cases[] = {
        {"trailing backslash", scratch_.Sub("Vorn") + "\\", scratch_.Sub("Vorn"), false},
        {"drive root", driveRoot, driveRoot.substr(0, 2), true},
        {"relative name", "Relative", scratch_.Sub("Relative"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResetInstallerState();
        InstallWithAllLinks(scratch_.Path(), c.typed, c.exists);
        EXPECT_TRUE(HasAllProductFiles(c.expectedDirectory));
        ExpectShortcuts(c.expectedDirectory, true, true);
    }
    EXPECT_TRUE(EmptyDirectory(driveRoot));
}

TEST_F(Shortcuts, SecondRunReplacesTheLinksAndReusesTheGroup)
{
    const std::string first = scratch_.Sub("First");
    const std::string second = scratch_.Sub("Second");
    InstallWithAllLinks(scratch_.Path(), first, false);
    ExpectShortcuts(first, true, true);
    const std::string marker = GroupLink("keep.txt");
    ASSERT_TRUE(WriteFileBytes(marker, "the user's own file in the group"));

    InstallWithAllLinks(scratch_.Path(), second, false);
    ExpectShortcuts(second, true, true);
    EXPECT_EQ((std::vector<std::string>{"Readme.lnk", "Uninstall Vorn.lnk", "Vorn.lnk", "keep.txt"}),
              DirectoryEntries(GroupFolder()))
        << "the group folder of the first run stays, with the user's file in it";
}

}  // namespace

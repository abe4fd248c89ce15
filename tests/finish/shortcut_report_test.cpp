// What the shortcut creation reports to the installation: its result, false
// when a link asked for was not made, and one line of the log for each link
// with its full path and, when it was not made, what failed with which code.
// The product's own code runs here in the test's process (the installer
// neither shows the result nor, in a run from its dialogs, keeps a log), and
// the faults are real ones: a file where the group folder goes, a Desktop
// folder that does not exist.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "finish/finish_helpers.h"
#include "integration/shortcuts.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;

class ShortcutReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetInstallerState();
        ASSERT_TRUE(CreateDirectoryA(directory_.c_str(), nullptr));
        char current[MAX_PATH];
        ASSERT_NE(0u, GetCurrentDirectoryA(MAX_PATH, current));
        startDirectory_ = current;
        // The install directory is the current directory.
        ASSERT_TRUE(SetCurrentDirectoryA(directory_.c_str()));
    }
    void TearDown() override
    {
        EXPECT_TRUE(SetCurrentDirectoryA(startDirectory_.c_str()));
        ResetInstallerState();
    }

    // Creates the links asked for with a log of its own; the log's lines without their time stamps.
    bool CreateAndLog(bool desktop, bool startMenu, std::vector<std::string> *lines)
    {
        const std::string logPath = scratch_.Sub("shortcuts.log");
        const HANDLE log = CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, log);
        StartLog(log);
        const bool made = CreateShortcuts(desktop, startMenu);
        StartLog(INVALID_HANDLE_VALUE);
        CloseHandle(log);

        *lines = InstallerLogLines(FileText(logPath));
        return made;
    }

    std::string Made(const std::string &link) const { return "Shortcut " + link + " made"; }

    ScratchDir scratch_;
    std::string directory_ = scratch_.Sub("Vorn");
    std::string startDirectory_;
};

// The cases run one after the other in this one process, so the links of
// the later ones are made after an uninstall link got its "/u" and its icon:
// every field of every link is compared, and none carries them.
TEST_F(ShortcutReport, EachLinkMadeHasItsLine)
{
    const struct {
        const char *name;
        bool desktop, startMenu;
        std::vector<std::string> lines;
    } cases[] = {
        {"all", true, true,
         {Made(DesktopLink()), Made(GroupLink("Readme.lnk")), Made(GroupLink("Vorn.lnk")),
          Made(GroupLink("Uninstall Vorn.lnk"))}},
        {"desktop", true, false, {Made(DesktopLink())}},
        {"Start Menu", false, true,
         {Made(GroupLink("Readme.lnk")), Made(GroupLink("Vorn.lnk")), Made(GroupLink("Uninstall Vorn.lnk"))}},
        {"none", false, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResetInstallerState();
        std::vector<std::string> lines;
        EXPECT_TRUE(CreateAndLog(c.desktop, c.startMenu, &lines));
        EXPECT_EQ(c.lines, lines);
        ExpectShortcuts(directory_, c.desktop, c.startMenu);
    }
}

// A file named like the group folder: no link goes into it or through it,
// and each of the three says so; the desktop link is made all the same.
TEST_F(ShortcutReport, GroupFolderThatIsAFileIsReported)
{
    const std::string content = "a file of the user's, where the group folder would go\r\n";
    ASSERT_TRUE(WriteFileBytes(GroupFolder(), content));

    std::vector<std::string> lines;
    EXPECT_FALSE(CreateAndLog(true, true, &lines));

    const std::string notADirectory = " not made: the directory check failed with 0x8007010B";  // ERROR_DIRECTORY
    EXPECT_EQ((std::vector<std::string>{Made(DesktopLink()),
                                        "Shortcut " + GroupLink("Readme.lnk") + notADirectory,
                                        "Shortcut " + GroupLink("Vorn.lnk") + notADirectory,
                                        "Shortcut " + GroupLink("Uninstall Vorn.lnk") + notADirectory}),
              lines);
    EXPECT_EQ(content, FileText(GroupFolder())) << "the file keeps its bytes";
    EXPECT_TRUE(LinkIs(DesktopLink(), JoinPath(directory_, "VornGui.exe")));
}

// The user's Desktop folder is named but not there: the desktop link's line
// says the folder was not found; the Start Menu's links are made.
TEST_F(ShortcutReport, MissingDesktopFolderIsReported)
{
    const std::wstring missing = Wide(scratch_.Sub("no such Desktop"));
    const std::wstring programs = ShellFolder(CSIDL_PROGRAMS);
    ASSERT_FALSE(programs.empty());
    std::vector<std::string> lines;
    {
        const RedirectedShellFolders redirected(missing, programs);
        ASSERT_TRUE(redirected.IsWritten());
        EXPECT_FALSE(CreateAndLog(true, true, &lines));
    }
    ASSERT_EQ(4u, lines.size());
    const std::string desktopFailure = "Shortcut Vorn.lnk not made: finding the folder failed with 0x";
    EXPECT_EQ(desktopFailure, lines[0].substr(0, desktopFailure.size())) << lines[0];
    EXPECT_EQ(desktopFailure.size() + 8, lines[0].size()) << "an HRESULT of 8 hexadecimal digits: " << lines[0];
    EXPECT_EQ((std::vector<std::string>{Made(GroupLink("Readme.lnk")), Made(GroupLink("Vorn.lnk")),
                                        Made(GroupLink("Uninstall Vorn.lnk"))}),
              std::vector<std::string>(lines.begin() + 1, lines.end()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(missing.c_str())) << "nothing made the missing folder";
    ExpectShortcuts(directory_, false, true);
}

}  // namespace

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
#include <utility>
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

    // Creates the links asked for in `folders` with a log of its own; the log's lines without their time stamps.
    bool CreateAndLog(const LinkFolders &folders, bool desktop, bool startMenu, std::vector<std::string> *lines)
    {
        const std::string logPath = scratch_.Sub("shortcuts.log");
        const HANDLE log = CreateFileA(logPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(INVALID_HANDLE_VALUE, log);
        StartLog(log);
        const bool made = CreateShortcuts(folders, desktop, startMenu);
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
// every field of every link is compared, and none carries them. Each set of
// folders gets the links, and the other set none.
TEST_F(ShortcutReport, EachLinkMadeHasItsLine)
{
    for (const auto &folders : {std::make_pair(kCommonLinkFolders, LinkOwner::EveryUser),
                                std::make_pair(kOwnLinkFolders, LinkOwner::RunningAccount)}) {
        const LinkOwner owner = folders.second;
        const struct {
            const char *name;
            bool desktop, startMenu;
            std::vector<std::string> lines;
        } cases[] = {
            {"all", true, true,
             {Made(DesktopLink(owner)), Made(GroupLink("Readme.lnk", owner)), Made(GroupLink("Vorn.lnk", owner)),
              Made(GroupLink("Uninstall Vorn.lnk", owner))}},
            {"desktop", true, false, {Made(DesktopLink(owner))}},
            {"Start Menu", false, true,
             {Made(GroupLink("Readme.lnk", owner)), Made(GroupLink("Vorn.lnk", owner)),
              Made(GroupLink("Uninstall Vorn.lnk", owner))}},
            {"none", false, false, {}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (owner == LinkOwner::EveryUser ? ", every user's" : ", own"));
            ResetInstallerState();
            std::vector<std::string> lines;
            EXPECT_TRUE(CreateAndLog(folders.first, c.desktop, c.startMenu, &lines));
            EXPECT_EQ(c.lines, lines);
            ExpectShortcuts(directory_, c.desktop, c.startMenu, owner);
        }
    }
}

// The folders every user sees cannot be given (here the common Desktop is
// named but not there): the link goes to the running account's own folder,
// and the log says why; the group still goes where every user sees it.
TEST_F(ShortcutReport, CommonFolderThatCannotBeGivenGivesWayToTheOwnOne)
{
    const std::wstring missing = Wide(scratch_.Sub("no such common Desktop"));
    const std::wstring programs = ShellFolder(CSIDL_COMMON_PROGRAMS);
    ASSERT_FALSE(programs.empty());
    std::vector<std::string> lines;
    {
        const RedirectedShellFolders redirected(missing, programs, LinkOwner::EveryUser);
        ASSERT_TRUE(redirected.IsWritten());
        EXPECT_TRUE(CreateAndLog(kCommonLinkFolders, true, true, &lines));
    }
    EXPECT_EQ((std::vector<std::string>{
                  "The folder for every user (CSIDL 25) is not available: the running account's own is taken",
                  Made(DesktopLink(LinkOwner::RunningAccount)), Made(GroupLink("Readme.lnk")),
                  Made(GroupLink("Vorn.lnk")), Made(GroupLink("Uninstall Vorn.lnk"))}),
              lines);
    EXPECT_TRUE(LinkIs(DesktopLink(LinkOwner::RunningAccount), JoinPath(directory_, "VornGui.exe")));
    EXPECT_FALSE(IsDirectory(GroupFolder(LinkOwner::RunningAccount)));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(missing.c_str())) << "nothing made the missing folder";
}

// A file named like the group folder: no link goes into it or through it,
// and each of the three says so; the desktop link is made all the same.
TEST_F(ShortcutReport, GroupFolderThatIsAFileIsReported)
{
    const std::string content = "a file of the user's, where the group folder would go\r\n";
    ASSERT_TRUE(WriteFileBytes(GroupFolder(), content));

    std::vector<std::string> lines;
    EXPECT_FALSE(CreateAndLog(kCommonLinkFolders, true, true, &lines));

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
        EXPECT_FALSE(CreateAndLog(kOwnLinkFolders, true, true, &lines));
    }
    ASSERT_EQ(4u, lines.size());
    const std::string desktopFailure = "Shortcut Vorn.lnk not made: finding the folder failed with 0x";
    EXPECT_EQ(desktopFailure, lines[0].substr(0, desktopFailure.size())) << lines[0];
    EXPECT_EQ(desktopFailure.size() + 8, lines[0].size()) << "an HRESULT of 8 hexadecimal digits: " << lines[0];
    const LinkOwner own = LinkOwner::RunningAccount;
    EXPECT_EQ((std::vector<std::string>{Made(GroupLink("Readme.lnk", own)), Made(GroupLink("Vorn.lnk", own)),
                                        Made(GroupLink("Uninstall Vorn.lnk", own))}),
              std::vector<std::string>(lines.begin() + 1, lines.end()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(missing.c_str())) << "nothing made the missing folder";
    ExpectShortcuts(directory_, false, true, own);
}

}  // namespace

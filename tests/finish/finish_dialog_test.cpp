// The finish dialog, end to end: what OK does with each choice of the three
// boxes (links made, readme opened), and that only OK or Enter ends it.
#include <windows.h>

#include <gtest/gtest.h>

#include "finish/finish_helpers.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;

class FinishDialog : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    // Installs into `directory` and stops at the finish dialog.
    HWND InstallUpToFinish(InstallerRun *run, const std::string &directory)
    {
        if (!run->Start(scratch_.Path()) || !run->ChooseDirectory(directory) || !run->AcceptTerms())
            return nullptr;
        return run->WaitForFinish();
    }

    ScratchDir scratch_;
};

TEST_F(FinishDialog, OkCarriesOutTheChosenBoxes)
{
    ReadmeRecorder recorder(scratch_.Sub("opened.log"));
    ASSERT_TRUE(recorder.IsRegistered());
    const struct {
        const char *name;
        bool startMenu, desktop, readme;
    } cases[] = {
        {"initial", true, false, false},  // the boxes as the dialog shows them
        {"none", false, false, false},
        {"desktop", false, true, false},
        {"readme", false, false, true},
        {"all", true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ResetInstallerState();
        ASSERT_TRUE(recorder.Clear());
        const std::string directory = scratch_.Sub(c.name);

        InstallerRun run;
        const HWND finish = InstallUpToFinish(&run, directory);
        ASSERT_NE(nullptr, finish);
        EXPECT_TRUE(IsChecked(finish, kIdStartMenu)) << "Start Menu box, as the dialog opens";
        EXPECT_FALSE(IsChecked(finish, kIdDesktop)) << "Desktop box, as the dialog opens";
        EXPECT_FALSE(IsChecked(finish, kIdReadme)) << "readme box, as the dialog opens";
        ASSERT_TRUE(run.Finish(c.startMenu, c.desktop, c.readme));
        EXPECT_EQ(0u, run.WaitForExit());

        ExpectShortcuts(directory, c.desktop, c.startMenu);
        if (c.startMenu) {
            EXPECT_EQ((std::vector<std::string>{"Readme.lnk", "Uninstall Vorn.lnk", "Vorn.lnk"}),
                      DirectoryEntries(GroupFolder()));
        }
        if (c.readme) {
            std::vector<std::string> opened;
            ASSERT_TRUE(recorder.WaitForOpened(&opened));
            EXPECT_EQ(std::vector<std::string>{JoinPath(directory, "VornGui.txt")}, opened);
        } else {
            EXPECT_TRUE(recorder.NothingOpened());
        }
    }
}

// Handles the messages posted to the dialog before this call, and those that
// their handling posts in turn (Alt+F4 -> SC_CLOSE -> IDCANCEL): posted
// messages are handled in order, so each toggle of the Desktop box, posted
// after the one before it took effect, comes after one more link of the chain.
// An even number of toggles leaves the box as it was.
::testing::AssertionResult HandlePostedMessages(HWND dialog)
{
    for (int round = 0; round < 4; ++round) {
        const bool before = IsChecked(dialog, kIdDesktop);
        ClickButton(dialog, kIdDesktop);
        if (!PollUntil([&] { return !IsWindow(dialog) || IsChecked(dialog, kIdDesktop) != before; }))
            return ::testing::AssertionFailure() << "the dialog does not handle a click any more";
        if (!IsWindow(dialog))
            return ::testing::AssertionFailure() << "the dialog was destroyed";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(FinishDialog, OnlyOkOrEnterEndsIt)
{
    const std::string directory = scratch_.Sub("Vorn");
    InstallerRun run;
    const HWND finish = InstallUpToFinish(&run, directory);
    ASSERT_NE(nullptr, finish);

    const struct {
        const char *gesture;
        void (*press)(HWND dialog);
    } ignored[] = {
        {"Esc", PressEscape},
        {"close box", PressCloseBox},
        {"Alt+F4", PressAltF4},
    };
    for (const auto &c : ignored) {
        SCOPED_TRACE(c.gesture);
        c.press(finish);
        ASSERT_TRUE(HandlePostedMessages(finish));
        EXPECT_TRUE(run.process().IsRunning());
        EXPECT_TRUE(IsWindowVisible(finish));
        EXPECT_TRUE(IsChecked(finish, kIdStartMenu));
        EXPECT_FALSE(IsDirectory(GroupFolder())) << "nothing is made before OK";
        EXPECT_FALSE(FileExists(DesktopLink())) << "nothing is made before OK";
    }

    PressEnter(finish);
    EXPECT_EQ(0u, run.WaitForExit());
    ExpectShortcuts(directory, false, true);
}

// The readme is opened by the full path of the copy this run wrote, and only
// then. Here its creation fails (another program holds the file) and is
// cancelled, while a file of that name lies in the directory the installer
// was started from: ticking the readme box opens nothing at all.
TEST_F(FinishDialog, ReadmeWhoseCreationWasCancelledIsNotOpened)
{
    ReadmeRecorder recorder(scratch_.Sub("opened.log"));
    ASSERT_TRUE(recorder.IsRegistered());
    ASSERT_TRUE(recorder.Clear());
    ASSERT_TRUE(WriteFileBytes(scratch_.Sub("VornGui.txt"), "planted in the starting directory\r\n"));
    const std::string directory = scratch_.Sub("Vorn");
    ASSERT_TRUE(CreateDirectoryA(directory.c_str(), nullptr));
    HeldFile held(JoinPath(directory, "VornGui.txt"));
    ASSERT_TRUE(held.IsHeld());

    InstallerRun run;
    ASSERT_TRUE(run.Start(scratch_.Path()));
    ASSERT_TRUE(run.ChooseExistingDirectory(directory));
    ASSERT_TRUE(run.AcceptTerms());
    const HWND box = WaitForWindow(run.Pid(), kCreateErrorCaption);
    ASSERT_NE(nullptr, box);
    EXPECT_NE(std::string::npos, ReadMessageBox(box).text.find("VornGui.txt")) << ReadMessageBox(box).text;
    ClickButton(box, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(box));

    ASSERT_TRUE(run.Finish(false, false, true));
    EXPECT_EQ(1603u, run.WaitForExit()) << "finished without its readme";
    EXPECT_TRUE(recorder.NothingOpened());
    held.Release();
}

// True when the process runs with an elevated token (false when it cannot be asked).
bool IsElevated(HANDLE process)
{
    HANDLE token;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation = {};
    DWORD length = 0;
    const BOOL read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &length);
    CloseHandle(token);
    return read && elevation.TokenIsElevated;
}

// Who opens the readme: an elevated installer on Vista and later has the
// desktop's shell (Explorer) open it, in the user's ordinary context; an
// installer on a system before Vista opens it itself. Either way the readme
// is named by its full path. (Wine gives the installer, whose manifest asks
// for administrator rights, an elevated token; an installer on Vista and
// later without elevation takes the second way too, which Wine cannot show.)
TEST_F(FinishDialog, ReadmeIsOpenedByTheDesktopShellWhenElevated)
{
    ReadmeRecorder recorder(scratch_.Sub("opened.log"));
    ASSERT_TRUE(recorder.IsRegistered());
    const std::string versionKey = kInstallerAppDefaultsKey;
    const struct {
        const char *system;
        const char *wineVersion;  // nullptr: the prefix's own (Windows 10)
        bool elevated;  // the installer is, and the desktop's shell opens the readme
    } cases[] = {
        {"Windows 10, elevated", nullptr, true},
        {"Windows XP", "winxp", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.system);
        ResetInstallerState();
        ASSERT_TRUE(recorder.Clear());
        if (c.wineVersion) {
            ASSERT_TRUE(TestRegWriteString(HKEY_CURRENT_USER, versionKey, "Version", c.wineVersion));
        }
        const std::string directory = scratch_.Sub(c.wineVersion ? c.wineVersion : "default");

        InstallerRun run;
        const HWND finish = InstallUpToFinish(&run, directory);
        if (c.wineVersion) {
            EXPECT_TRUE(TestRegDeleteTree(HKEY_CURRENT_USER, versionKey));
        }
        ASSERT_NE(nullptr, finish);
        if (c.elevated) {
            ASSERT_TRUE(IsElevated(run.process().Handle())) << "this Wine does not elevate the installer";
        }
        ASSERT_TRUE(run.Finish(false, false, true));
        EXPECT_EQ(0u, run.WaitForExit());

        std::vector<std::string> opened;
        ASSERT_TRUE(recorder.WaitForOpened(&opened));
        EXPECT_EQ(std::vector<std::string>{JoinPath(directory, "VornGui.txt")}, opened);
        const DWORD shell = ProcessIdByName("explorer.exe");
        ASSERT_NE(0u, shell) << "no desktop shell is running";
        EXPECT_EQ(c.elevated ? shell : run.Pid(), recorder.LastOpener())
            << "the desktop shell's process is " << shell << ", the installer's " << run.Pid();
    }
}

}  // namespace

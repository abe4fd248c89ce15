// The whole installation with the keyboard alone, as the system delivers
// key strokes (SendInput): Tab visits every control in reading order, each
// button and check box answers its mnemonic, the directory's label leads to
// the edit, Enter presses the default button. (The keys that leave the
// directory dialog are rows of install_dir/directory_dialog_test.cpp's
// table of every way out.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accessibility/keyboard.h"
#include "finish/finish_helpers.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    ScratchDir scratch_;
};

// Tab from the focus moves through `order` (control ids, in reading order) and
// round to the first again.
void ExpectTabOrder(HWND dialog, const std::vector<int> &order)
{
    ASSERT_TRUE(FocusReaches(dialog, Control(dialog, order.front()))) << "the focus when the dialog opens";
    for (size_t i = 1; i <= order.size(); ++i) {
        SCOPED_TRACE("Tab number " + std::to_string(i));
        ASSERT_TRUE(Type(dialog, "\t"));
        ASSERT_TRUE(FocusReaches(dialog, Control(dialog, order[i % order.size()])));
    }
}

TEST_F(Keyboard, InstallsWithKeysAlone)
{
    const std::string directory = scratch_.Sub("Typed\\Vorn");
    InstallerRun run;
    ASSERT_TRUE(run.Start(scratch_.Path()));
    const HWND dialog = run.DirectoryDialog();

    ExpectTabOrder(dialog, {kIdDirectoryEdit, IDOK, IDCANCEL, kIdBrowse});
    {
        SCOPED_TRACE("Alt+B opens the folder browser, Esc closes it");
        ASSERT_TRUE(Type(dialog, "%b"));
        const HWND browser = WaitForWindow(run.Pid(), "Browse for Folder");
        ASSERT_NE(nullptr, browser);
        ASSERT_TRUE(Type(browser, "\x1b"));
        ASSERT_TRUE(WaitForWindowGone(browser));
        ASSERT_TRUE(FocusReaches(dialog, Control(dialog, kIdBrowse))) << "the focus comes back";
    }
    {
        SCOPED_TRACE("the label's Alt+W leads to the edit, with its text selected to be typed over");
        ASSERT_TRUE(Type(dialog, "\t"));
        ASSERT_TRUE(FocusReaches(dialog, Control(dialog, kIdDirectoryEdit)));
        ASSERT_TRUE(Type(dialog, "\t"));
        ASSERT_TRUE(FocusReaches(dialog, Control(dialog, IDOK)));
        ASSERT_TRUE(Type(dialog, "%w"));
        ASSERT_TRUE(FocusReaches(dialog, Control(dialog, kIdDirectoryEdit)));
        ASSERT_TRUE(Type(dialog, directory));
        ASSERT_TRUE(PollUntil([&] { return ControlText(dialog, kIdDirectoryEdit) == directory; }))
            << "the edit holds \"" << ControlText(dialog, kIdDirectoryEdit) << "\"";
    }
    ASSERT_TRUE(Type(dialog, "\r")) << "Enter presses OK";
    ASSERT_TRUE(WaitForWindowGone(dialog));
    ASSERT_NE(nullptr, run.WaitForTerms());
    ASSERT_TRUE(Type(run.TermsBox(), "\r")) << "Enter accepts the terms";

    const HWND finish = run.WaitForFinish();
    ASSERT_NE(nullptr, finish);
    ExpectTabOrder(finish, {kIdStartMenu, kIdDesktop, kIdReadme, IDOK});
    const struct {
        const char *keys;
        bool startMenu, desktop, readme;  // the boxes afterwards
    } steps[] = {
        {"%d", true, true, false},   // Desktop on
        {"%v", true, true, true},    // readme on
        {"%v", true, true, false},   // and off again
        {"%s", false, true, false},  // Start Menu off
        {"%s", true, true, false},   // and on again
        {" ", false, true, false},   // Space toggles the focused box (Start Menu, after Alt+S)
        {" ", true, true, false},
        {"\x1b", true, true, false},  // Esc does not end the finish dialog
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(std::string("keys \"") + step.keys + "\"");
        ASSERT_TRUE(Type(finish, step.keys));
        EXPECT_TRUE(PollUntil([&] {
            return IsChecked(finish, kIdStartMenu) == step.startMenu && IsChecked(finish, kIdDesktop) == step.desktop &&
                   IsChecked(finish, kIdReadme) == step.readme;
        })) << "boxes: Start Menu " << IsChecked(finish, kIdStartMenu) << ", Desktop " << IsChecked(finish, kIdDesktop)
            << ", readme " << IsChecked(finish, kIdReadme);
        ASSERT_TRUE(IsWindowVisible(finish));
    }
    ASSERT_TRUE(Type(finish, "%o")) << "Alt+O presses OK";
    EXPECT_EQ(0u, run.WaitForExit());
    for (const ProductFile &file : kProductFiles)
        EXPECT_TRUE(FileExists(JoinPath(directory, file.name))) << file.name;
    ExpectShortcuts(directory, true, true);
}

}  // namespace

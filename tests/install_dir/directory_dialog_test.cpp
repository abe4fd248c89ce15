// The install-directory dialog driven as a user would: typing, OK and
// Enter, the ways out, the folder browser, and what each leaves on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "accessibility/keyboard.h"
#include "install_dir/helpers.h"
#include "support/driver.h"

namespace {

using namespace vorn_test;

class InstallDirDialog : public ::testing::Test {
protected:
    void SetUp() override { ResetInstallerState(); }
    void TearDown() override { ResetInstallerState(); }

    // The folder tree's path to a directory below C:\.
    static std::vector<std::string> TreePath(const std::string &directory)
    {
        std::vector<std::string> items = {"Desktop", "My Computer", "(C:)"};
        for (const std::string &name : NamesOf(directory.substr(3)))
            items.push_back(name);
        return items;
    }

    ScratchDir scratch_;
};

// Each text is refused with a message owned by the dialog, the dialog stays
// open with the text, and nothing is created.
TEST_F(InstallDirDialog, RefusedTextsKeepTheDialogOpen)
{
    const std::string blocker = scratch_.Sub("blocker.txt");
    ASSERT_TRUE(WriteFileBytes(blocker, "a file in the way"));
    const std::string base = scratch_.Sub("Long");
    const struct {
        const char *what;
        std::string text;
        const char *message;
    } cases[] = {
        {"empty field", "", kFailedText},
        {"drive that does not exist", "Q:\\Vorn\\Sub", kFailedText},
        {"name the file system rejects", scratch_.Sub("bad|name"), kFailedText},
        {"a file with that name", blocker, kFailedText},
        {"a file in the way of a level", JoinPath(blocker, "Vorn"), kFailedText},
        {"247 characters", PathOfLength(base, 247), kTooLongText},
        {"247 characters and a backslash", PathOfLength(base, 247) + "\\", kTooLongText},
        {"247 characters and two backslashes", PathOfLength(base, 247) + "\\\\", kTooLongText},
        {"259 characters", PathOfLength(base, 259), kTooLongText},
        {"300 characters, cut to 259", PathOfLength(base, 300), kTooLongText},
        {"a short relative name that resolves to more than 246 characters",
         std::string(246 - scratch_.Path().size(), 'r'), kTooLongText},
    };
    const std::string before = MachineSnapshot({scratch_.Path()});

    InstallerRun run;
    ASSERT_TRUE(run.Start(scratch_.Path()));
    const HWND dialog = run.DirectoryDialog();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetControlText(dialog, kIdDirectoryEdit, c.text);
        ClickButton(dialog, IDOK);
        const HWND box = WaitForWindow(run.Pid(), kErrorCaption);
        ASSERT_NE(nullptr, box);
        ExpectBox(box, kErrorCaption, c.message, {IDOK}, BoxIcon::Error);
        EXPECT_EQ(dialog, OwnerOf(box));
        ClickButton(box, IDOK);
        ASSERT_TRUE(WaitForWindowGone(box));
        ASSERT_TRUE(StillOpenAlone(run.Pid(), dialog));
        EXPECT_EQ(c.text, ControlText(dialog, kIdDirectoryEdit));
    }
    ClickButton(dialog, IDCANCEL);
    EXPECT_EQ(1602u, run.WaitForExit());
    EXPECT_EQ(before, MachineSnapshot({scratch_.Path()}));
}

// Accepted without a question, created with every missing level, made the
// current directory: the five files land there and the registered paths name it.
TEST_F(InstallDirDialog, NewDirectoriesAreCreatedAndInstalledInto)
{
    const std::string work = scratch_.Sub("work");
    ASSERT_TRUE(CreateDirectoryA(work.c_str(), nullptr));
    const std::string longest = PathOfLength(scratch_.Sub("L"), 246);
    const std::string longestToo = PathOfLength(scratch_.Sub("M"), 246);
    const struct {
        const char *what;
        std::string typed;
        std::string directory;  // where it must be
    } cases[] = {
        {"nested new path", scratch_.Sub("A\\B\\C"), scratch_.Sub("A\\B\\C")},
        {"trailing backslash", scratch_.Sub("D\\E\\"), scratch_.Sub("D\\E")},
        {"relative name", "Vorn", JoinPath(work, "Vorn")},
        {"relative nested name", "sub\\Vorn", JoinPath(work, "sub\\Vorn")},
        {"246 characters", longest, longest},
        {"246 characters and a backslash", longestToo + "\\", longestToo},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        ASSERT_FALSE(IsDirectory(c.directory));

        InstallerRun run;
        ASSERT_TRUE(run.Start(work));
        ASSERT_TRUE(run.ChooseDirectory(c.typed));
        const HWND next = WaitForAnyWindow(run.Pid(), {kTermsCaption, kDirectoryExistsCaption, kErrorCaption});
        ASSERT_NE(nullptr, next);
        ASSERT_EQ(kTermsCaption, WindowText(next)) << ReadMessageBox(next).text;
        EXPECT_TRUE(IsDirectory(c.directory));
        ASSERT_TRUE(run.AcceptTerms());
        ASSERT_TRUE(run.Finish(false, false, false));
        EXPECT_EQ(0u, run.WaitForExit());

        EXPECT_TRUE(HasAllProductFiles(c.directory));
        EXPECT_EQ(JoinPath(c.directory, "VornShlx.dll"),
                  TestRegRead(HKEY_CLASSES_ROOT, kInProcServerKey, "").AsString());
        EXPECT_FALSE(FileExists(JoinPath(work, "VornGui.exe")));
    }
}

// The typed text is resolved once: an existing relative name is entered
// where it is, not resolved a second time inside itself.
TEST_F(InstallDirDialog, ExistingDirectoryAnsweredYesIsInstalledInto)
{
    const std::string start = scratch_.Sub("start");
    const std::string existing = scratch_.Sub("Existing");
    const struct {
        const char *what;
        std::string typed;
        std::string directory;
    } cases[] = {
        {"full path", existing, existing},
        {"relative name", "Vorn", JoinPath(start, "Vorn")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ResetInstallerState();
        ASSERT_TRUE(MakeDirectories(c.directory));
        ASSERT_TRUE(MakeDirectories(start));

        InstallerRun run;
        ASSERT_TRUE(run.Start(start));
        ASSERT_TRUE(run.ChooseDirectory(c.typed));
        const HWND question = WaitForWindow(run.Pid(), kDirectoryExistsCaption);
        ASSERT_NE(nullptr, question);
        ExpectBox(question, kDirectoryExistsCaption, kExistsText, {IDYES, IDNO}, BoxIcon::Question);
        EXPECT_EQ(run.DirectoryDialog(), OwnerOf(question));
        ClickButton(question, IDYES);
        ASSERT_TRUE(run.AcceptTerms());
        ASSERT_TRUE(run.Finish(false, false, false));
        EXPECT_EQ(0u, run.WaitForExit());
        EXPECT_TRUE(HasAllProductFiles(c.directory));
        EXPECT_FALSE(IsDirectory(JoinPath(c.directory, "Vorn"))) << "a second level of the same name";
    }
}

// No keeps the dialog open with the text, creates nothing and leaves the
// current directory where it was: a relative name typed next is made where
// the installer started, not inside the declined directory.
TEST_F(InstallDirDialog, ExistingDirectoryAnsweredNoKeepsTheDialog)
{
    const std::string start = scratch_.Sub("start");
    const std::string existing = scratch_.Sub("Existing");
    ASSERT_TRUE(CreateDirectoryA(start.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(existing.c_str(), nullptr));
    const std::string before = MachineSnapshot({scratch_.Path()});

    InstallerRun run;
    ASSERT_TRUE(run.Start(start));
    ASSERT_TRUE(run.ChooseDirectory(existing));
    const HWND question = WaitForWindow(run.Pid(), kDirectoryExistsCaption);
    ASSERT_NE(nullptr, question);
    ClickButton(question, IDNO);
    ASSERT_TRUE(WaitForWindowGone(question));
    ASSERT_TRUE(StillOpenAlone(run.Pid(), run.DirectoryDialog()));
    EXPECT_EQ(existing, ControlText(run.DirectoryDialog(), kIdDirectoryEdit));
    EXPECT_EQ(before, MachineSnapshot({scratch_.Path()}));

    ASSERT_TRUE(run.ChooseDirectory("Sub"));
    ASSERT_NE(nullptr, run.WaitForTerms());
    EXPECT_TRUE(IsDirectory(JoinPath(start, "Sub")));
    EXPECT_FALSE(IsDirectory(JoinPath(existing, "Sub")));
    ClickButton(run.TermsBox(), IDCANCEL);
    EXPECT_EQ(1602u, run.WaitForExit());
}

// An existing directory is taken without a question when an installed copy
// with a nonzero major version was found, whichever directory it is.
TEST_F(InstallDirDialog, InstalledCopyDecidesTheExistsQuestion)
{
    const std::string installed = scratch_.Sub("Installed");
    const std::string other = scratch_.Sub("Other");
    ASSERT_TRUE(CreateDirectoryA(installed.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(other.c_str(), nullptr));
    ASSERT_TRUE(TestRegSetShellExtensionServer(JoinPath(installed, "VornShlx.dll")));
    const struct {
        const char *what;
        bool versioned;  // false: a main program without version information
        WORD major, minor;
        bool warned;
        const std::string *typed;  // nullptr: the proposal as it stands
        bool asked;
    } cases[] = {
        {"2.9 installed, its own directory", true, 2, 9, false, nullptr, false},
        {"2.9 installed, another directory", true, 2, 9, false, &other, false},
        {"1.12 installed, another directory", true, 1, 12, false, &other, false},
        {"2.10 installed and kept, another directory", true, 2, 10, true, &other, false},
        {"major 256 is newer", true, 256, 9, true, &other, false},
        {"no version information", false, 0, 0, false, &installed, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program = JoinPath(installed, "VornGui.exe");
        if (c.versioned)
            ASSERT_TRUE(PlaceMainProgram(program, c.major, c.minor, 0));
        else
            ASSERT_TRUE(WriteFileBytes(program, "not a program"));

        Process installer;
        ASSERT_TRUE(installer.Start(SetupExePath(), "", scratch_.Path()));
        if (c.warned) {
            const HWND warning = WaitForWindow(installer.Id(), kNewerVersionCaption);
            ASSERT_NE(nullptr, warning);
            ClickButton(warning, IDYES);
        }
        const HWND dialog = WaitForWindow(installer.Id(), kDirectoryCaption);
        ASSERT_NE(nullptr, dialog);
        ASSERT_EQ(installed, ControlText(dialog, kIdDirectoryEdit));
        if (c.typed)
            SetControlText(dialog, kIdDirectoryEdit, *c.typed);
        ClickButton(dialog, IDOK);
        const HWND next = WaitForAnyWindow(installer.Id(), {kTermsCaption, kDirectoryExistsCaption, kErrorCaption});
        ASSERT_NE(nullptr, next);
        EXPECT_EQ(c.asked ? kDirectoryExistsCaption : kTermsCaption, WindowText(next));
        if (WindowText(next) == kDirectoryExistsCaption) {
            ClickButton(next, IDNO);
            ASSERT_TRUE(WaitForWindowGone(next));
            ClickButton(dialog, IDCANCEL);
        } else {
            ClickButton(next, IDCANCEL);
        }
        EXPECT_EQ(1602u, installer.WaitForExit());
    }
}

// Every way out of the dialog, with the driver's messages and with key
// strokes through the system's input queue (SendInput): Enter and Alt+O act
// as OK (the default button), Cancel, Esc, Alt+C, Alt+F4 and the close box as
// Cancel. Accepted, the directory is made before the terms; cancelled,
// nothing changes. Either way the run ends with the user's cancel, 1602.
TEST_F(InstallDirDialog, EveryWayOut)
{
    const struct {
        const char *gesture;
        void (*press)(HWND dialog);
        bool accepted;
    } cases[] = {
        {"Enter in the field", [](HWND dialog) { PressEnter(Control(dialog, kIdDirectoryEdit)); }, true},
        {"Enter to the dialog", [](HWND dialog) { PressEnter(dialog); }, true},
        {"Alt+O typed", [](HWND dialog) { EXPECT_TRUE(Type(dialog, "%o")); }, true},
        {"Cancel button", [](HWND dialog) { ClickButton(dialog, IDCANCEL); }, false},
        {"Esc to the dialog", [](HWND dialog) { PressEscape(dialog); }, false},
        {"Esc in the field", [](HWND dialog) { PressEscape(Control(dialog, kIdDirectoryEdit)); }, false},
        {"Esc typed", [](HWND dialog) { EXPECT_TRUE(Type(dialog, "\x1b")); }, false},
        {"Alt+C typed", [](HWND dialog) { EXPECT_TRUE(Type(dialog, "%c")); }, false},
        {"Alt+F4 to the dialog", [](HWND dialog) { PressAltF4(dialog); }, false},
        {"Alt+F4 in the field", [](HWND dialog) { PressAltF4(Control(dialog, kIdDirectoryEdit)); }, false},
        {"close box", [](HWND dialog) { PressCloseBox(dialog); }, false},
    };
    const std::string directory = scratch_.Sub("N\\O\\P");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gesture);
        ASSERT_TRUE(RemoveTree(scratch_.Sub("N")));
        const std::string before = MachineSnapshot({scratch_.Path()});
        InstallerRun run;
        ASSERT_TRUE(run.Start(scratch_.Path()));
        SetControlText(run.DirectoryDialog(), kIdDirectoryEdit, directory);
        c.press(run.DirectoryDialog());
        if (c.accepted) {
            ASSERT_NE(nullptr, run.WaitForTerms());
            EXPECT_TRUE(IsDirectory(directory));
            ClickButton(run.TermsBox(), IDCANCEL);
            EXPECT_EQ(1602u, run.WaitForExit());
        } else {
            EXPECT_EQ(1602u, run.WaitForExit());
            EXPECT_EQ(before, MachineSnapshot({scratch_.Path()}));
        }
    }
}

// The folder browser puts the chosen folder itself into the field; cancelled,
// or ended on an item that is no file-system folder, it changes nothing. OK
// then treats the chosen folder like a typed one.
TEST_F(InstallDirDialog, FolderBrowser)
{
    const std::string picked = scratch_.Sub("Picked");
    ASSERT_TRUE(CreateDirectoryA(picked.c_str(), nullptr));

    InstallerRun run;
    ASSERT_TRUE(run.Start(scratch_.Path()));
    const HWND dialog = run.DirectoryDialog();
    const struct {
        const char *what;
        const char *typed;               // put into the field first (nullptr: leave it)
        std::vector<std::string> items;  // nothing: cancel the browser
        // The browser keeps its OK button disabled for an item without a
        // file-system path; its OK command still returns the item, as the
        // browser of some Windows versions does for some of them.
        bool withoutPath;
        std::string shown;  // the field's text afterwards
    } cases[] = {
        {"a drive's root", nullptr, {"Desktop", "My Computer", "(C:)"}, false, "C:\\"},
        {"cancelled", "X:\\typed", {}, false, "X:\\typed"},
        {"My Computer", "X:\\typed", {"Desktop", "My Computer"}, true, "X:\\typed"},
        {"the Trash", "X:\\typed", {"Desktop", "Trash"}, true, "X:\\typed"},
        {"a folder", nullptr, TreePath(picked), false, picked},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.typed)
            SetControlText(dialog, kIdDirectoryEdit, c.typed);
        ClickButton(dialog, kIdBrowse);
        const HWND browser = WaitForWindow(run.Pid(), kBrowserCaption);
        ASSERT_NE(nullptr, browser);
        EXPECT_EQ(dialog, OwnerOf(browser));
        if (c.items.empty()) {
            ClickButton(browser, IDCANCEL);
        } else {
            ASSERT_TRUE(SelectInFolderTree(browser, c.items));
            ASSERT_TRUE(Settled(browser));
            EXPECT_EQ(!c.withoutPath, IsControlEnabled(browser, IDOK)) << "the browser's OK button";
            if (c.withoutPath)
                PostMessageA(browser, WM_COMMAND, IDOK, 0);
            else
                ClickButton(browser, IDOK);
        }
        ASSERT_TRUE(WaitForWindowGone(browser));
        ASSERT_TRUE(StillOpenAlone(run.Pid(), dialog));
        EXPECT_EQ(c.shown, ControlText(dialog, kIdDirectoryEdit));
    }

    ClickButton(dialog, IDOK);
    ASSERT_TRUE(run.ConfirmDirectoryExists());
    ASSERT_NE(nullptr, run.WaitForTerms());
    ClickButton(run.TermsBox(), IDCANCEL);
    EXPECT_EQ(1602u, run.WaitForExit());
}

}  // namespace
